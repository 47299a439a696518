/*
 * Checks how update maps and badge counts turn into the status menu, the tooltip and the launcher
 * badge, and which commands the menu sends back. Small builders make the update maps, and a
 * fixture joins a controller to an app-side channel through one messenger. An update enters either
 * directly through the controller or as a method call on the channel. Menu clicks travel the other
 * way and are recorded as text by the app's handler. The launcher badge is tested without the
 * fixture, with two connections on a private bus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include "host/launcher_badge.h"
#include "host/status_item_controller.h"
#include "support/refusing_window.h"
#include "support/run_task.h"

using namespace pm::host;
using pm::platform::Messenger;
using pm::platform::MethodCall;
using pm::platform::MethodChannel;
using pm::platform::MethodReply;

namespace {

// The symbol is a QVariant so that a case can pass something other than text, such as 7. A null
// trend leaves the key out of the map altogether, which is not the same as an empty trend.
QVariantMap row(const QVariant& symbol, const char* detail = "", const char* trend = nullptr) {
    QVariantMap map{{QStringLiteral("symbol"), symbol},
                    {QStringLiteral("detail"), QString::fromUtf8(detail)}};
    if (trend) {
        map.insert(QStringLiteral("trend"), QString::fromLatin1(trend));
    }
    return map;
}

// Title and equity are fixed here, and the expected menus and tooltips below repeat them word for
// word. The lists take any QVariant, so a case can slip in an entry that is not a map.
QVariantMap signedIn(QVariantList positions, QVariantList watchlist) {
    return {{QStringLiteral("signedIn"), true},
            {QStringLiteral("title"), QStringLiteral("+12.50 ZLD")},
            {QStringLiteral("trend"), QStringLiteral("up")},
            {QStringLiteral("equity"), QStringLiteral("10,012.50 ZLD")},
            {QStringLiteral("positions"), positions},
            {QStringLiteral("watchlist"), watchlist}};
}

// The menu as one line: separators as "-", disabled actions in brackets.
QString outline(const QMenu& menu) {
    QStringList parts;
    for (const QAction* action : menu.actions()) {
        // Asked first because a separator has no text and would otherwise show up as an empty
        // part.
        if (action->isSeparator()) {
            parts << QStringLiteral("-");
        } else if (!action->isEnabled()) {
            parts << QLatin1Char('[') + action->text() + QLatin1Char(']');
        } else {
            parts << action->text();
        }
    }
    return parts.join(QLatin1Char('|'));
}

// The bus connection finds the slot by its name, so the class needs Q_OBJECT, and being declared
// in a .cpp file it needs the .moc include at the end. Taking the whole QDBusMessage keeps every
// argument for later checks.
class SignalCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QDBusMessage> messages;
  public slots:
    void onMessage(const QDBusMessage& message) { messages << message; }
};

// The order of the fields matters: they are initialised as declared, and both the controller and
// the app channel are built with the messenger, so it has to come first. There is no tray icon, so
// the tests reach the menu through the controller.
struct Fixture {
    Fixture()
        : controller(
              {.messenger = messenger, .showMain = [this] { ++shownMain; }, .withTray = false}),
          app(messenger, kStatusChannel, Messenger::Side::App) {
        // Each command is kept as its method, a space and its rendered arguments, for example:
        // newSymbolWindow {}.
        app.setHandler(&owner, [this](const MethodCall& call) {
            received << call.method + QLatin1Char(' ') +
                            pm::platform::renderArguments(call.arguments);
            return MethodReply::success();
        });
    }
    // Goes through the messenger as the app's own calls do and waits for the reply, so its kind
    // can be checked.
    MethodReply call(const QString& method, const QVariant& arguments) {
        return pm::test::runTask(app.invoke(method, arguments));
    }

    Messenger messenger;
    int shownMain = 0;
    StatusItemController controller;
    QObject owner;
    MethodChannel app;
    QStringList received;
};

}  // namespace

TEST(StatusMenu, SectionsAppearOnlyWithRows) {
    // In the bad rows case five entries go in and two come out: the number 7, the bare text and
    // the map without a symbol are dropped. A&B becomes A&&B because a single ampersand in a Qt
    // menu marks a shortcut letter. ETH has no detail but keeps its tab.
    const struct {
        const char* name;
        QVariantMap update;
        const char* expected;
    } cases[] = {
        {"signed out", {{QStringLiteral("signedIn"), false}}, "Open PloverMint|-|Quit PloverMint"},
        {"signed out with a title",
         {{QStringLiteral("signedIn"), false}, {QStringLiteral("title"), QStringLiteral("+1")}},
         "Open PloverMint|-|Quit PloverMint"},
        {"signed in as text is not true",
         {{QStringLiteral("signedIn"), QStringLiteral("true")}},
         "Open PloverMint|-|Quit PloverMint"},
        {"both lists empty", signedIn({}, {}),
         "Equity\t10,012.50 ZLD|-|Open PloverMint|New Symbol Window|-|Quit PloverMint"},
        {"positions only", signedIn({row(QStringLiteral("BTC"), "+3.00", "up")}, {}),
         "Equity\t10,012.50 ZLD|-|[Positions]|BTC\t+3.00|-|Open PloverMint|New Symbol Window|-|"
         "Quit PloverMint"},
        {"bad rows left out, neighbours kept",
         signedIn({}, {row(QStringLiteral("A&B"), "1 & 2"), row(7), QStringLiteral("x"),
                       QVariantMap{{QStringLiteral("detail"), QStringLiteral("d")}},
                       row(QStringLiteral("ETH"))}),
         "Equity\t10,012.50 ZLD|-|[Watchlist]|A&&B\t1 && 2|ETH\t|-|Open PloverMint|"
         "New Symbol Window|-|Quit PloverMint"},
    };
    for (const auto& [name, update, expected] : cases) {
        // A new fixture for each case, so that no menu is carried over from the case before.
        Fixture f;
        f.controller.update(update);
        EXPECT_EQ(outline(*f.controller.menu()), QString::fromUtf8(expected)) << name;
    }
}

// Labels are replaced one by one: the missing ones and the quit label, which is a number here,
// fall back to English.
TEST(StatusMenu, PartialLabelsKeepTheirEnglishDefaults) {
    QVariantMap update = signedIn({row(QStringLiteral("BTC"))}, {});
    update.insert(QStringLiteral("labels"),
                  QVariantMap{{QStringLiteral("open"), QStringLiteral("Öffnen")},
                              {QStringLiteral("positions"), QStringLiteral("Positionen")},
                              {QStringLiteral("quit"), 3}});
    const StatusMenu menu = buildStatusMenu(update);
    QStringList texts;
    for (const auto& entry : menu.entries) {
        texts << entry.text;
    }
    // The empty parts between two bars are separators, which have no text.
    EXPECT_EQ(texts.join(QLatin1Char('|')),
              QStringLiteral("Equity||Positionen|BTC||Öffnen|New Symbol Window||Quit PloverMint"));
}

TEST(StatusMenu, TooltipCarriesTheCountAndTitle) {
    EXPECT_EQ(statusTooltip({}, 0), QStringLiteral("PloverMint"));
    EXPECT_EQ(statusTooltip(QStringLiteral("+1.00 ZLD"), 1),
              QStringLiteral("PloverMint (1)\n+1.00 ZLD"));
    EXPECT_EQ(statusTooltip({}, 1234), QStringLiteral("PloverMint (1234)"));
    Fixture f;
    f.controller.update(signedIn({}, {}));
    f.call(QStringLiteral("badge"), QVariantMap{{QStringLiteral("count"), 3.0}});
    EXPECT_EQ(f.controller.toolTip(), QStringLiteral("PloverMint (3)\n+12.50 ZLD"));
    // Signing out drops the title but not the count, which only a badge call sets.
    f.controller.update({{QStringLiteral("signedIn"), false}});
    EXPECT_EQ(f.controller.toolTip(), QStringLiteral("PloverMint (3)"));
}

TEST(StatusItem, UpdatesOfOneShapeChangeTextsInPlace) {
    Fixture f;
    f.controller.update(signedIn({row(QStringLiteral("BTC"), "+3.00", "up")}, {}));
    // A QPointer becomes null when its menu is deleted, so the later comparison never uses a
    // dangling pointer.
    const QPointer<QMenu> first = f.controller.menu();
    // Index 3 is the first position: equity, separator and heading come before it.
    const QAction* rowAction = first->actions().at(3);
    f.controller.update(signedIn({row(QStringLiteral("BTC"), "-1.00", "down")}, {}));
    EXPECT_EQ(f.controller.menu(), first.data());
    EXPECT_EQ(first->actions().at(3), rowAction);
    EXPECT_EQ(rowAction->text(), QStringLiteral("BTC\t-1.00"));

    f.controller.update(signedIn({row(QStringLiteral("BTC")), row(QStringLiteral("ETH"))}, {}));
    EXPECT_NE(f.controller.menu(), first.data()) << "another shape: a new menu";
    // Equity, separator, heading, two rows, separator, open, new window, separator and quit make
    // ten.
    EXPECT_EQ(f.controller.menu()->actions().size(), 10);
}

TEST(StatusItem, CommandsGoBackToTheApp) {
    Fixture f;
    EXPECT_EQ(f.call(QStringLiteral("update"), signedIn({row(QStringLiteral("BTC"))}, {})).kind,
              MethodReply::Kind::Value);
    QMenu& menu = *f.controller.menu();
    menu.actions().at(0)->trigger();  // the equity row opens like the open item
    menu.actions().at(3)->trigger();  // BTC
    menu.actions().at(6)->trigger();  // new window
    menu.actions().at(5)->trigger();  // open
    pm::test::runTask(f.app.invoke(QStringLiteral("unknown")));  // lets the sends arrive
    // The equity row and the open item each show the main window and also send openMain.
    EXPECT_EQ(f.shownMain, 2);
    EXPECT_EQ(f.received,
              (QStringList{QStringLiteral("openMain {}"),
                           QStringLiteral("openSymbol {\"symbol\":\"BTC\"}"),
                           QStringLiteral("newSymbolWindow {}"), QStringLiteral("openMain {}")}));
    EXPECT_EQ(f.call(QStringLiteral("blink"), QVariantMap{}).kind,
              MethodReply::Kind::NotImplemented);
}

TEST(StatusItem, QuitEndsTheProgramThoughTheMainWindowRefusesToClose) {
    Fixture f;
    f.call(QStringLiteral("update"), signedIn({}, {}));
    ASSERT_NE(f.controller.menu(), nullptr);
    // A plain QApplication::quit() asks the windows to close first, and this one would stop it. A
    // refused count of zero shows that the menu's quit does not take that way.
    pm::test::RefusingWindow window;
    window.show();
    const int code = pm::test::applicationLoopExitCode(
        [&] { f.controller.menu()->actions().last()->trigger(); });
    EXPECT_EQ(code, 0) << "the quit went through";
    EXPECT_EQ(window.refused, 0) << "no window was asked to close";
}

TEST(StatusItem, BadgeCountsWholeNumbersAndClearsBelowOne) {
    // Fractions are cut, so 2.9 counts as 2, and 2^40 shows that the count is not squeezed into 32
    // bits. Text, a missing value and infinity count as 0.
    const struct {
        QVariant count;
        std::int64_t expected;
    } cases[] = {{1234, 1234}, {qint64(1) << 40, qint64(1) << 40}, {2.9, 2},        {0, 0},
                 {-1, 0},      {QStringLiteral("5"), 0},           {QVariant(), 0}, {qInf(), 0}};
    for (const auto& [count, expected] : cases) {
        Fixture f;
        f.call(QStringLiteral("badge"), QVariantMap{{QStringLiteral("count"), count}});
        EXPECT_EQ(f.controller.badgeCount(), expected) << count.toString().toStdString();
    }
}

TEST(LauncherBadge, SendsTheLauncherEntrySignalOnTheBus) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    QProcess bus;
    // Without forking, the daemon stays the child of this QProcess, so the kill at the end reaches
    // it.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
    // The printed address is the only way to reach this bus, so nothing can connect before it has
    // been read.
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
        QDBusConnection sender = QDBusConnection::connectToBus(address, QStringLiteral("sender"));
        QDBusConnection listener =
            QDBusConnection::connectToBus(address, QStringLiteral("listener"));
        ASSERT_TRUE(sender.isConnected() && listener.isConnected());
        SignalCatcher catcher;
        // The empty service name accepts the signal from any sender on the bus.
        ASSERT_TRUE(listener.connect({}, LauncherBadge::kPath, LauncherBadge::kInterface,
                                     QStringLiteral("Update"), &catcher,
                                     SLOT(onMessage(QDBusMessage))));
        LauncherBadge badge(sender);
        EXPECT_TRUE(badge.setCount(1234));
        EXPECT_TRUE(badge.setCount(-1));
        QElapsedTimer waited;
        waited.start();
        // Signals arrive through the event loop. The time limit turns a lost one into a failed
        // count below instead of a hang.
        while (catcher.messages.size() < 2 && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ASSERT_EQ(catcher.messages.size(), 2);
        const QList<QVariant> shown = catcher.messages.at(0).arguments();
        EXPECT_EQ(shown.at(0).toString(), QStringLiteral("application://plovermint.desktop"));
        // A map inside a received message is still a packed QDBusArgument, and qdbus_cast unpacks
        // it.
        const QVariantMap properties = qdbus_cast<QVariantMap>(shown.at(1));
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), 1234);
        // The value check above would pass for a 32-bit number too, so the type on the bus is
        // checked on its own.
        EXPECT_EQ(properties.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
        EXPECT_TRUE(properties.value(QStringLiteral("count-visible")).toBool());
        // Signals of one sender arrive in the order sent, so the second message belongs to the
        // count of -1, which goes out as a hidden 0.
        const QVariantMap cleared =
            qdbus_cast<QVariantMap>(catcher.messages.at(1).arguments().at(1));
        EXPECT_FALSE(cleared.value(QStringLiteral("count-visible")).toBool());
        EXPECT_EQ(cleared.value(QStringLiteral("count")).toLongLong(), 0);
    }
    // Qt keeps a named connection until it is disconnected, and closes it only once no
    // QDBusConnection object refers to it, hence the inner block above.
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    bus.kill();
    bus.waitForFinished();
}

#include "status_item_test.moc"
