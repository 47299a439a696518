#pragma once

// A browser for tests of the run's program: it notes what it was handed (what stands on a
// browser's command line) and the address it reaches, through a hand-off page as a browser reads
// one (platform/browser_hand_off.h).

#include <QList>
#include <QUrl>

#include "platform/browser_hand_off.h"
#include "platform/url_launcher.h"

namespace pm::test {

// The address a browser reaches from what it was handed: a hand-off page's, or the address itself.
inline QUrl reachedFrom(const QUrl& handed) {
    return handed.isLocalFile() ? platform::handedOffAddress(handed.toLocalFile()).value_or(QUrl())
                                : handed;
}

class HandOffBrowser final : public platform::UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        handed.append(url);
        opened.append(reachedFrom(url));
        return true;
    }
    QList<QUrl> handed;  // as given, the browser's command line
    QList<QUrl> opened;  // the addresses reached
};

}  // namespace pm::test
