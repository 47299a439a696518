// A notification clicked while the main window waits in the tray: the floor host on the local
// floor server, the app's window manager over the host's real windows channel, offscreen. The
// window comes up, shown and active, with the click's activation token, and the clicked
// contract's chart is on the floor.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "../app/shell/ui/shell_floor_fixture.h"
#include "app/mac/mac_windows.h"
#include "app/mac/view_registry.h"
#include "app/shell/ui/floor_host_view.h"
#include "core/log.h"
#include "host/main_window.h"
#include "host/windows_channel.h"
#include "support/log_capture.h"

namespace pm::test {
namespace {

using app::mac::MacWindows;

class TrayTap : public ShellOnTheFloor {
  protected:
    void SetUp() override {
        ShellOnTheFloor::SetUp();
        // An ASSERT that fails in the base SetUp() leaves only that function, so the failure has
        // to be checked here before its fixtures are used.
        if (HasFatalFailure()) {
            return;
        }
        settings = std::make_unique<QSettings>(directory.filePath("s.ini"), QSettings::IniFormat);
        mainWindow = std::make_unique<host::MainPaneoWindow>(*settings);
        registry.registerView(mainWindow.get());
        // A tray is there: closing the window puts it in the tray.
        channel = std::make_unique<host::WindowsChannel>(
            host::WindowsChannel::Options{.messenger = messenger,
                                          .registry = registry,
                                          .mainWindow = *mainWindow,
                                          .trayVisible = [] { return true; }});
        windows = std::make_unique<MacWindows>(MacWindows::Options{
            .preferences = store, .floor = app::mac::FloorPresence::published()});
        // The instance is a process-wide raw pointer, so it must be cleared before windows is
        // destroyed; TearDown() does so.
        MacWindows::setInstance(windows.get());
        runTask(windows->start({.messenger = messenger, .registry = registry}));
    }
    // Users go before what they use: the floor host and the channel were both given the main
    // window, so they are dropped first, and the window itself goes after the manager. This also
    // runs when SetUp() stopped early; resetting an empty pointer does nothing.
    void TearDown() override {
        floorHost.reset();
        channel.reset();
        MacWindows::setInstance(nullptr);
        windows.reset();
        mainWindow.reset();
        ShellOnTheFloor::TearDown();
    }

    platform::FakePushMessaging& fakePush() {
        return static_cast<platform::FakePushMessaging&>(*fakes->push);
    }

    QTemporaryDir directory;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<host::MainPaneoWindow> mainWindow;
    platform::Messenger messenger;
    app::mac::ViewRegistry registry;
    std::unique_ptr<host::WindowsChannel> channel;
    platform::InMemoryPreferencesStore store;
    std::unique_ptr<MacWindows> windows;
    std::unique_ptr<app::shell::FloorHost> floorHost;
};

TEST_F(TrayTap, AClickBringsTheWindowFromTheTrayActiveOnTheChart) {
    floorHost = std::make_unique<app::shell::FloorHost>(
        services(), std::nullopt, nullptr, app::shell::FloorHost::Options{}, mainWindow.get());
    mainWindow->show();
    // Waiting for the window to be hidden proves something only if it was visible before.
    ASSERT_TRUE(processEventsUntil([&] { return mainWindow->isVisible(); }));
    mainWindow->close();
    ASSERT_TRUE(processEventsUntil([&] { return !mainWindow->isVisible(); }))
        << "closed into the tray";
    // Another window takes the activation, so that the main window being active later comes from
    // the tap.
    QWidget other;
    other.show();
    other.activateWindow();
    processEventsUntil([&] { return other.isActiveWindow(); });

    LogCapture log;
    // Debug output of this category is turned on before the tap, so that the log line checked
    // below can be captured.
    QLoggingCategory::setFilterRules(QStringLiteral("plovermint.platform.debug=true"));
    runTask(push.start());
    fakePush().tap({{"kind", "orderBought"}, {"symbol", "GLD"}}, QStringLiteral("tray_TIME77"));
    // Showing, activation and the symbol change are awaited together, so the test does not depend
    // on which comes first.
    ASSERT_TRUE(processEventsUntil([&] {
        return mainWindow->isVisible() && mainWindow->isActiveWindow() &&
               router.symbol() == std::optional<QString>(QStringLiteral("GLD"));
    })) << "shown "
        << mainWindow->isVisible() << " active " << mainWindow->isActiveWindow();
    EXPECT_FALSE(mainWindow->isMinimized());
    // The window's state cannot tell whether the token came along; the log line can.
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("window: brought forward (with an activation token)")))
        << log.lines().join(u'\n').toStdString();
    // Filter rules hold for the whole process, so the one set above is not left for the next test.
    QLoggingCategory::setFilterRules(QString());
}

}  // namespace
}  // namespace pm::test
