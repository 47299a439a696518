// Window placement under a real window manager: decorations, cascade, focus and frame reports.
// Run by scripts/test-x11.sh (Xvfb and openbox, QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mac/view_registry.h"
#include "host/main_window.h"
#include "host/windows_channel.h"

using namespace pm::host;
using pm::platform::Messenger;
using pm::platform::MethodCall;
using pm::platform::MethodChannel;
using pm::platform::MethodReply;

namespace {

struct Desktop {
    Desktop()
        : settings(directory.filePath(QStringLiteral("s.ini")), QSettings::IniFormat),
          mainWindow(settings),
          app(messenger, kWindowsChannel, Messenger::Side::App) {
        registry.registerView(&mainWindow);
        channel = std::make_unique<WindowsChannel>(WindowsChannel::Options{
            .messenger = messenger, .registry = registry, .mainWindow = mainWindow});
        app.setHandler(&owner, [this](const MethodCall& call) {
            calls.push_back(call);
            return MethodReply::success();
        });
        mainWindow.restoreFrame();
        mainWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        QTest::qWait(300);  // the window manager adds its frame
    }

    QWidget* open() {
        const MethodReply reply =
            channel->handle({QStringLiteral("open"),
                             QVariantMap{{QStringLiteral("symbol"), QStringLiteral("BTC")}}});
        QWidget* window = channel->symbolWindow(reply.value.toLongLong());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }));  // shown next turn
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(300);
        return window;
    }

    int count(const char* method) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const MethodCall& call) {
            return call.method == QLatin1String(method);
        }));
    }

    QTemporaryDir directory;
    QSettings settings;
    Messenger messenger;
    pm::app::mac::ViewRegistry registry;
    MainPaneoWindow mainWindow;
    QObject owner;
    MethodChannel app;
    std::vector<MethodCall> calls;
    std::unique_ptr<WindowsChannel> channel;
};

}  // namespace

TEST(X11, TheWindowManagerDecoratesAndTheMinimumCountsIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Desktop desktop;
    EXPECT_GT(desktop.mainWindow.frameGeometry().height(), desktop.mainWindow.height());
    QWidget* window = desktop.open();
    EXPECT_GE(window->width(), 860);
    EXPECT_GE(window->height(), 560);
}

// On a screen no larger than the first size (scripts/test-x11.sh runs one of 1440 x 900 too),
// the first frame is laid out before the window manager has said how tall its title is: once it
// has, the whole frame, title and bottom edge, still lies on the screen.
TEST(X11, TheFirstFrameWithItsDecorationsLiesOnTheScreen) {
    Desktop desktop;
    const QRect screen = desktop.mainWindow.screen()->availableGeometry();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return screen.contains(desktop.mainWindow.frameGeometry()); }, 3000))
        << "frame " << desktop.mainWindow.frameGeometry().height() << " px tall on a screen of "
        << screen.height();
    EXPECT_GT(desktop.mainWindow.frameGeometry().height(), desktop.mainWindow.height());
}

TEST(X11, WindowsCascadeFromTheMainWindowThenFromEachOther) {
    Desktop desktop;
    const QPoint mainCorner = desktop.mainWindow.frameGeometry().topLeft();
    QWidget* first = desktop.open();
    QWidget* second = desktop.open();
    const QRect screen = desktop.mainWindow.screen()->availableGeometry();
    const auto expected = [&](QPoint anchor, const QWidget* window) {
        return QPoint(
            std::min(anchor.x() + 28, screen.right() + 1 - window->frameGeometry().width()),
            std::min(anchor.y() + 28, screen.bottom() + 1 - window->frameGeometry().height()));
    };
    EXPECT_EQ(first->frameGeometry().topLeft(), expected(mainCorner, first));
    EXPECT_EQ(second->frameGeometry().topLeft(),
              expected(first->frameGeometry().topLeft(), second));
}

TEST(X11, ANewWindowTakesFocusAndReportsItsFrame) {
    Desktop desktop;
    QWidget* window = desktop.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.count("frameChanged") >= 1; }, 3000));
    EXPECT_GE(desktop.count("keyChanged"), 1);
    window->move(window->pos() + QPoint(40, 30));
    QTest::qWait(800);
    const QVariantMap report = desktop.calls.back().arguments.toMap();
    ASSERT_EQ(desktop.calls.back().method, QStringLiteral("frameChanged"));
    const QVariantMap frame = report.value(QStringLiteral("frame")).toMap();
    EXPECT_EQ(frame.value(QStringLiteral("x")).toInt(), window->frameGeometry().x());
    EXPECT_EQ(frame.value(QStringLiteral("y")).toInt(), window->frameGeometry().y());
}
