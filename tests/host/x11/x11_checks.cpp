// Window placement under a real window manager: decorations, cascade, focus and frame reports,
// and how a popup of a right-to-left window shows on the screen.
// Run by scripts/test-x11.sh (Xvfb and openbox, QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/view_registry.h"
#include "app/settings/avatar_images.h"
#include "app/shell/ui/account_menu.h"
#include "app/terminal/ui/window_context.h"
#include "host/main_window.h"
#include "host/windows_channel.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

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

namespace {

Qt::WindowStates shownState(const QWidget& window) {
    return window.windowState() &
           (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
}

}  // namespace

// Bringing the main window forward (a sign-in back from the browser, a second start, the tray)
// keeps the state it had: full screen stays full screen, maximised stays maximised, and one
// minimised or hidden to the tray comes back as it was before, where it was.
TEST(X11, TheMainWindowComesForwardInTheStateItHad) {
    Desktop desktop;
    MainPaneoWindow& window = desktop.mainWindow;
    struct Kept {
        const char* name;
        std::function<void()> enter;
        Qt::WindowStates state;
    };
    const std::vector<Kept> states{
        {"full screen", [&] { window.showFullScreen(); }, Qt::WindowFullScreen},
        {"maximised", [&] { window.showMaximized(); }, Qt::WindowMaximized},
        {"neither", [&] { window.showNormal(); }, Qt::WindowNoState},
    };
    struct Away {
        const char* name;
        std::function<void()> go;
        std::function<bool()> gone;
    };
    const std::vector<Away> aways{
        {"minimised", [&] { window.showMinimized(); }, [&] { return window.isMinimized(); }},
        {"hidden", [&] { window.hide(); }, [&] { return !window.isVisible(); }},
    };
    for (const Kept& kept : states) {
        SCOPED_TRACE(kept.name);
        kept.enter();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownState(window) == kept.state; }, 3000))
            << "state " << int(shownState(window));
        QTest::qWait(300);  // the window manager has placed it
        const QRect frame = window.frameGeometry();
        for (const Away& away : aways) {
            SCOPED_TRACE(away.name);
            away.go();
            ASSERT_TRUE(QTest::qWaitFor(away.gone, 3000));
            QTest::qWait(200);
            desktop.channel->handle({QStringLiteral("showMain"), QVariantMap{}});
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return window.isVisible() && shownState(window) == kept.state; }, 3000))
                << "state " << int(shownState(window));
            QTest::qWait(300);
            EXPECT_EQ(window.frameGeometry(), frame);
        }
    }
    window.showNormal();
}

namespace {

// Where a strip of a window's pixels holds ink over its ground (the colour at its top left
// corner): the first and last inked columns, and the widest gap between them.
struct Ink {
    int left = -1;
    int right = -1;
    int widestGap = 0;
};

Ink inkOf(const QImage& shot, const QRect& strip) {
    const QColor ground = shot.pixelColor(strip.topLeft() + QPoint(1, 1));
    const auto inked = [&](int x) {
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                60) {
                return true;
            }
        }
        return false;
    };
    Ink ink;
    int gap = 0;
    for (int x = strip.left(); x <= strip.right(); ++x) {
        if (!inked(x)) {
            ++gap;
            continue;
        }
        if (ink.left < 0) {
            ink.left = x;
        } else {
            ink.widestGap = std::max(ink.widestGap, gap);
        }
        ink.right = x;
        gap = 0;
    }
    return ink;
}

}  // namespace

// The account menu is a window of its own that the window manager shows over the main window:
// over a Hebrew window it is laid out right to left as its window is, and the screen shows each
// entry's label inside the menu just left of its icon, and the handle just left of the avatar.
TEST(X11, TheAccountMenuOfARightToLeftWindowShowsItsLabelsBesideTheirIcons) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    pm::test::SignedInClient remote;
    remote.server.route("/rpc/exchange/handle", pm::test::HttpReply::ok(pm::api::TraderNameWire{
                                                    .name = QStringLiteral("ann"), .github = true}
                                                                            .writeToBuffer()));
    remote.signIn(pm::test::kTraderA);
    pm::app::auth::Identity identity{
        {.handle = [&] { return remote.client.exchange.handle(); }, .session = remote.session}};
    pm::test::runTask(identity.ensureLoaded());
    using pm::app::i18n::AppLocale;
    struct English {
        ~English() {
            pm::test::runTask(pm::app::i18n::LocaleSettings::instance().setLocale(AppLocale::en));
            pm::app::i18n::Fmt::setCurrent(pm::app::i18n::Fmt::forLocale(AppLocale::en));
        }
    } english;
    pm::test::runTask(pm::app::i18n::LocaleSettings::instance().setLocale(AppLocale::he));
    pm::app::i18n::Fmt::setCurrent(pm::app::i18n::Fmt::forLocale(AppLocale::he));

    QWidget window;
    pm::app::terminal::WindowContext::install(&window, {});
    pm::app::terminal::WindowContext::followDirection(window, true);
    pm::app::shell::AvatarImages images;
    auto* button = new pm::app::shell::AccountButton(
        [] {},
        {.identity = &identity,
         .avatar = {.images = &images, .avatarHost = remote.server.url("/")}},
        &window);
    window.resize(640, 420);
    button->move(window.width() - button->width() - 8, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->menu() != nullptr; }));
    pm::app::shell::AccountMenu* menu = button->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(300);
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);
    const QImage shot = menu->screen()->grabWindow(menu->winId()).toImage();
    ASSERT_EQ(shot.size(), menu->size() * menu->devicePixelRatio());
    if (qEnvironmentVariableIsSet("PM_X11_SHOTS")) {
        shot.save(qEnvironmentVariable("PM_X11_SHOTS") + QStringLiteral("/account-menu.png"));
    }
    for (QWidget* row :
         {static_cast<QWidget*>(menu->settingsRow()), static_cast<QWidget*>(menu->signOutRow())}) {
        const QRect strip = row->geometry().adjusted(2, 4, -2, -4);
        const Ink ink = inkOf(shot, strip);
        SCOPED_TRACE(row->objectName().toStdString());
        ASSERT_GE(ink.left, 0) << "the row shows";
        EXPECT_GE(ink.left - strip.left(), 6) << "the label inside the menu";
        EXPECT_LE(strip.right() - ink.right, 24) << "the icon at the right";
        EXPECT_LE(ink.widestGap, 24) << "the label beside its icon";
    }
    const int avatarLeft =
        menu->findChild<pm::app::shell::TraderAvatar*>()->mapTo(menu, QPoint(0, 0)).x();
    for (const QLabel* line : {menu->nameLabel(), menu->accountLine()}) {
        const QRect strip(2, line->mapTo(menu, QPoint(0, 0)).y() + 1, avatarLeft - 3,
                          line->height() - 2);
        const Ink ink = inkOf(shot, strip);
        SCOPED_TRACE(line->text().toStdString());
        ASSERT_GE(ink.left, 0) << "the line shows";
        EXPECT_LE(avatarLeft - ink.right, 16) << "beside the avatar";
    }
    menu->close();
}
