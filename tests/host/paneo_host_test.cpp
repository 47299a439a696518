#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include "host/main_window.h"
#include "host/paneo_host.h"
#include "platform/google_sign_in.h"
#include "platform/platform_services.h"

using namespace pm::host;

// The host is one per process, so this is the only test that wires it.
TEST(PaneoHost, WiresOnceBeforeTheAppStarts) {
    QTemporaryDir directory;
    pm::platform::ScopedPlatformServices services(
        pm::platform::PlatformServices::createFakes(directory.filePath(QStringLiteral("app"))));
    QSettings settings(directory.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    MainPaneoWindow window(settings);
    PaneoHost& host = PaneoHost::shared();
    EXPECT_EQ(&host, &PaneoHost::shared());
    host.attachMainWindow(window, {.withTray = false});
    ASSERT_NE(host.windows(), nullptr);
    ASSERT_NE(host.status(), nullptr);
    EXPECT_EQ(host.registry().view(0), &window);

    host.showInitialStatus();
    QStringList texts;
    for (const QAction* action : host.status()->menu()->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts.join(QLatin1Char('|')), QStringLiteral("Open PloverMint|-|Quit PloverMint"));

    // The app's entry point runs later, on the event loop: wiring the host starts nothing of it.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("plovermint"));
    EXPECT_EQ(&host.api().registry, &host.registry());

    // Google's sign-in comes back to the program itself: the window comes to the front.
    EXPECT_FALSE(window.isVisible());
    emit pm::platform::PlatformServices::instance().googleSignIn->handedBack();
    EXPECT_TRUE(window.isVisible());
    window.hide();

    MainPaneoWindow second(settings);
    host.attachMainWindow(second, {.withTray = false});
    EXPECT_EQ(host.registry().view(0), &window);
    EXPECT_EQ(host.registry().ids().size(), 1u) << "a second main window changes nothing";
}
