// The strategy controller against scripted answers of a loopback HTTP server: answers that come
// late, fail, or arrive after a sign-out.

#include "app/strategy/strategy_controller.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <deque>
#include <functional>

#include "api/client_exceptions.h"
#include "core/clock.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "support/signed_in_client.h"

namespace pm::app::strategy {
namespace strategy_controller_http_test {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequest;
using test::processEventsUntil;
using test::runTask;

const QString kBase =
    QStringLiteral("strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance hourly\n");
const QString kWithInput = QStringLiteral(
    "strategy \"s\"\nuniverse all\ninput lookback = 14 (5..50)\n"
    "score ta.roc(close, lookback)\npick top 3\nrebalance hourly\n");

api::StrategyVersionWire version(int64_t number, const QString& text) {
    return api::StrategyVersionWire{
        .version = number, .name = QStringLiteral("s"), .text = text, .createdAtMs = 1};
}

HttpReply later(QByteArray body, std::chrono::milliseconds delay) {
    HttpReply reply = HttpReply::ok(std::move(body));
    reply.delay = delay;
    return reply;
}

class ControllerOverHttp : public ::testing::Test {
  protected:
    ControllerOverHttp() {
        net.signIn(test::kTraderA);
        route("status", [this](const HttpRequest&) { return status.writeToBuffer(); });
        route("versions", [this](const HttpRequest&) {
            return api::StrategyVersionsResponse{.value = versions}.writeToBuffer();
        });
        route("contracts", [this](const HttpRequest&) {
            return api::StrategyContractsResponse{.value = contracts}.writeToBuffer();
        });
        route("templates", [this](const HttpRequest&) {
            return api::StrategyTemplatesResponse{.value = templates}.writeToBuffer();
        });
        route("report", [this](const HttpRequest&) { return report.writeToBuffer(); });
        route("start", [](const HttpRequest&) {
            return api::StrategyStatusWire{.state = "running", .available = true}.writeToBuffer();
        });
        route("save", [this](const HttpRequest& request) {
            const auto sent = api::StrategySaveRequest::fromBuffer(request.body);
            saved.push_back(sent.text);
            return version(int64_t(saved.size()), sent.text).writeToBuffer();
        });
        route("backtest", [this](const HttpRequest& request) {
            backtested.push_back(api::StrategyBacktestRequest::fromBuffer(request.body).text);
            return api::BacktestReportWire{.startEquity = double(backtested.size())}
                .writeToBuffer();
        });
    }
    ~ControllerOverHttp() override {
        controller.reset();
        test::drainEvents();
    }

    using Answer = std::function<QByteArray(const HttpRequest&)>;

    // One-off replies queued in `once` come first; a path in `failing` answers 500.
    void route(const char* method, Answer standing) {
        const QByteArray path = QByteArray("/rpc/strategy/") + method;
        net.server.route(path, [this, path, standing](const HttpRequest& request) {
            std::deque<HttpReply>& queue = once[path];
            if (!queue.empty()) {
                HttpReply reply = queue.front();
                queue.pop_front();
                return reply;
            }
            if (failing.contains(path)) {
                return HttpReply::withStatus(500, "Internal Server Error", "down");
            }
            return HttpReply::ok(standing(request));
        });
    }
    static QByteArray path(const char* method) { return QByteArray("/rpc/strategy/") + method; }
    qsizetype requests(const char* method) const {
        return net.server.requestsTo(path(method)).size();
    }
    bool waitForRequests(const char* method, qsizetype count) {
        return processEventsUntil([&] { return requests(method) >= count; });
    }
    std::unique_ptr<StrategyController> makeController() {
        return std::make_unique<StrategyController>(StrategyController::Dependencies{
            .strategy = net.client.strategy, .signIns = net.session.authInfo(), .clock = clock});
    }

    test::SignedInClient net;
    core::FakeClock clock;
    api::StrategyStatusWire status{.state = "none", .available = true};
    std::vector<api::StrategyVersionWire> versions;
    std::vector<api::StrategyContractWire> contracts{
        {.symbol = "CLD", .name = "Cloud", .category = "ai"}};
    std::vector<api::StrategyTemplateWire> templates{
        {.id = "t", .name = "T", .text = kBase, .rules = {}}};
    api::StrategyReportWire report;
    QHash<QByteArray, std::deque<HttpReply>> once;
    QSet<QByteArray> failing;
    std::vector<QString> saved;
    std::vector<QString> backtested;
    std::unique_ptr<StrategyController> controller = makeController();
};

TEST_F(ControllerOverHttp, APollAnswerThatArrivesAfterStartsIsDropped) {
    controller->attach();
    ASSERT_TRUE(processEventsUntil([&] { return controller->status() && !controller->loading(); }));
    status.state = "stopped";
    once[path("status")].push_back(later(status.writeToBuffer(), 300ms));
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(waitForRequests("status", 2)) << "the poll went out";
    runTask(controller->start());
    EXPECT_TRUE(controller->running());
    test::SignedInClient::idle(500ms);
    EXPECT_TRUE(controller->running()) << "the poll was sent before Start and answered after it";
    controller->detach();
}

TEST_F(ControllerOverHttp, ASaveThatWorkedReturnsItsVersionWhenTheStatusAfterItFails) {
    const QString typed = QStringLiteral(
        "strategy  \"s\"\nuniverse all\nscore close\npick top 3\n"
        "rebalance hourly");
    controller->edit(typed);
    status.version = 7;
    runTask(controller->refresh());
    const auto before = controller->status();
    failing.insert(path("status"));
    const api::StrategyVersionWire made = runTask(controller->save(QStringLiteral("first")));
    EXPECT_EQ(made.version, 1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], strategy_language::formatStrategy(strategy_language::parseStrategy(typed)))
        << "a valid text goes formatted";
    EXPECT_EQ(controller->status(), before) << "the old status stays";
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->busy());
    ASSERT_EQ(controller->versions().size(), 1u);
    EXPECT_EQ(controller->text(), made.text);
    EXPECT_EQ(controller->adoptedText(), made.text);

    // A text that does not parse goes as it was typed.
    const QString broken = QStringLiteral("strategy \"s\"\nscore (close");
    controller->edit(broken);
    runTask(controller->save(QString()));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1], broken);
    EXPECT_EQ(controller->versions().front().version, 2) << "the new version comes first";
    EXPECT_EQ(controller->versions().size(), 2u);
}

TEST_F(ControllerOverHttp, VersionsHeldAcrossASignOutLandNowhere) {
    versions = {version(1, kBase)};
    status.state = "running";
    once[path("versions")].push_back(
        later(api::StrategyVersionsResponse{.value = versions}.writeToBuffer(), 300ms));
    controller->attach();
    ASSERT_TRUE(waitForRequests("versions", 1));
    net.signOut();
    ASSERT_TRUE(processEventsUntil([&] { return !controller->loading(); }));
    test::SignedInClient::idle(100ms);
    EXPECT_FALSE(controller->status().has_value());
    EXPECT_TRUE(controller->versions().empty());
    EXPECT_TRUE(controller->text().isEmpty());
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->attachCount(), 1) << "the views stay attached";
    EXPECT_TRUE(controller->polling());
    controller->detach();
}

TEST_F(ControllerOverHttp, AFailedRefreshStepKeepsWhatCameBeforeAndSetsTheError) {
    versions = {version(1, kBase)};
    status.startedAtMs = 5;  // so that today's report is loaded too
    report.pnl = 12.5;
    // How far each refresh gets: 0 nothing stored, 1 status and versions, 2 the catalog,
    // 3 the templates, 4 today's report.
    const struct {
        const char* failing;
        int reached;
    } cases[] = {{"status", 0}, {"versions", 0}, {"contracts", 1}, {"templates", 2}, {"report", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        failing = {path(c.failing)};
        auto fresh = makeController();
        runTask(fresh->refresh());
        ASSERT_TRUE(fresh->error());
        try {
            std::rethrow_exception(fresh->error());
        } catch (const api::CorvaneClientException& e) {
            EXPECT_EQ(e.statusCode(), 500);
        }
        EXPECT_FALSE(fresh->loading());
        EXPECT_EQ(fresh->status().has_value(), c.reached >= 1);
        EXPECT_EQ(fresh->versions().size(), c.reached >= 1 ? 1u : 0u);
        EXPECT_EQ(fresh->catalog().contracts().size(), c.reached >= 2 ? 1u : 0u);
        EXPECT_EQ(fresh->templates().has_value(), c.reached >= 3);
        EXPECT_FALSE(fresh->today().has_value());
        EXPECT_TRUE(fresh->text().isEmpty()) << "nothing adopted";

        failing.clear();
        runTask(fresh->refresh());
        EXPECT_FALSE(fresh->error()) << "a refresh that works clears it";
        EXPECT_EQ(fresh->text(), kBase);
        ASSERT_TRUE(fresh->today().has_value());
        EXPECT_EQ(fresh->today()->pnl, 12.5);
    }

    // A later failure keeps the earlier answers.
    runTask(controller->refresh());
    status.state = "paused";
    failing = {path("versions")};
    runTask(controller->refresh());
    EXPECT_TRUE(controller->error());
    EXPECT_EQ(controller->status()->state, "none");
    EXPECT_EQ(controller->versions().size(), 1u);
}

TEST_F(ControllerOverHttp, AFailingPollNotifiesNobody) {
    controller->attach();
    ASSERT_TRUE(processEventsUntil([&] { return controller->status() && !controller->loading(); }));
    int notified = 0;
    const auto listening = controller->addListener([&] { ++notified; });

    failing = {path("status")};
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(waitForRequests("status", 2));
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(controller->error());

    // A status that came before a failing report load stays, still without a word.
    failing = {path("report")};
    status = {.state = "running", .startedAtMs = 5, .available = true};
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(waitForRequests("report", 1));
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(controller->running());

    // A poll that works notifies once its report is in.
    failing.clear();
    clock.advance(StrategyController::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return controller->today().has_value(); }));
    EXPECT_GE(notified, 1);
    controller->detach();
    EXPECT_FALSE(controller->polling());
}

TEST_F(ControllerOverHttp, SetInputRewritesTheLiteralAndBacktestsOnceAfterTheLastChange) {
    const struct {
        QString line;
        double value;
        QString expected;
    } cases[] = {
        {"input lookback = 14 (5..50)", 20.0, "input lookback = 20 (5..50)"},
        {"input lookback = 014 (5..50)", 20.0, "input lookback = 20 (5..50)"},
        {"input lookback = - 5 (-10..50)", -3.0, "input lookback = -3 (-10..50)"},
        {"input lookback = 14 (0..50)", 0.12345, "input lookback = 0.1235 (0..50)"},
        {"input lookback = 14.5 (0..50)", 3.0, "input lookback = 3 (0..50)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString draft = kWithInput;
        draft.replace(QStringLiteral("input lookback = 14 (5..50)"), c.line);
        controller->edit(draft);
        ASSERT_EQ(controller->inputs().size(), 1u);
        controller->setInput(QStringLiteral("lookback"), c.value);
        EXPECT_EQ(controller->text().split(u'\n')[2], c.expected);
        EXPECT_TRUE(controller->inputPending());
    }

    controller->edit(kWithInput);
    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return !controller->backtesting(); }));
    const auto before = backtested.size();
    controller->setInput(QStringLiteral("lookbacks"), 20.0);
    EXPECT_EQ(controller->text(), kWithInput) << "no input of that name";
    EXPECT_FALSE(controller->inputPending());

    controller->setInput(QStringLiteral("lookback"), 20.0);
    clock.advance(200ms);
    controller->setInput(QStringLiteral("lookback"), 21.0);
    clock.advance(200ms);
    controller->setInput(QStringLiteral("lookback"), 22.0);
    clock.advance(599ms);
    EXPECT_TRUE(controller->inputPending());
    clock.advance(1ms);
    EXPECT_FALSE(controller->inputPending());
    ASSERT_TRUE(processEventsUntil([&] { return backtested.size() == before + 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return controller->backtest() != nullptr; }));
    test::SignedInClient::idle(100ms);
    EXPECT_EQ(backtested.size(), before + 1) << "three changes, one backtest";
    EXPECT_EQ(backtested.back(), controller->text());
    EXPECT_TRUE(controller->text().contains(u"input lookback = 22 (5..50)"));
}

TEST_F(ControllerOverHttp, TheDraftFollowsSavedTextsOnlyWhileUnchanged) {
    versions = {version(1, kBase)};
    controller->edit(QStringLiteral("typed before the first refresh"));
    runTask(controller->refresh());
    EXPECT_EQ(controller->text(), "typed before the first refresh");
    EXPECT_EQ(controller->adoptedText(), kBase);
    EXPECT_TRUE(controller->dirty());

    auto empty = makeController();
    runTask(empty->refresh());
    EXPECT_EQ(empty->text(), kBase) << "an empty draft takes the saved text";
    EXPECT_FALSE(empty->dirty());

    // Saved elsewhere (the assistant): the unchanged draft follows, a changed one stays.
    const QString elsewhere = kBase + QStringLiteral("keep 5\n");
    versions.insert(versions.begin(), version(2, elsewhere));
    status.version = 2;
    runTask(empty->refresh());
    EXPECT_EQ(empty->text(), elsewhere);
    runTask(controller->refresh());
    EXPECT_EQ(controller->text(), "typed before the first refresh");
    EXPECT_EQ(controller->adoptedText(), elsewhere);
}

TEST_F(ControllerOverHttp, QueriesOfTheStatusAndToday) {
    EXPECT_FALSE(controller->closed()) << "nothing known yet";
    EXPECT_FALSE(controller->hasBot());
    EXPECT_EQ(controller->current(), nullptr);

    versions = {version(2, kBase), version(1, kBase)};
    status = {.state = "paused", .version = 2, .tradingVersion = 1, .available = false};
    runTask(controller->refresh());
    EXPECT_TRUE(controller->closed());
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(controller->pendingVersion(), std::nullopt) << "none while paused";
    EXPECT_EQ(controller->tab.value(), BotTab::today) << "no backtests while closed";
    EXPECT_FALSE(controller->templates().has_value());

    status = {.state = "running",
              .version = 2,
              .startedAtMs = 5,
              .nextRebalanceMs = 1'700'000'360'000,
              .tradingVersion = 1,
              .available = true};
    report.events = {{.atMs = 10, .version = 1, .kind = "rebalance", .detail = "{\"n\":1}"},
                     {.atMs = 30, .version = 1, .kind = "rebalance", .detail = "{\"n\":2}"},
                     {.atMs = 40, .version = 1, .kind = "entry", .detail = "{}"},
                     {.atMs = 30, .version = 1, .kind = "rebalance", .detail = "{\"n\":3}"}};
    runTask(controller->refresh());
    EXPECT_EQ(controller->pendingVersion(), 2);
    EXPECT_EQ(controller->current()->version, 2);
    EXPECT_EQ(controller->nextRebalance(), 1'700'000'360'000);
    ASSERT_TRUE(controller->lastRebalance().has_value());
    EXPECT_EQ(controller->lastRebalance()->detail, "{\"n\":3}") << "the later of equal times";

    // Without the server's time, the schedule of the current text gives it.
    status.nextRebalanceMs.reset();
    runTask(controller->refresh());
    EXPECT_EQ(controller->nextRebalance(), (clock.nowMilliseconds() / 3'600'000 + 1) * 3'600'000);
}

TEST_F(ControllerOverHttp, DraftModesAndTheLocalCheck) {
    controller->compose();
    EXPECT_TRUE(controller->composing());
    EXPECT_FALSE(controller->check().has_value()) << "a blank draft has no check";

    controller->tab.set(BotTab::trades);
    api::StrategyTemplateWire withBacktest = templates[0];
    withBacktest.backtest = api::BacktestReportWire{.startEquity = 5};
    controller->useTemplate(withBacktest);
    EXPECT_EQ(controller->text(), kBase);
    EXPECT_EQ(controller->backtestText(), kBase);
    ASSERT_NE(controller->backtest(), nullptr);
    EXPECT_EQ(controller->backtest()->startEquity, 5);
    EXPECT_EQ(controller->tab.value(), BotTab::backtest);
    const auto rules = controller->rules();
    EXPECT_FALSE(rules.empty());
    controller->useTemplate(templates[0]);
    EXPECT_FALSE(controller->backtestText().has_value()) << "a template without a backtest";
    EXPECT_FALSE(controller->lastBacktest().has_value());

    // Until the contracts are loaded a named contract fails the check; the rules stay.
    controller->edit(
        QString(kBase).replace(QStringLiteral("universe all"), QStringLiteral("universe CLD")));
    ASSERT_TRUE(controller->check().has_value());
    EXPECT_FALSE(controller->check()->errors.empty());
    EXPECT_EQ(controller->rules(), rules);
    runTask(controller->loadContracts());
    EXPECT_TRUE(controller->check()->errors.empty()) << "loading the contracts checks again";
    EXPECT_NE(controller->rules(), rules);
    controller->edit(QStringLiteral("  \n"));
    EXPECT_FALSE(controller->check().has_value());
    EXPECT_TRUE(controller->rules().empty()) << "a blank draft clears the rules";

    controller->discardComposing();
    EXPECT_FALSE(controller->composing());
    controller->compose();
    status.state = "paused";
    runTask(controller->refresh());
    controller->discardComposing();
    EXPECT_TRUE(controller->composing()) << "not with a bot";
}

}  // namespace strategy_controller_http_test
}  // namespace pm::app::strategy
