/*
 * Drives the host's windows channel as the app would, with both ends on one in-process messenger,
 * a fake clock and real widgets. Requests go in through RecordingApp::call(), which turns the
 * event loop until the reply is there, or straight into handle(), which does not; what the host
 * sends back is recorded for the checks. Timed work needs two steps in order: advance the clock,
 * then settle() so that posted calls and deferred deletions run. View id 0 is the main window, and
 * symbol windows count up from 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "app/mac/view_registry.h"
#include "core/clock.h"
#include "host/main_window.h"
#include "host/windows_channel.h"
#include "support/run_task.h"

using namespace pm::host;
using pm::platform::Messenger;
using pm::platform::MethodCall;
using pm::platform::MethodChannel;
using pm::platform::MethodReply;
using namespace std::chrono_literals;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace windows_channel_test {

namespace {

// The app's end of the windows channel: it records what the host sends.
struct RecordingApp {
    explicit RecordingApp(Messenger& messenger)
        : channel(messenger, kWindowsChannel, Messenger::Side::App) {
        // Each call is kept twice: as text, for comparing whole messages, and as a MethodCall, for
        // reading single arguments.
        channel.setHandler(&owner, [this](const MethodCall& call) {
            received << call.method + QLatin1Char(' ') +
                            pm::platform::renderArguments(call.arguments);
            calls.push_back(call);
            return MethodReply::success();
        });
    }

    MethodReply call(const QString& method, const QVariant& arguments = QVariantMap{}) {
        return pm::test::runTask(channel.invoke(method, arguments));
    }
    QStringList methods() const {
        QStringList names;
        for (const auto& call : calls) {
            names << call.method;
        }
        return names;
    }

    QObject owner;
    MethodChannel channel;
    QStringList received;
    std::vector<MethodCall> calls;
};

// Takes a QVariant so that tests can also pass ids of the wrong type, such as a string, a bool or
// NaN.
QVariantMap viewId(const QVariant& id) {
    return {{QStringLiteral("viewId"), id}};
}

// processEvents() alone would leave deleteLater() objects alive here, as no event loop is running.
// More rounds let work posted by one round run in the next.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Fixture {
    explicit Fixture(bool canOpen = true)
        : settings(directory.filePath(QStringLiteral("s.ini")), QSettings::IniFormat),
          mainWindow(settings, clock),
          app(messenger) {
        registry.registerView(&mainWindow);
        channel = std::make_unique<WindowsChannel>(
            WindowsChannel::Options{.messenger = messenger,
                                    .registry = registry,
                                    .mainWindow = mainWindow,
                                    .mainViewId = 0,
                                    .canOpen = canOpen,
                                    .clock = clock,
                                    .trayVisible = [this] { return trayVisible; }});
    }

    // Straight into the handler, without a turn of the event loop.
    std::int64_t openNow(const QString& symbol = QStringLiteral("ZLD-PERP")) {
        const MethodReply reply = channel->handle(
            {QStringLiteral("open"), QVariantMap{{QStringLiteral("symbol"), symbol}}});
        EXPECT_EQ(reply.kind, MethodReply::Kind::Value);
        return reply.value.toLongLong();
    }

    std::int64_t open(const QString& symbol = QStringLiteral("ZLD-PERP")) {
        const MethodReply reply =
            app.call(QStringLiteral("open"), QVariantMap{{QStringLiteral("symbol"), symbol}});
        EXPECT_EQ(reply.kind, MethodReply::Kind::Value);
        return reply.value.toLongLong();
    }

    // channel comes last so that it is destroyed first, before the window, registry and messenger
    // it was given. Its tray callback reads the flag through this, so a test can change the flag
    // after construction.
    QTemporaryDir directory;
    pm::core::FakeClock clock;
    QSettings settings;
    Messenger messenger;
    pm::app::mac::ViewRegistry registry;
    MainPaneoWindow mainWindow;
    RecordingApp app;
    bool trayVisible = false;
    std::unique_ptr<WindowsChannel> channel;
};

}  // namespace

TEST(WindowsChannel, RefusesAndReadsArgumentsAsTheTableSays) {
    Fixture refusing(false);
    const MethodReply unsupported = refusing.app.call(QStringLiteral("open"));
    EXPECT_EQ(unsupported.code, QStringLiteral("unsupported")) << "before the symbol check";
    EXPECT_EQ(unsupported.message, QStringLiteral("This Paneo engine cannot add views."));

    Fixture f;
    const MethodReply noSymbol =
        f.app.call(QStringLiteral("open"), QVariantMap{{QStringLiteral("symbol"), 5}});
    EXPECT_EQ(noSymbol.code, QStringLiteral("bad_arguments"));
    EXPECT_EQ(noSymbol.message, QStringLiteral("open needs a symbol."));
    EXPECT_TRUE(f.channel->symbolViewIds().empty());

    // A refusal repeats the arguments as text: no arguments at all read as null, an empty map as
    // {}. Title stands before viewId in the last row because a QVariantMap keeps its keys sorted.
    // Id 0 is valid in the setTitle rows; the missing or non-text title is what is refused.
    const struct {
        const char* method;
        QVariant arguments;
        const char* message;
    } refused[] = {
        {"close", viewId(QStringLiteral("3")), R"(close got {"viewId":"3"}.)"},
        {"focus", QVariantMap{}, "focus got {}."},
        {"close", QVariant(), "close got null."},
        {"setTitle", viewId(0), R"(setTitle got {"viewId":0}.)"},
        {"setTitle", QVariantMap{{QStringLiteral("viewId"), 0}, {QStringLiteral("title"), 1}},
         R"(setTitle got {"title":1,"viewId":0}.)"},
    };
    for (const auto& [method, arguments, message] : refused) {
        const MethodReply reply = f.app.call(QString::fromLatin1(method), arguments);
        EXPECT_EQ(reply.code, QStringLiteral("bad_arguments")) << message;
        EXPECT_EQ(reply.message, QString::fromUtf8(message));
    }
    EXPECT_EQ(f.app.call(QStringLiteral("minimise")).kind, MethodReply::Kind::NotImplemented);
}

TEST(WindowsChannel, ViewIdsAreCutNumbersAndUnknownOnesChangeNothing) {
    Fixture f;
    const auto first = f.open();
    const auto second = f.open(QStringLiteral("BTC"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(f.channel->symbolWindow(2)->windowTitle(), QStringLiteral("BTC — PloverMint"));

    // An id given as a double is cut, not rounded: 2.9 means window 2, where rounding would give
    // 3.
    EXPECT_EQ(f.app
                  .call(QStringLiteral("setTitle"),
                        QVariantMap{{QStringLiteral("viewId"), 2.9},
                                    {QStringLiteral("title"), QStringLiteral("BTC 42")}})
                  .kind,
              MethodReply::Kind::Value);
    EXPECT_EQ(f.channel->symbolWindow(2)->windowTitle(), QStringLiteral("BTC 42"));
    f.app.call(QStringLiteral("setTitle"),
               QVariantMap{{QStringLiteral("viewId"), 0},
                           {QStringLiteral("title"), QStringLiteral("PloverMint")}});
    EXPECT_EQ(f.mainWindow.windowTitle(), QStringLiteral("PloverMint"));

    // An unknown id gets a plain success without a value. A request may cross with the user's
    // close, so the app need not treat a vanished window as an error.
    for (const char* method : {"close", "focus", "setTitle"}) {
        QVariantMap arguments = viewId(77);
        arguments.insert(QStringLiteral("title"), QStringLiteral("t"));
        const MethodReply reply = f.app.call(QString::fromLatin1(method), arguments);
        EXPECT_EQ(reply.kind, MethodReply::Kind::Value) << method;
        EXPECT_FALSE(reply.value.isValid());
    }
    // Shown first, or the check after the close would fail whatever the channel did.
    f.mainWindow.show();
    f.app.call(QStringLiteral("close"), viewId(0));
    EXPECT_TRUE(f.mainWindow.isVisible()) << "the app never closes the main window";
    f.app.call(QStringLiteral("close"), viewId(1.0));
    EXPECT_EQ(f.channel->symbolViewIds(), std::vector<std::int64_t>{2});
    EXPECT_EQ(f.registry.view(1), nullptr);
}

TEST(WindowsChannel, ShowsOnTheNextTurnAndReportsTheFrameOncePerBurst) {
    Fixture f;
    const auto id = f.openNow();
    QWidget* window = f.channel->symbolWindow(id);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    // The view is registered before it is shown, so it can be looked up as soon as the id is
    // known.
    EXPECT_EQ(f.registry.view(id), window);
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->width(), 860);
    EXPECT_GE(window->height(), 560);

    // The window must be still for 300 ms before its frame is reported: nothing at 299, one report
    // at 300.
    f.clock.advance(299ms);
    settle();
    EXPECT_FALSE(f.app.methods().contains(QStringLiteral("frameChanged")));
    f.clock.advance(1ms);
    settle();
    ASSERT_EQ(f.app.methods().count(QStringLiteral("frameChanged")), 1);
    const QVariantMap report = f.app.calls.back().arguments.toMap();
    EXPECT_EQ(report.value(QStringLiteral("viewId")).toLongLong(), id);
    const QVariantMap frame = report.value(QStringLiteral("frame")).toMap();
    EXPECT_EQ(frame.value(QStringLiteral("w")).toDouble(), window->frameGeometry().width());
    EXPECT_EQ(frame.value(QStringLiteral("x")).typeId(), QMetaType::Double);
    EXPECT_TRUE(report.value(QStringLiteral("screen")).toMap().contains(QStringLiteral("id")));

    // Moves come at 0, 200, ... 1800 ms, and each restarts the 300 ms wait. The loop ends at 2000,
    // just 200 ms after the last move, so nothing is due; 100 ms more reach 1800 + 300 = 2100, and
    // one report covers all ten moves.
    for (int step = 0; step < 10; ++step) {
        window->move(window->pos() + QPoint(5, 3));
        settle();
        f.clock.advance(200ms);
    }
    settle();
    EXPECT_EQ(f.app.methods().count(QStringLiteral("frameChanged")), 1) << "still moving";
    f.clock.advance(100ms);
    settle();
    EXPECT_EQ(f.app.methods().count(QStringLiteral("frameChanged")), 2);
}

TEST(WindowsChannel, AWindowClosedBeforeItsTurnNeverShows) {
    Fixture f;
    const auto id = f.openNow();
    // QPointer turns null when the widget is deleted, so the check below holds whether it is gone
    // or merely hidden.
    const QPointer<QWidget> window = f.channel->symbolWindow(id);
    f.channel->handle({QStringLiteral("close"), viewId(qint64(id))});
    settle();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    f.clock.advance(1s);
    settle();
    EXPECT_EQ(f.app.received, QStringList()) << "no report and no closed for the app's close";
    EXPECT_EQ(f.clock.pendingTimerCount(), 0);
}

TEST(WindowsChannel, TheUsersCloseReportsAndUnregisters) {
    Fixture f;
    const auto id = f.open();
    settle();
    const QPointer<QWidget> window = f.channel->symbolWindow(id);
    // QWidget::close() stands for the user's click and, unlike the app's close request, is
    // reported back. The widget is deleted later, so settle() must run before the pointer is
    // checked.
    window->close();
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(f.registry.view(id), nullptr);
    EXPECT_TRUE(f.channel->symbolViewIds().empty());
    EXPECT_EQ(f.app.received.filter(QStringLiteral("closed")),
              QStringList{QStringLiteral("closed {\"viewId\":1}")});
    // The frame timer started when the window was shown must not outlive it.
    EXPECT_EQ(f.clock.pendingTimerCount(), 0);
}

TEST(WindowsChannel, TheMainWindowOnlyHidesOrMinimisesAndComesBack) {
    Fixture f;
    f.mainWindow.show();
    settle();
    f.mainWindow.close();
    settle();
    EXPECT_TRUE(f.mainWindow.isMinimized()) << "no tray: minimised, still reachable";
    f.app.call(QStringLiteral("showMain"));
    EXPECT_TRUE(f.mainWindow.isVisible());
    EXPECT_FALSE(f.mainWindow.isMinimized());

    // The channel asks about the tray anew at this close, so the same window now hides instead of
    // being minimised.
    f.trayVisible = true;
    f.mainWindow.close();
    settle();
    EXPECT_FALSE(f.mainWindow.isVisible());
    f.app.call(QStringLiteral("focus"), viewId(0));
    EXPECT_TRUE(f.mainWindow.isVisible());
    EXPECT_FALSE(f.app.methods().contains(QStringLiteral("closed")));
}

TEST(WindowsChannel, ActivationSendsTheKeyView) {
    Fixture f;
    const auto id = f.open();
    settle();
    // Opening may already have sent a keyChanged; only the two provoked below are to count.
    f.app.received.clear();
    // Sent by hand, so the result does not rest on how the platform hands out focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&f.mainWindow, &activate);
    QApplication::sendEvent(f.channel->symbolWindow(id), &activate);
    settle();
    QStringList keys = f.app.received.filter(QStringLiteral("keyChanged"));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("keyChanged {\"viewId\":0}"),
                                 QStringLiteral("keyChanged {\"viewId\":1}")}));
}

TEST(WindowsChannel, ReadsFramesOnlyWhenWholeAndFinite) {
    const auto frame = [](std::initializer_list<std::pair<const char*, QVariant>> entries) {
        QVariantMap map;
        for (const auto& [key, value] : entries) {
            map.insert(QString::fromLatin1(key), value);
        }
        return QVariant(map);
    };
    // Whole numbers and fractions may be mixed, and a negative height passes: the reader checks
    // that the four numbers are there and finite, not that they make a sensible size.
    EXPECT_EQ(frameArgument(frame({{"x", 1}, {"y", 2.5}, {"w", 300}, {"h", -4}})),
              QRectF(1, 2.5, 300, -4));
    EXPECT_EQ(frameArgument(frame({{"x", 1}, {"y", 2}, {"w", 3}})), std::nullopt);
    EXPECT_EQ(frameArgument(frame({{"x", 1}, {"y", 2}, {"w", 3}, {"h", QStringLiteral("4")}})),
              std::nullopt);
    EXPECT_EQ(frameArgument(frame({{"x", qInf()}, {"y", 2}, {"w", 3}, {"h", 4}})), std::nullopt);
    EXPECT_EQ(frameArgument(QVariantList{1, 2, 3, 4}), std::nullopt);

    // Cutting goes towards zero: -2.7 gives -2, not -3.
    EXPECT_EQ(viewIdArgument(viewId(-2.7)), -2);
    EXPECT_EQ(viewIdArgument(viewId(qQNaN())), std::nullopt);
    // 1e30 is far beyond the signed 64-bit limit of about 9.2e18, so no id can be made of it.
    EXPECT_EQ(viewIdArgument(viewId(1e30)), std::nullopt);
    // QVariant could turn true into 1, but a bool is not accepted as an id.
    EXPECT_EQ(viewIdArgument(viewId(true)), std::nullopt);
}

}  // namespace windows_channel_test
