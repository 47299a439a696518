#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace pm::platform {

bool DesktopUrlLauncher::open(const QUrl& url) {
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace pm::platform
