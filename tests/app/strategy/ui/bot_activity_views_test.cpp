// The views of the running bot over a real controller whose server is a scripted loopback HTTP
// server: the heartbeat, the version label, the picks, the last rebalance, the rebalance-now
// button and menu, and an action whose call never comes back.

#include "app/strategy/ui/bot_activity_views.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "platform/secure_key_value_storage.h"
#include "support/http_test_server.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::strategy::bot_activity_views_test {

using namespace std::chrono_literals;
using pm::test::HttpReply;
using pm::test::HttpRequest;
using pm::test::runTask;
using terminal::argb;

constexpr std::int64_t kMinuteMs = 60'000;

class ActivityViews : public ::testing::Test {
  protected:
    ActivityViews() {
        client.setAuthSessionManager(&session);
        runTask(session.updateSignedInUser(api::AuthSuccess{
            .authStrategy = QStringLiteral("google"),
            .token = QStringLiteral("tok"),
            .authUserId =
                QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"))}));
        answer("status", [this] { return status.writeToBuffer(); });
        answer("versions", [] { return api::StrategyVersionsResponse{}.writeToBuffer(); });
        answer("contracts", [] { return api::StrategyContractsResponse{}.writeToBuffer(); });
        answer("templates", [] { return api::StrategyTemplatesResponse{}.writeToBuffer(); });
        answer("report", [this] { return report.writeToBuffer(); });
        terminal::WindowContext::install(window.get(), {.timers = &clock, .styleWindow = false});
        window->resize(480, 400);
        column = new QVBoxLayout(window.get());
    }
    ~ActivityViews() override {
        window.reset();
        controller.reset();
        server.releaseHeld();
        client.setAuthSessionManager(nullptr);
        pm::test::drainEvents();
    }

    void answer(const char* method, std::function<QByteArray()> body) {
        server.route(QByteArray("/rpc/strategy/") + method,
                     [body](const HttpRequest&) { return HttpReply::ok(body()); });
    }

    // A running bot as the server tells of it now.
    void running() {
        status.state = QStringLiteral("running");
        status.available = true;
        status.version = 5;
        status.tradingVersion = 5;
        status.startedAtMs = clock.nowMilliseconds() - 3 * 60 * kMinuteMs;
    }
    void load() {
        runTask(controller->refresh());
        pm::test::settle();
    }

    template <typename View>
    View* place(View* view) {
        column->addWidget(view);
        window->show();
        pm::test::settle();
        return view;
    }

    terminal::TerminalTheme theme() const { return terminal::WindowContext::themeOf(window.get()); }
    QString snackBarText() const {
        const terminal::SnackBar* bar =
            terminal::currentSnackBar(terminal::WindowContext::of(window.get()).overlays());
        return bar ? bar->text() : QString();
    }
    QString localTime(std::int64_t ms) const {
        return i18n::Fmt::current().time(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
    }

    // Noon of a local day, so that the times of these tests stay on it.
    core::FakeClock clock{
        QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch()};
    pm::test::HttpTestServer server;
    api::Client client{server.url().toString(), QStringLiteral("test/1"),
                       api::Client::Options{.clock = &clock}};
    api::ClientAuthSessionManager session{std::make_shared<api::KeyValueClientAuthSuccessStorage>(
        std::make_shared<platform::InMemorySecureKeyValueStorage>(), QStringLiteral("k"))};
    api::StrategyStatusWire status{.state = QStringLiteral("none"), .available = true};
    api::StrategyReportWire report;
    std::unique_ptr<StrategyController> controller =
        std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = client.strategy, .signIns = session.authInfo(), .clock = clock});
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout* column = nullptr;
};

TEST_F(ActivityViews, TheHeartbeatRedrawsItsRelativeTimesEveryFifteenSeconds) {
    running();
    const std::int64_t now = clock.nowMilliseconds();
    status.lastCheckMs = now - 10'000;
    status.nextCheckMs = now + 10 * kMinuteMs;
    status.nextRebalanceMs = now + 45 * kMinuteMs;
    load();
    auto* heartbeat = place(new BotHeartbeat(*controller));
    EXPECT_TRUE(heartbeat->redrawing());
    EXPECT_EQ(heartbeat->phrases(),
              (QStringList{"Checked just now", "next check in 10 min",
                           "next rebalance " + localTime(now + 45 * kMinuteMs)}));
    // Read aloud with the separator; shown breaking only after each " ·".
    EXPECT_EQ(heartbeat->accessibleName(), heartbeat->phrases().join(u" · "));
    EXPECT_EQ(heartbeat->text().count(u' '), 2) << "breaks only between phrases";
    EXPECT_EQ(QString(heartbeat->text()).replace(QChar(0x00A0), u' '),
              heartbeat->phrases().join(u" · "));
    EXPECT_EQ(heartbeat->palette().color(QPalette::WindowText),
              argb(theme().chart->textSoft.value_or(theme().chart->text)));

    // The controller has not changed; the timer alone moves the minutes on.
    clock.advance(45s);
    EXPECT_EQ(heartbeat->phrases().front(), "Checked just now") << "55 s is under a minute";
    clock.advance(15s);
    EXPECT_EQ(heartbeat->phrases().front(), "Checked 1 min ago");
    EXPECT_EQ(heartbeat->phrases()[1], "next check in 9 min");
}

TEST_F(ActivityViews, TheVersionLabelShowsTheWaitingVersionInTheWarningColour) {
    running();
    load();
    auto* label = place(new BotVersionLabel(*controller));
    EXPECT_EQ(label->parts(), QStringList{"v5"});
    EXPECT_EQ(label->text(), "v5");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->toolTip().isEmpty());

    status.tradingVersion = 4;
    status.nextRebalanceMs = clock.nowMilliseconds() + 30 * kMinuteMs;
    load();
    const QString from = "v5 from " + localTime(*status.nextRebalanceMs);
    EXPECT_EQ(label->parts(), (QStringList{"v4 trading", from}));
    EXPECT_EQ(label->accessibleName(), "v4 trading · " + from);
    EXPECT_EQ(
        label->toolTip(),
        terminal::plainToolTip(i18n::t().strategy.pending.detail({.trading = 4, .version = 5})));
    // The second part is drawn in the warning colour, the first in the soft one.
    label->adjustSize();
    const QImage image = pm::test::rendered(*label);
    const QColor warning = argb(theme().chrome.warning);
    bool warned = false;
    for (int x = 0; x < image.width() && !warned; ++x)
        for (int y = 0; y < image.height() && !warned; ++y)
            warned = image.pixelColor(x, y).rgb() == warning.rgb();
    EXPECT_TRUE(warned);
}

api::StrategyPickReasonWire rsiExit() {
    api::StrategyPickReasonWire reason;
    reason.kind = QStringLiteral("exitIf");
    reason.expression = QStringLiteral("ta.rsi(close, 14) > 70 <b>x</b>");
    reason.leftText = QStringLiteral("ta.rsi(close, 14)");
    reason.op = QStringLiteral(">");
    reason.rightText = QStringLiteral("70");
    reason.left = 55.25;
    reason.right = 70;
    reason.holds = false;
    return reason;
}

TEST_F(ActivityViews, PicksReadAsSentencesAndOpenTheirContract) {
    QStringList opened;
    running();
    load();
    auto* picks =
        place(new BotPickList(*controller, [&](const QString& symbol) { opened << symbol; }));
    EXPECT_FALSE(picks->emptyText()->isVisible()) << "no rebalance yet to have picked nothing";
    status.lastRebalanceMs = 1'000;
    load();
    EXPECT_TRUE(picks->emptyText()->isVisible());
    EXPECT_EQ(picks->emptyText()->text(), "Nothing picked at the last rebalance.");

    api::StrategyPickWire held{.symbol = QStringLiteral("<i>AAA</i>"),
                               .state = QStringLiteral("held")};
    held.exits = std::vector{rsiExit()};
    api::StrategyPickWire waiting{.symbol = QStringLiteral("BBB"),
                                  .state = QStringLiteral("waiting")};
    status.picks = std::vector{held, waiting};
    load();
    EXPECT_FALSE(picks->emptyText()->isVisible());
    ASSERT_EQ(picks->rowCount(), 2u);
    EXPECT_EQ(picks->rowSentence(0), "held, RSI(14) is 55.25, exits above 70");
    EXPECT_EQ(picks->rowSentence(1), "waiting to enter");
    QWidget* row = picks->rowView(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), "bot-pick-0");
    // The server's texts stay plain: the symbol and the tooltip's expression are never markup.
    const auto labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[0]->text(), "<i>AAA</i>");
    EXPECT_GE(labels[0]->width(), 52);
    EXPECT_EQ(labels[1]->toolTip(), terminal::plainToolTip("ta.rsi(close, 14) > 70 <b>x</b>"));
    QWidget* second = picks->rowView(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->findChildren<QLabel*>()[1]->toolTip().isEmpty()) << "no expression";
    const QImage image = pm::test::rendered(*row);
    QWidget* dot = row->findChild<QWidget*>(QStringLiteral("bot-pick-dot"));
    ASSERT_NE(dot, nullptr);
    const QPoint dotMiddle = dot->geometry().center();
    EXPECT_EQ(image.pixelColor(dotMiddle).rgb(), argb(theme().chart->up).rgb())
        << "the held pick's dot";
    // The dot stands at the middle of the symbol's line.
    const std::optional<double> ink = pm::test::inkMiddle(*dot, *row);
    ASSERT_TRUE(ink.has_value());
    EXPECT_NEAR(*ink,
                labels[0]->geometry().top() + labels[0]->contentsRect().top() +
                    labels[0]->fontMetrics().height() / 2.0,
                1.0);

    QTest::mouseClick(second, Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{"BBB", "<i>AAA</i>"}));

    status.picks = std::vector{waiting};
    load();
    EXPECT_EQ(picks->rowCount(), 1u);
    EXPECT_EQ(picks->rowView(1), nullptr);
    EXPECT_EQ(picks->rowSentence(0), "waiting to enter");
    EXPECT_FALSE(second->isVisible()) << "the row is kept for later, hidden";
}

TEST_F(ActivityViews, TheLastRebalanceCardShowsOnlyWhenTodayHasOne) {
    running();
    load();
    auto* card = place(new LastRebalanceCard(*controller));
    EXPECT_FALSE(card->isVisible()) << "no rebalance today";

    const std::int64_t at = clock.nowMilliseconds() - 5 * kMinuteMs;
    report.events = {
        {.atMs = at,
         .version = 5,
         .kind = QStringLiteral("rebalance"),
         .detail = QStringLiteral(
             R"({"manual": true, "outcome": {"ranked": 2, "picks": [], "buys": [], "sells": [],)"
             R"( "waiting": [{"symbol": "AAA"}], "skipped": []}})")}};
    load();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->caption()->label()->text(),
              ("Last rebalance " + localTime(at) + " · by hand").toUpper());
    EXPECT_EQ(card->sentence()->text(),
              "Rebalanced by hand: ranked 2 contracts, picked none, bought and sold nothing");
    ASSERT_EQ(card->lines().size(), 1u);
    EXPECT_EQ(card->lines()[0]->text(), "AAA waiting to enter");
    EXPECT_EQ(card->lines()[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->lines()[0]->toolTip(), "");
}

TEST_F(ActivityViews, TheRebalanceButtonNamesTheWaitingVersionAndWaitsWhileBusy) {
    running();
    load();
    auto* button = place(new RebalanceNowButton(*controller));
    EXPECT_EQ(button->text(), "Rebalance now");
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->isEnabled());
    status.tradingVersion = 4;
    load();
    EXPECT_EQ(button->text(), "Apply v5 now");
    QTest::mouseClick(button, Qt::LeftButton);
    pm::test::settle();
    auto* dialog = window->findChild<RebalanceNowDialog*>();
    ASSERT_NE(dialog, nullptr) << "a press asks first";
    EXPECT_TRUE(dialog->confirmButton()->property("filled").toBool());
    QTest::keyClick(dialog, Qt::Key_Escape);
    pm::test::settle();
    EXPECT_EQ(window->findChild<RebalanceNowDialog*>(), nullptr);

    // A rebalance whose answer is held keeps the button disabled until it times out.
    server.route("/rpc/strategy/rebalanceNow", HttpReply::held());
    auto rebalancing = controller->rebalanceNow();
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return !server.requestsTo("/rpc/strategy/rebalanceNow").isEmpty(); }));
    clock.advance(20s);
    EXPECT_THROW(runTask(std::move(rebalancing)), std::exception);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(ActivityViews, TheMoreMenuIsThereOnlyWhileTheBotRunsAndTheFeatureIsOpen) {
    running();
    load();
    auto* more = place(new BotMoreMenu(*controller));
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->toolTip(), "More actions");
    EXPECT_EQ(more->rebalanceItem()->height(), BotMoreMenu::kItemHeight);
    EXPECT_EQ(more->actions()->actions().size(), 1);
    EXPECT_EQ(more->actions()->actions().front()->text(), "Rebalance now");
    // The item asks first; Cancel sends nothing.
    more->actions()->actions().front()->trigger();
    pm::test::settle();
    auto* dialog = window->findChild<RebalanceNowDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    pm::test::settle();
    EXPECT_EQ(window->findChild<RebalanceNowDialog*>(), nullptr);
    EXPECT_TRUE(server.requestsTo("/rpc/strategy/rebalanceNow").isEmpty());

    struct Case {
        const char* state;
        bool available;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{"paused", true, false},
                                           {"stopped", true, false},
                                           {"running", false, false},
                                           {"running", true, true}}) {
        status.state = QString::fromUtf8(c.state);
        status.available = c.available;
        load();
        EXPECT_EQ(more->isVisible(), c.shown) << c.state << ' ' << c.available;
    }
}

TEST_F(ActivityViews, AnActionHeldPastTheTimeOutSaysItDidNotGoThrough) {
    status.state = QStringLiteral("paused");
    status.version = 1;
    load();
    place(new QWidget);
    server.route("/rpc/strategy/start", HttpReply::held());
    const qsizetype before = server.requestsTo("/rpc/strategy/start").size();
    bool done = false;
    StrategyController& bot = *controller;
    const auto startIt = [&]() -> QCoro::Task<void> {
        co_await runBotAction(window.get(), [&bot]() { return bot.start(); });
        done = true;
    };
    core::detach(startIt(), QStringLiteral("start"));
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return server.requestsTo("/rpc/strategy/start").size() > before; }));
    EXPECT_TRUE(controller->busy());
    clock.advance(19s);
    pm::test::settle();
    EXPECT_FALSE(done) << "still waiting at 19 s";
    clock.advance(1s);
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return done; }));
    EXPECT_EQ(snackBarText(), "That didn't go through. Try again.");
    EXPECT_FALSE(controller->busy());
}

}  // namespace pm::app::strategy::bot_activity_views_test
