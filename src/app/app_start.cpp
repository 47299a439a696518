#include "app/app_start.h"

#include <QVariantMap>

#include "app/fonts/fonts.h"
#include "app/mac/view_registry.h"
#include "platform/method_channel.h"

namespace pm::app {

void startApp(const HostApi& host) {
    // Before the first window is shown, so that its first frame has the faces it names.
    fonts::registerDeclaredFonts();
    const platform::MethodChannel windows(host.messenger, QStringLiteral("plovermint/windows"),
                                          platform::Messenger::Side::App);
    windows.send(QStringLiteral("setTitle"),
                 QVariantMap{{QStringLiteral("viewId"), qint64(mac::ViewRegistry::kMainViewId)},
                             {QStringLiteral("title"), QStringLiteral("PloverMint")}});
}

}  // namespace pm::app
