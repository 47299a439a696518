// A program that hands the browser a page and quits, as the program holds its hand-off: in its
// services, which are never destroyed.
//   hand_off_probe <folder> <address>   prints the page's path, then quits its event loop
//   hand_off_probe <folder> <address> kill   prints it, then dies without its quit
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "platform/browser_hand_off.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 && !(arguments.size() == 4 && arguments[3] == u"kill")) {
        return 2;
    }
    // Reachable to the end, as the program's services are: no leak, and never destroyed.
    static auto* const handOff = new pm::platform::BrowserHandOff(arguments[1]);
    const std::optional<QUrl> page = handOff->pageFor(QUrl(arguments[2], QUrl::StrictMode));
    if (!page) {
        return 3;
    }
    std::printf("%s\n", qPrintable(page->toLocalFile()));
    std::fflush(stdout);
    if (arguments.size() == 4) {
        std::_Exit(0);
    }
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
