// The chat session's turns against the local model server and the local floor server: the tool
// loop, proposals, usage, save and discard, stop, the gateway's faults, and a chat forgotten
// while its turn runs. A scripted gateway on loopback stands in where the model server's
// responder cannot be made to do a thing (always call a tool, refuse answer-now, send HTML).

#include "app/strategy/assistant/chat_session.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/strategy/assistant/proposal_text.h"
#include "app/strategy/backtest_text.h"
#include "app/strategy/editor/strategy_diff.h"
#include "chat_fixture.h"
#include "core/number_text.h"
#include "model_server/change_source.h"
#include "model_server/strategy_lines.h"
#include "support/http_test_server.h"

#include <QTcpServer>

namespace pm::app::strategy {
namespace chat_session_test {

using core::Json;
using test::processEventsUntil;
using test::runTask;
using namespace std::chrono_literals;

const QString kDraftRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");
const QString kStrategy = QStringLiteral(
    "strategy \"Scripted\"\nuniverse all\nscore close - close[1]\npick top 3\nrebalance hourly");

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// --- A scripted gateway: every completion answered by `answer` from its request body.

QByteArray event(const Json& chunk) {
    return "data: " + QByteArray::fromStdString(core::writeJson(chunk)) + "\n\n";
}

QByteArray textStream(const QString& text) {
    Json delta = Json::object();
    delta["content"] = text.toStdString();
    Json choice = Json::object();
    choice["delta"] = delta;
    return ": scripted\n\n" + event(Json{{"choices", Json::array({choice})}}) +
           event(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})")) +
           event(Json::parse(
               R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":2,"cost":0.001}})")) +
           "data: [DONE]\n\n";
}

// Tool calls by name, each with its arguments ("{}" when none are given).
QByteArray toolStream(const QStringList& names, const std::vector<Json>& arguments = {}) {
    Json calls = Json::array();
    for (int i = 0; i < names.size(); ++i) {
        const std::string args = std::size_t(i) < arguments.size()
                                     ? core::writeJson(arguments[std::size_t(i)])
                                     : std::string("{}");
        calls.push_back(
            Json{{"index", i},
                 {"id", QStringLiteral("call_s%1").arg(i).toStdString()},
                 {"type", "function"},
                 {"function", {{"name", names[i].toStdString()}, {"arguments", args}}}});
    }
    Json choice = Json::object();
    choice["delta"] = Json{{"tool_calls", calls}};
    return event(Json{{"choices", Json::array({choice})}}) +
           event(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})")) +
           event(
               Json::parse(R"({"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":1}})")) +
           "data: [DONE]\n\n";
}

test::HttpReply streamReply(QByteArray body) {
    test::HttpReply reply = test::HttpReply::ok(std::move(body));
    reply.headers = {{"Content-Type", "text/event-stream"}};
    return reply;
}

class ScriptedGateway : public test::ChatOnTheFloor {
  protected:
    using Answer = std::function<test::HttpReply(const Json& body)>;

    void script(Answer answer) {
        gateway.route("/api/v1/chat/completions", [answer](const test::HttpRequest& request) {
            return answer(core::parseJson(request.body));
        });
        scriptedRouter = makeRouter(gateway.url("/api/v1/"));
        session = makeSession(*scriptedRouter);
    }
    std::vector<Json> bodies() const {
        std::vector<Json> out;
        for (const auto& request : gateway.requestsTo("/api/v1/chat/completions")) {
            out.push_back(core::parseJson(request.body));
        }
        return out;
    }

    test::HttpTestServer gateway;
    std::unique_ptr<OpenRouter> scriptedRouter;
};

// --- The model server's turns

class ChatTurns : public test::ChatOnTheFloor {};

TEST_F(ChatTurns, ADraftRequestRunsTheToolsAndEndsInAProposalWithTheTurnsBacktest) {
    int notified = 0;
    const auto listening = session->addListener([&] { ++notified; });
    send(kDraftRequest);
    ASSERT_FALSE(session->error()) << session->error()->toStdString();
    EXPECT_FALSE(session->running());
    EXPECT_GT(notified, 0);

    const auto tools = entriesOf<StrategyToolEntry>();
    ASSERT_GE(tools.size(), 3u);
    EXPECT_EQ(tools[0]->result.tool, StrategyTool::listContracts);
    EXPECT_EQ(tools[1]->result.tool, StrategyTool::checkStrategy);
    EXPECT_TRUE(tools[1]->result.ok);
    const auto backtested = std::find_if(tools.begin(), tools.end(), [](const auto& t) {
        return t->result.tool == StrategyTool::backtest && t->result.backtest && !t->result.swept;
    });
    ASSERT_NE(backtested, tools.end());

    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    const auto& proposal = proposals.front();
    EXPECT_EQ(proposal->state, StrategyProposalState::open);
    EXPECT_FALSE(proposal->backtesting) << "no second backtest: the turn's report is shown";
    ASSERT_TRUE(proposal->backtest);
    EXPECT_EQ(canonicalStrategy(proposal->text), canonicalStrategy(*(*backtested)->result.text));
    EXPECT_EQ(proposal->base, controller->text());
    EXPECT_FALSE(proposal->note.isEmpty());
    EXPECT_LE(proposal->note.size(), 200);

    // The history in its forms, the system prompt never among them.
    const Json& history = session->history();
    ASSERT_GE(history.size(), 6u);
    EXPECT_EQ(keysOf(history[0]), (std::vector<std::string>{"role", "content"}));
    EXPECT_EQ(history[0]["role"], "user");
    EXPECT_EQ(history[0]["content"], kDraftRequest.toStdString());
    EXPECT_EQ(keysOf(history[1]), (std::vector<std::string>{"role", "content", "tool_calls"}));
    EXPECT_EQ(keysOf(history[1]["tool_calls"][0]),
              (std::vector<std::string>{"id", "type", "function"}));
    EXPECT_EQ(keysOf(history[1]["tool_calls"][0]["function"]),
              (std::vector<std::string>{"name", "arguments"}));
    EXPECT_EQ(keysOf(history[2]), (std::vector<std::string>{"role", "tool_call_id", "content"}));
    EXPECT_EQ(history[2]["tool_call_id"], history[1]["tool_calls"][0]["id"]);
    EXPECT_EQ(history.back()["role"], "assistant");
    EXPECT_EQ(keysOf(history.back()), (std::vector<std::string>{"role", "content"}));
    for (const Json& message : history) {
        EXPECT_NE(message["role"], "system");
    }

    // Usage on the turn's last reply; the spend is read again after.
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(int(replies.back()->rounds.size()), models.completionsServed());
    EXPECT_EQ(session->rounds().size(), replies.back()->rounds.size());
    EXPECT_EQ(session->total(), OpenRouterUsage::sum(session->rounds()));
    EXPECT_GT(session->total().promptTokens, 0);
    EXPECT_TRUE(processEventsUntil([&] { return router->spend().has_value(); }));
}

// What the local model server's reply says of the turn's backtests is what its tool results
// said, and what the proposal card beside it shows: the reply's figures are read back from its
// text and compared with the tool results the session gave the model.
TEST_F(ChatTurns, TheReplyQuotesItsBacktestsAsTheCardShowsThemAndDraftsWhatWasAsked) {
    send("Trade the 2 contracts with the lowest RSI, rebalanced every 4 hours.");
    ASSERT_FALSE(session->error()) << session->error()->toStdString();

    // The backtests as the model read them, and the drafts it checked.
    struct Run {
        QString held, earlier, trades, heldTrades, fees;
    };
    std::vector<Run> runs;
    QStringList checked;
    const auto fixed = [](double v) { return core::doubleToFixedQString(v, 2); };
    for (const Json& message : session->history()) {
        if (message["role"] == "assistant" && message.contains("tool_calls")) {
            for (const Json& call : message["tool_calls"]) {
                if (call["function"]["name"] == "check_strategy") {
                    const Json arguments =
                        Json::parse(call["function"]["arguments"].get<std::string>());
                    checked << QString::fromStdString(arguments["text"].get<std::string>());
                }
            }
        }
        if (message["role"] != "tool") {
            continue;
        }
        const Json result = Json::parse(message["content"].get<std::string>(), nullptr, false);
        if (!result.is_object() || !result.contains("heldBack")) {
            continue;
        }
        const Json& earlier = result["earlier"];
        const Json& held = result["heldBack"];
        runs.push_back(
            {.held = fixed(held["returnPercent"].get<double>()),
             .earlier = fixed(earlier["returnPercent"].get<double>()),
             .trades = QString::number(earlier["trades"].get<int>() + held["trades"].get<int>()),
             .heldTrades = QString::number(held["trades"].get<int>()),
             .fees = fixed(earlier["fees"].get<double>() + held["fees"].get<double>())});
    }
    ASSERT_FALSE(runs.empty());
    ASSERT_FALSE(checked.isEmpty());
    for (const QString& text : checked) {
        EXPECT_TRUE(text.contains("ta.rsi(close, length)")) << text.toStdString();
        EXPECT_TRUE(text.contains("pick top 2")) << text.toStdString();
        EXPECT_TRUE(text.contains("rebalance every 4h")) << text.toStdString();
    }

    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    const QString reply = replies.back()->text;
    static const QRegularExpression proposed(QStringLiteral(
        R"(made (-?\d+\.\d\d)% over the held-back \d+ days against -?\d+\.\d\d% for holding the )"
        R"(universe, and (-?\d+\.\d\d)% over the earlier history, with (\d+) trades and )"
        R"((\d+\.\d\d) ZLD in fees in all \((\d+) in the held-back days\))"));
    static const QRegularExpression listed(
        QStringLiteral(R"(held back (-?\d+\.\d\d)%, earlier (-?\d+\.\d\d)%, (\d+) trades in all)"));
    int quoted = 0;
    const auto expectARun = [&](const Run& said) {
        ++quoted;
        const bool found = std::any_of(runs.begin(), runs.end(), [&](const Run& run) {
            return run.held == said.held && run.earlier == said.earlier &&
                   run.trades == said.trades &&
                   (said.fees.isEmpty() ||
                    (run.fees == said.fees && run.heldTrades == said.heldTrades));
        });
        EXPECT_TRUE(found) << "figures of no backtest of the turn in: " << reply.toStdString();
    };
    std::optional<Run> sentence;
    if (const auto m = proposed.match(reply); m.hasMatch()) {
        sentence = Run{.held = m.captured(1),
                       .earlier = m.captured(2),
                       .trades = m.captured(3),
                       .heldTrades = m.captured(5),
                       .fees = m.captured(4)};
        expectARun(*sentence);
    }
    for (auto it = listed.globalMatch(reply); it.hasNext();) {
        const auto m = it.next();
        expectARun({.held = m.captured(1), .earlier = m.captured(2), .trades = m.captured(3)});
    }
    EXPECT_GT(quoted, 0) << reply.toStdString();

    // The proposal's card shows the figures the sentence quotes.
    const auto proposals = entriesOf<StrategyProposal>();
    if (!proposals.empty()) {
        ASSERT_TRUE(sentence) << reply.toStdString();
        ASSERT_TRUE(proposals.back()->backtest);
        EXPECT_TRUE(proposals.back()->text.contains("pick top 2"));
        const app::i18n::Fmt& fmt = app::i18n::Fmt::current();
        const auto rows = figureRows(app::i18n::t(), fmt, *proposals.back()->backtest);
        EXPECT_EQ(rows[2].value, fmt.number(sentence->trades.toDouble(), 0));
        EXPECT_EQ(rows[3].value, fmt.zld(sentence->fees.toDouble(), {.decimals = 0}));
        EXPECT_EQ(fixed(proposals.back()->backtest->heldBack.returnPercent), sentence->held);
    }
}

// --- Change requests: the line a trader names, and the reply against the card's diff

// A strategy with a line of every kind a trader names, two skip rules among them, a comment and
// blank lines.
const QString kEveryRule = QStringLiteral(
    "strategy \"Every rule\"\ncap 20000\nuniverse crypto, indices\n\n"
    "input lookback = 24 (2..720)\n\n"
    "skip if close < ta.sma(close, 20) on 1d\nskip if ta.rsi(close, 14) > 80\n"
    "score ta.roc(close, lookback) on 1h\npick top 3\nweight equal\nrebalance every 4h\n"
    "keep while rank <= 5\n\n"
    "exit if ta.rsi(close, 14) > 70 on 1h # take the pop\nexit after 10 days\n"
    "stop 2 * ta.atr(14) on 1d\ntarget 4 * ta.atr(14) on 1d\ntrail after 2 atr by 1 atr\n"
    "after exit wait 2 rebalances\nkill at drawdown 15%\n");
// The trader's own strategy with a comment and blank lines.
const QString kSlowMomentum = QStringLiteral(
    "strategy \"Slow momentum\"\nuniverse all\n\ninput lookback = 336 (72..720)\n\n"
    "score ta.roc(close, lookback)\npick top 2\nweight equal\nrebalance every 4h\n"
    "keep while rank <= 5\n\nstop 3 * ta.atr(14) on 1d # room to breathe\n"
    "target 6 * ta.atr(14) on 1d\nkill at drawdown 15%\n");
// The three starters as a new trader first asked about them.
const QString kDailyTrend = QStringLiteral(
    "strategy \"Daily trend\"\nuniverse all\nskip if close < ta.sma(close, 20) on 1d\n"
    "score ta.roc(close, 5) on 1d\npick top 4\nrebalance daily at 00:05 UTC\n"
    "exit after 10 days\n");
const QString kRsiRebound = QStringLiteral(
    "strategy \"RSI rebound\"\nuniverse all\nscore ta.rsi(close, 14) ascending on 1h\n"
    "pick top 5\nrebalance every 4h\nexit if ta.rsi(close, 14) > 70 on 1h\n"
    "stop 2 * ta.atr(14) on 1h\nkill at drawdown 10%\n");
const QString kHourlyMomentum = QStringLiteral(
    "strategy \"Hourly momentum\"\nuniverse all\nscore close - close[1] on 1h\npick top 3\n"
    "rebalance hourly\nexit if close < ta.sma(close, 20) on 1h\nstop 2 * ta.atr(14) on 1h\n");

struct ChangeCase {
    QString text;  // the editor's strategy
    QString ask;
    // The one line each way of the card's diff (removed empty: a line added; added empty: one
    // removed), and how the reply names that change. Both lines empty: no proposal, and `named`
    // is what the reply says it could not map.
    QString removed, added;
    QString named;
};

std::pair<QStringList, QStringList> diffOf(const StrategyProposal& proposal) {
    QStringList removed, added;
    for (const StrategyDiffLine& line : diffStrategy(proposal.base, proposal.text)) {
        if (line.kind == StrategyDiffKind::removed)
            removed << line.text;
        if (line.kind == StrategyDiffKind::added)
            added << line.text;
    }
    return {removed, added};
}

class ChangeRequests : public ChatTurns {
  protected:
    // Each ask in a chat of its own on its strategy in the editor: the card's diff against the
    // editor's text holds exactly the line named, and the reply names that change and no other;
    // an ask it cannot map proposes nothing and says what it could not map and what it can
    // change.
    void expectEach(const std::vector<ChangeCase>& cases) {
        for (const ChangeCase& c : cases) {
            SCOPED_TRACE(c.ask.toStdString());
            session->clear();
            controller->edit(c.text);
            send(c.ask);
            ASSERT_FALSE(session->error()) << session->error()->toStdString();
            const auto proposals = entriesOf<StrategyProposal>();
            const auto replies = entriesOf<StrategyAssistantEntry>();
            ASSERT_FALSE(replies.empty());
            const QString reply = replies.back()->text;
            if (c.removed.isEmpty() && c.added.isEmpty()) {
                EXPECT_TRUE(proposals.empty()) << proposals.front()->text.toStdString();
                EXPECT_TRUE(reply.startsWith("I could not tell which line")) << reply.toStdString();
                EXPECT_TRUE(reply.contains(c.named)) << reply.toStdString();
                EXPECT_TRUE(reply.contains("I can change any of its lines: "))
                    << reply.toStdString();
                EXPECT_FALSE(reply.contains("Changed:"));
                continue;
            }
            ASSERT_EQ(proposals.size(), 1u) << reply.toStdString();
            EXPECT_EQ(proposals.front()->base, c.text);
            const auto [removed, added] = diffOf(*proposals.front());
            EXPECT_EQ(removed, c.removed.isEmpty() ? QStringList{} : QStringList{c.removed});
            EXPECT_EQ(added, c.added.isEmpty() ? QStringList{} : QStringList{c.added});
            EXPECT_TRUE(reply.startsWith(
                QStringLiteral("Changed in your %1 in the editor: %2. Every other line is as it "
                               "was. ")
                    .arg(*models::nameOf(c.text), c.named)))
                << reply.toStdString();
            ASSERT_TRUE(proposals.front()->backtest) << "the change was backtested";
        }
    }
};

TEST_F(ChangeRequests, TheSkipScoreExitAndInputLinesByTheirKindStudyOrNumber) {
    const QString skipSma = QStringLiteral("skip if close < ta.sma(close, 20) on 1d");
    const QString skipRsi = QStringLiteral("skip if ta.rsi(close, 14) > 80");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString pop = QStringLiteral(" # take the pop");
    const QString score = QStringLiteral("score ta.roc(close, lookback) on 1h");
    const QString input = QStringLiteral("input lookback = 24 (2..720)");
    const auto to = [](const QString& was, const QString& is) { return was + " → " + is; };
    expectEach({
        {kEveryRule,
         "Change the SMA length in the skip rule from 20 to 50. Keep everything "
         "else the same.",
         skipSma, "skip if close < ta.sma(close, 50) on 1d",
         to(skipSma, "skip if close < ta.sma(close, 50) on 1d")},
        {kEveryRule, "Skip when the RSI is above 85 instead of 80", skipRsi,
         "skip if ta.rsi(close, 14) > 85", to(skipRsi, "skip if ta.rsi(close, 14) > 85")},
        {kEveryRule, "Use a 30-day SMA in the skip rule", skipSma,
         "skip if close < ta.sma(close, 30) on 1d",
         to(skipSma, "skip if close < ta.sma(close, 30) on 1d")},
        {kEveryRule, "Remove the RSI skip rule", skipRsi, {}, "removed " + skipRsi},
        {kEveryRule, "Exit when the RSI is above 75 instead of 70", exitRsi + pop,
         "exit if ta.rsi(close, 14) > 75 on 1h" + pop,
         to(exitRsi, "exit if ta.rsi(close, 14) > 75 on 1h")},
        {kEveryRule, "Set the RSI length in the exit rule to 10", exitRsi + pop,
         "exit if ta.rsi(close, 10) > 70 on 1h" + pop,
         to(exitRsi, "exit if ta.rsi(close, 10) > 70 on 1h")},
        {kEveryRule, "Change the exit from 10 days to 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kEveryRule, "Change the exit after to 36 hours", "exit after 10 days",
         "exit after 36 hours", "exit after 10 days → 36 hours"},
        {kEveryRule, "Change the lookback from 24 to 48", input, "input lookback = 48 (2..720)",
         "input lookback 24 (2..720) → 48 (2..720)"},
        {kEveryRule, "Change the ROC lookback in the score to 72", input,
         "input lookback = 72 (2..720)", "input lookback 24 (2..720) → 72 (2..720)"},
        {kEveryRule, "Rank by the lowest score instead", score,
         "score ta.roc(close, lookback) ascending on 1h",
         to(score, "score ta.roc(close, lookback) ascending on 1h")},
        {kEveryRule, "Score by RSI instead", score, "score ta.rsi(close, 14) on 1h",
         to(score, "score ta.rsi(close, 14) on 1h")},
        // What it cannot map: nothing proposed, and the reply says why.
        {kEveryRule,
         "Change the SMA length in the score to 50",
         {},
         {},
         "`score ta.roc(close, lookback) on 1h` uses no SMA"},
        {kEveryRule,
         "Change the 30 in the skip rule to 40",
         {},
         {},
         "its 2 lines of the skip rule, `skip if close < ta.sma(close, 20) on 1d` and `skip if "
         "ta.rsi(close, 14) > 80`, have no 30"},
        {kEveryRule,
         "Change the RSI length to 10",
         {},
         {},
         "RSI stands in 2 lines, `skip if ta.rsi(close, 14) > 80` and `exit if ta.rsi(close, 14) > "
         "70 on 1h`: say which"},
        {kEveryRule, "Change the EMA length to 10", {}, {}, "no line uses EMA"},
        {kEveryRule, "Change the exit", {}, {}, "it has an exit rule and an exit after; say which"},
        {kSlowMomentum, "Change it so that it wins more", {}, {}, "changes, so I changed nothing"},
    });
}

TEST_F(ChangeRequests, TheRankingSizingScheduleAndProtectionLinesKeepWhatTheyDoNotSpeakOf) {
    const QString stop = QStringLiteral("stop 2 * ta.atr(14) on 1d");
    const QString trail = QStringLiteral("trail after 2 atr by 1 atr");
    expectEach({
        {kEveryRule, "Change pick top 3 to pick top 2. Nothing else.", "pick top 3", "pick top 2",
         "pick top 3 → top 2"},
        {kEveryRule, "Use 4 picks", "pick top 3", "pick top 4", "pick top 3 → top 4"},
        {kSlowMomentum, "Make it hold 3 instead of 2", "pick top 2", "pick top 3",
         "pick top 2 → top 3"},
        {kEveryRule, "Rebalance daily instead of every 4 hours", "rebalance every 4h",
         "rebalance daily at 00:00 UTC", "rebalance every 4h → daily at 00:00 UTC"},
        {kEveryRule, "Change the schedule to every 8 hours", "rebalance every 4h",
         "rebalance every 8h", "rebalance every 4h → every 8h"},
        {kEveryRule, "Risk at most 1% per position instead of equal weights", "weight equal",
         "size risk 1% per position", "weight equal → size risk 1% per position"},
        {kEveryRule, "Switch the universe to crypto", "universe crypto, indices", "universe crypto",
         "universe crypto, indices → crypto"},
        {kEveryRule, "Change the stop to 3 ATR", stop, "stop 3 * ta.atr(14) on 1d",
         "stop 2 × ATR → 3 × ATR"},
        {kEveryRule, "Set the ATR length of the stop to 20", stop, "stop 2 * ta.atr(20) on 1d",
         "stop 2 * ta.atr(14) on 1d → 2 * ta.atr(20) on 1d"},
        {kEveryRule, "Use a 5% stop", stop, "stop 0.05 * close on 1d",
         "stop 2 * ta.atr(14) on 1d → 0.05 * close on 1d"},
        {kSlowMomentum, "Keep everything else, but change the stop to 2 ATR instead of 3",
         "stop 3 * ta.atr(14) on 1d # room to breathe",
         "stop 2 * ta.atr(14) on 1d # room to breathe", "stop 3 × ATR → 2 × ATR"},
        {kEveryRule, "Change the target from 4 ATR to 6 ATR", "target 4 * ta.atr(14) on 1d",
         "target 6 * ta.atr(14) on 1d", "target 4 × ATR → 6 × ATR"},
        {kEveryRule, "Trail by 0.5 ATR instead", trail, "trail after 2 atr by 0.5 atr",
         "trail after 2 atr by 1 atr → after 2 atr by 0.5 atr"},
        {kEveryRule, "Change the 2 in the trail to 3", trail, "trail after 3 atr by 1 atr",
         "trail after 2 atr by 1 atr → after 3 atr by 1 atr"},
        {kEveryRule, "Remove the trail", trail, {}, "removed " + trail},
        {kEveryRule, "Lower the kill switch to 10%", "kill at drawdown 15%", "kill at drawdown 10%",
         "kill at drawdown 15% → 10%"},
        {kEveryRule, "Change the cap to 5,000", "cap 20000", "cap 5000", "cap 20000 → 5000"},
        {kEveryRule, "Change the keep rule to rank 8", "keep while rank <= 5",
         "keep while rank <= 8", "keep while rank <= 5 → 8"},
        {kEveryRule, "Change the wait after an exit to 3 rebalances",
         "after exit wait 2 rebalances", "after exit wait 3 rebalances",
         "after exit wait 2 rebalances → 3 rebalances"},
        {kEveryRule, "Rename it to \"Fast lane\"", "strategy \"Every rule\"",
         "strategy \"Fast lane\"", "name \"Every rule\" → \"Fast lane\""},
    });
}

// The asks of a new trader on the three starters, on copies of those texts as they were when the
// trader asked, then a number of each line of each starter the floor serves now, named by its
// line's kind.
TEST_F(ChangeRequests, TheStartersLinesByWhatATraderCallsThem) {
    const QString skip = QStringLiteral("skip if close < ta.sma(close, 20) on 1d");
    const QString skipped = QStringLiteral("skip if close < ta.sma(close, 50) on 1d");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString rsiScore = QStringLiteral("score ta.rsi(close, 14) ascending on 1h");
    const QString exitSma = QStringLiteral("exit if close < ta.sma(close, 20) on 1h");
    std::vector<ChangeCase> cases{
        {kDailyTrend,
         "Change the SMA length in the skip rule from 20 to 50. Keep everything "
         "else the same.",
         skip, skipped, skip + " → " + skipped},
        {kDailyTrend, "Change pick top 4 to pick top 2. Nothing else.", "pick top 4", "pick top 2",
         "pick top 4 → top 2"},
        {kDailyTrend, "Change the exit from 10 days to 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kDailyTrend, "Change exit after 10 days to exit after 5 days.", "exit after 10 days",
         "exit after 5 days", "exit after 10 days → 5 days"},
        {kDailyTrend, "Change the 20 in the skip rule to 50.", skip, skipped,
         skip + " → " + skipped},
        {kDailyTrend, "Change the exit to 15 days", "exit after 10 days", "exit after 15 days",
         "exit after 10 days → 15 days"},
        {kDailyTrend, "Change the lookback from 5 to 10", "score ta.roc(close, 5) on 1d",
         "score ta.roc(close, 10) on 1d",
         "score ta.roc(close, 5) on 1d → score ta.roc(close, 10) on 1d"},
        {kRsiRebound, "Change RSI above 70 -> 75 in the exit rule", exitRsi,
         "exit if ta.rsi(close, 14) > 75 on 1h",
         exitRsi + " → exit if ta.rsi(close, 14) > 75 on 1h"},
        {kRsiRebound, "Use an RSI length of 10 in the score", rsiScore,
         "score ta.rsi(close, 10) ascending on 1h",
         rsiScore + " → score ta.rsi(close, 10) ascending on 1h"},
        {kRsiRebound, "Rank by CCI instead", rsiScore, "score ta.cci(close, 20) ascending on 1h",
         rsiScore + " → score ta.cci(close, 20) ascending on 1h"},
        {kHourlyMomentum, "Change the SMA in the exit rule to 50", exitSma,
         "exit if close < ta.sma(close, 50) on 1h",
         exitSma + " → exit if close < ta.sma(close, 50) on 1h"},
    };
    expectEach(cases);
}

// Each starter the floor serves now, whatever its lines: the first number of each line that
// holds it once, where no other line of that kind holds it, named by the line's kind.
TEST_F(ChangeRequests, ANumberOfEachLineOfTheFloorsStartersByItsLinesKind) {
    runTask(controller->loadTemplates(), 20s);
    ASSERT_TRUE(controller->templates());
    ASSERT_FALSE(controller->templates()->empty());
    const std::vector<std::pair<QString, QString>> kinds{{"skip if ", "skip rule"},
                                                         {"score ", "score"},
                                                         {"pick ", "pick"},
                                                         {"exit if ", "exit rule"},
                                                         {"exit after ", "exit after"},
                                                         {"stop ", "stop"},
                                                         {"target ", "target"},
                                                         {"kill at ", "kill switch"},
                                                         {"cap ", "cap"},
                                                         {"keep while ", "keep rule"},
                                                         {"trail ", "trail"}};
    const auto kindOf = [&](const QString& line) -> std::optional<std::pair<QString, QString>> {
        for (const auto& kind : kinds) {
            if (line.trimmed().startsWith(kind.first)) {
                return kind;
            }
        }
        return std::nullopt;
    };
    const auto holding = [](const QString& line, const QString& n) {
        return line.section(u'#', 0, 0)
            .count(QRegularExpression(QStringLiteral("(?<![\\w.\\[])%1(?![\\w.:])").arg(n)));
    };
    static const QRegularExpression number(
        QStringLiteral("(?<![\\w.])\\d+(?:\\.\\d+)?(?![\\w.:])"));
    std::vector<ChangeCase> cases;
    for (const api::StrategyTemplateWire& starter : *controller->templates()) {
        const QStringList lines = starter.text.split(u'\n');
        for (const QString& line : lines) {
            const auto kind = kindOf(line);
            const auto first = number.match(line.section(u'#', 0, 0));
            if (!kind || !first.hasMatch() || holding(line, first.captured(0)) != 1 ||
                std::count_if(lines.begin(), lines.end(), [&](const QString& other) {
                    return kindOf(other) == kind && holding(other, first.captured(0)) > 0;
                }) != 1) {
                continue;
            }
            const double was = first.captured(0).toDouble();
            const QString becomes = QString::number(was >= 10 ? was - 1 : was + 1, 'g', 12);
            QString changed = line;
            changed.replace(first.capturedStart(), first.capturedLength(), becomes);
            cases.push_back({starter.text,
                             QStringLiteral("Change the %1 in the %2 to %3")
                                 .arg(first.captured(0), kind->second, becomes),
                             line, changed,
                             models::describeChange(line.section(u'#', 0, 0).trimmed(),
                                                    changed.section(u'#', 0, 0).trimmed())});
        }
    }
    ASSERT_GE(cases.size(), 6u) << "a number in most lines of the starters";
    // The floor backtests 30 texts an hour for a trader.
    cases.resize(std::min<std::size_t>(cases.size(), 28));
    expectEach(cases);
}

// The floor's Hourly momentum as a trader has it now: a skip and an exit on one SMA, a keep rule.
const QString kHourlyMomentumNow = QStringLiteral(
    "strategy \"Hourly momentum\"\nuniverse agri, indices, ETH, GLD\n"
    "skip if close < ta.sma(close, 20) on 1h\nscore ta.roc(close, 6) on 1h\npick top 3\n"
    "rebalance hourly\nkeep while rank <= 5\nexit if close < ta.sma(close, 20) on 1h\n"
    "stop 2 * ta.atr(14) on 1h\n");

// The words traders write for one line, whatever the verb or its spelling: a value in words, a
// time without "at", one contract out, "on the daily", the keep rule's "top 4", the two lines
// "both" names; a line the text does not have; an ask about the unsaved proposal the editor's
// text could answer; and a new strategy only where asked for, which says whose place it takes.
TEST_F(ChangeRequests, TheWordsTradersWriteNameTheLineWhateverTheVerb) {
    const QString stop = QStringLiteral("stop 2 * ta.atr(14) on 1h");
    const QString stop3 = QStringLiteral("stop 3 * ta.atr(14) on 1h");
    const QString toThree = QStringLiteral("stop 2 × ATR → 3 × ATR");
    const QString skip = QStringLiteral("skip if close < ta.sma(close, 20) on 1h");
    const QString exitSma = QStringLiteral("exit if close < ta.sma(close, 20) on 1h");
    const QString exitRsi = QStringLiteral("exit if ta.rsi(close, 14) > 70 on 1h");
    const QString daily = QStringLiteral("rebalance daily at 00:05 UTC");
    expectEach({
        {kHourlyMomentumNow, "Bump the stop to 3 ATR.", stop, stop3, toThree},
        {kHourlyMomentumNow, "Move the stop to 3 ATR.", stop, stop3, toThree},
        {kHourlyMomentumNow, "Try a 3 ATR stop.", stop, stop3, toThree},
        {kHourlyMomentumNow, "Cut the pick count to 2.", "pick top 3", "pick top 2",
         "pick top 3 → top 2"},
        {kHourlyMomentumNow, "Set the stop to 2.5 ATR", stop, "stop 2.5 * ta.atr(14) on 1h",
         "stop 2 × ATR → 2.5 × ATR"},
        {kHourlyMomentumNow, "Go with a four ATR stop", stop, "stop 4 * ta.atr(14) on 1h",
         "stop 2 × ATR → 4 × ATR"},
        {kHourlyMomentumNow, "I'd like the stop at 3 ATR", stop, stop3, toThree},
        {kHourlyMomentumNow, "Could the stop be 3 ATR?", stop, stop3, toThree},
        {kHourlyMomentumNow, "Chnage the stop to 3 ATR.", stop, stop3, toThree},
        {kHourlyMomentumNow,
         "Kill at 15% drawdown.",
         {},
         "kill at drawdown 15%",
         "added kill at drawdown 15%"},
        {kHourlyMomentumNow, "Tighten the keep rule to the top 4.", "keep while rank <= 5",
         "keep while rank <= 4", "keep while rank <= 5 → 4"},
        {kHourlyMomentumNow, "Change the skip filter to the 50 SMA on the daily.", skip,
         "skip if close < ta.sma(close, 50) on 1d",
         skip + " → skip if close < ta.sma(close, 50) on 1d"},
        {kHourlyMomentumNow, "Drop ETH from the universe.", "universe agri, indices, ETH, GLD",
         "universe agri, indices, GLD", "universe agri, indices, ETH, GLD → agri, indices, GLD"},
        {kDailyTrend, "Change the rebalance to 00:10 UTC.", daily, "rebalance daily at 00:10 UTC",
         "rebalance daily at 00:05 UTC → daily at 00:10 UTC"},
        {kRsiRebound, "Exit when the RSI is over seventy five", exitRsi,
         "exit if ta.rsi(close, 14) > 75 on 1h",
         exitRsi + " → exit if ta.rsi(close, 14) > 75 on 1h"},
        {kDailyTrend, "Lower the cap from 20,000 to 10,000.", {}, {}, "nothing: it has no cap."},
    });

    // "Both": each line named, once, as the card's diff holds them.
    session->clear();
    controller->edit(kHourlyMomentumNow);
    send("Change the SMA length to 50 in both the skip and the exit rule.");
    auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    const auto [removed, added] = diffOf(*proposals.back());
    EXPECT_EQ(removed, (QStringList{skip, exitSma}));
    EXPECT_EQ(added, (QStringList{"skip if close < ta.sma(close, 50) on 1h",
                                  "exit if close < ta.sma(close, 50) on 1h"}));
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        QStringLiteral("Changed in your Hourly momentum in the editor: %1 → skip if close < "
                       "ta.sma(close, 50) on 1h; %2 → exit if close < ta.sma(close, 50) on 1h. "
                       "Every other line is as it was. ")
            .arg(skip, exitSma)))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();

    // A second ask is read against the unsaved proposal, and its reply says so.
    session->clear();
    controller->edit(kDailyTrend);
    send("Change the SMA length in the skip rule from 20 to 50.");
    send("Change the 20 in the skip rule to 30.");
    EXPECT_EQ(entriesOf<StrategyProposal>().size(), 1u);
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        "I could not tell which line of my unsaved proposal on the card (Daily trend) that "
        "changes, so I changed nothing: the skip rule `skip if close < ta.sma(close, 50) on 1d` "
        "has no 20. Your text in the editor has what you name: to change it there, discard my "
        "proposal and ask again. "))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();

    // Asked for, a new strategy says first that it replaces the trader's.
    session->clear();
    controller->edit(kHourlyMomentumNow);
    send("Write me a new basket strategy instead.");
    proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals.front()->base, kHourlyMomentumNow);
    const QString reply = entriesOf<StrategyAssistantEntry>().back()->text;
    EXPECT_TRUE(reply.startsWith(
        QStringLiteral("This new strategy, %1, replaces your Hourly momentum in the editor if "
                       "you save it. ")
            .arg(*models::nameOf(proposals.front()->text))))
        << reply.toStdString();
}

// A second ask while the first proposal is open changes that proposal; its card shows it
// against the editor's text, and the reply names both lines the card's diff holds.
TEST_F(ChangeRequests, AFollowUpNamesTheOpenProposalsChangeItKeeps) {
    controller->edit(kDailyTrend);
    send("Change the exit from 10 days to 5 days.");
    send("Change pick top 4 to pick top 2.");
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 2u);
    const auto [removed, added] = diffOf(*proposals.back());
    EXPECT_EQ(removed, (QStringList{"pick top 4", "exit after 10 days"}));
    EXPECT_EQ(added, (QStringList{"pick top 2", "exit after 5 days"}));
    EXPECT_TRUE(entriesOf<StrategyAssistantEntry>().back()->text.startsWith(
        "Changed in my unsaved proposal on the card (Daily trend): pick top 4 → top 2. My last "
        "proposal's changes to your text stay: exit after 10 days → 5 days. Every other line is "
        "as it was. "))
        << entriesOf<StrategyAssistantEntry>().back()->text.toStdString();
}

TEST_F(ChatTurns, BlankTextOrTextDuringATurnChangesNothing) {
    send("  \n\t");
    EXPECT_TRUE(session->entries().empty());
    EXPECT_EQ(models.completionsServed(), 0);
    auto running = session->send(kDraftRequest);
    auto during = session->send("and another");
    runTask(std::move(during));
    ASSERT_TRUE(session->running());
    runTask(std::move(running), 60s);
    EXPECT_EQ(entriesOf<StrategyUserEntry>().size(), 1u);
}

TEST_F(ChatTurns, SaveAndDiscardTellTheModelAtTheNextMessage) {
    send(kDraftRequest);
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    runTask(session->save(proposals.front()), 20s);
    EXPECT_EQ(proposals.front()->state, StrategyProposalState::saved);
    ASSERT_FALSE(controller->versions().empty());
    EXPECT_EQ(proposals.front()->savedVersion, controller->versions().front().version);
    EXPECT_EQ(canonicalStrategy(controller->text()), canonicalStrategy(proposals.front()->text));
    runTask(session->save(proposals.front()));
    EXPECT_EQ(controller->versions().size(), 1u) << "only an open proposal is saved";

    auto other = std::make_shared<StrategyProposal>();
    session->discard(other);
    EXPECT_EQ(other->state, StrategyProposalState::discarded);
    const QString saved = QStringLiteral("The trader saved your proposal as version %1.")
                              .arg(*proposals.front()->savedVersion);
    EXPECT_EQ(session->notes(), QStringList({saved, "The trader discarded your proposal."}));

    send("What did you try?");
    const Json& history = session->history();
    Json lastUser;
    for (const Json& message : history) {
        if (message["role"] == "user") {
            lastUser = message;
        }
    }
    EXPECT_EQ(lastUser["content"], ("[" + saved +
                                    "]\n[The trader discarded your proposal.]\n"
                                    "What did you try?")
                                       .toStdString());
    EXPECT_TRUE(session->notes().isEmpty());
    EXPECT_EQ(entriesOf<StrategyUserEntry>().back()->text, "What did you try?");
}

TEST_F(ChatTurns, ARefusedSaveLeavesTheCardOpenWithItsFailure) {
    auto proposal = std::make_shared<StrategyProposal>();
    proposal->text = "strategy \"Broken\"\nscore nope(\n";
    runTask(session->save(proposal), 20s);
    EXPECT_EQ(proposal->state, StrategyProposalState::open);
    ASSERT_TRUE(proposal->failure);
    EXPECT_TRUE(proposal->failure->startsWith("The strategy has errors"))
        << proposal->failure->toStdString();
    EXPECT_TRUE(session->notes().isEmpty());
}

TEST_F(ChatTurns, StopDuringAToolCallLetsItFinishAndTheNextTurnGoesThrough) {
    std::optional<core::ListenerList<>::Handle> stopping = controller->addListener([&] {
        if (session->running()) {
            session->stop();
        }
    });
    send(kDraftRequest);
    const auto tools = entriesOf<StrategyToolEntry>();
    ASSERT_EQ(tools.size(), 1u) << "the running call finished";
    EXPECT_TRUE(tools[0]->result.ok);
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back()->cutOff, "Stopped.");
    EXPECT_EQ(session->notes(), QStringList{"The trader stopped your last reply."});
    EXPECT_FALSE(session->error());

    stopping.reset();
    send(kDraftRequest);
    EXPECT_FALSE(session->error()) << "every call in the history has its answer: "
                                   << session->error().value_or("").toStdString();
    EXPECT_TRUE(session->notes().isEmpty());
}

// --- The gateway's faults

struct FaultCase {
    const char* name;
    std::function<void(models::CompletionFaults&)> arm;
    std::optional<QString> error;  // the session's error, else none
    bool stop = false;             // stopped by the trader once the stream stalls
};

class ChatFaults : public test::ChatOnTheFloor {
  protected:
    // The next completion gets the fault.
    void arm(const QString& query) {
        QNetworkRequest request(models.url().resolved(QUrl("control/fault?" + query)));
        request.setRawHeader("Plovermint-Secret", test::kRunSecret);
        QNetworkReply* reply = routerHttp.post(request, QByteArray());
        ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
    }
};

TEST_F(ChatFaults, RefusalsAndBrokenStreamsEndTheTurnWithTheirTexts) {
    const std::pair<const char*, QString> rows[] = {
        {"kind=status&status=401",
         "OpenRouter no longer accepts this device's key. Disconnect and connect again in "
         "Settings."},
        {"kind=status&status=402", i18n::t().strategyChat.creditsOut()},
        {"kind=status&status=500", "OpenRouter refused: "},
        {"kind=cut&after=1", "The connection to OpenRouter was lost; the reply stops here."},
        {"kind=bad-json&after=1", "OpenRouter refused: a damaged chunk: "},
        {"kind=error&after=1&code=503", "OpenRouter refused: "},
    };
    for (const auto& [fault, text] : rows) {
        session->clear();
        arm(fault);
        send(kDraftRequest);
        ASSERT_TRUE(session->error()) << fault;
        EXPECT_TRUE(session->error()->startsWith(text))
            << fault << ": " << session->error()->toStdString();
        EXPECT_FALSE(session->running());
        EXPECT_EQ(session->history().size(), 1u) << fault << ": a failed round adds no message";
    }
}

TEST_F(ChatFaults, AStreamWithoutDoneButWithAFinishReasonCompletes) {
    arm("kind=no-done");
    send(kDraftRequest);
    EXPECT_FALSE(session->error()) << session->error().value_or("").toStdString();
    EXPECT_FALSE(entriesOf<StrategyProposal>().empty());
}

TEST_F(ChatFaults, AStallEndedByStopLeavesAStoppedReply) {
    arm("kind=stall&after=1");
    auto turn = session->send(kDraftRequest);
    ASSERT_TRUE(processEventsUntil([&] { return models.completionsServed() == 1; }));
    processEventsUntil([] { return false; }, 100ms);
    ASSERT_TRUE(session->running());
    session->stop();
    runTask(std::move(turn));
    EXPECT_FALSE(session->running());
    EXPECT_FALSE(session->error());
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->text, "");
    EXPECT_EQ(replies[0]->cutOff, "Stopped.");
    EXPECT_EQ(session->notes(), QStringList{"The trader stopped your last reply."});
}

TEST_F(ChatFaults, AChatForgottenWhileItsTurnStallsGetsNothingMore) {
    arm("kind=stall&after=1");
    auto turn = session->send(kDraftRequest);
    ASSERT_TRUE(processEventsUntil([&] { return models.completionsServed() == 1; }));
    processEventsUntil([] { return false; }, 100ms);
    session->forget();  // what the sign-out does
    EXPECT_FALSE(session->running());
    runTask(std::move(turn));
    processEventsUntil([] { return false; }, 200ms);
    EXPECT_TRUE(session->entries().empty());
    EXPECT_TRUE(session->history().empty());
    EXPECT_TRUE(session->notes().isEmpty()) << "no stop note for the next trader";
    EXPECT_FALSE(session->error());

    send(kDraftRequest);
    EXPECT_FALSE(session->error());
    EXPECT_EQ(session->history()[0]["content"], kDraftRequest.toStdString());
    EXPECT_EQ(entriesOf<StrategyUserEntry>().size(), 1u);
}

TEST_F(ChatFaults, AnUnreachableGatewaySetsTheError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl api(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(closed.serverPort()));
    closed.close();
    auto unreachable = makeRouter(api);
    session = makeSession(*unreachable);
    send(kDraftRequest);
    EXPECT_EQ(session->error(),
              "OpenRouter could not be reached. Check your connection and try again.");
}

// --- The scripted gateway

TEST_F(ScriptedGateway, AModelThatAlwaysCallsAToolGetsTenRoundsThenAnswerNow) {
    script([](const Json&) { return streamReply(toolStream({"list_contracts"})); });
    send(kDraftRequest);
    const std::vector<Json> sent = bodies();
    ASSERT_EQ(sent.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(keysOf(sent[i]),
                  (std::vector<std::string>{"model", "messages", "tools", "stream"}));
        EXPECT_EQ(sent[i]["messages"][0]["role"], "system");
        EXPECT_TRUE(QString::fromStdString(sent[i]["messages"][0]["content"].get<std::string>())
                        .startsWith("You help a trader"));
    }
    const Json& last = sent.back();
    EXPECT_EQ(keysOf(last),
              (std::vector<std::string>{"model", "messages", "tools", "tool_choice", "stream"}));
    EXPECT_EQ(last["model"], "anthropic/claude-sonnet-4.5");
    EXPECT_EQ(last["tool_choice"], "none");
    EXPECT_EQ(last["stream"], true);
    EXPECT_EQ(
        last["messages"].back(),
        Json({{"role", "system"}, {"content", StrategyChatSession::kAnswerNow.toStdString()}}));
    EXPECT_EQ(last["messages"].size(), 1 + session->history().size() + 1);
    EXPECT_EQ(entriesOf<StrategyToolEntry>().size(), 10u);
    EXPECT_EQ(session->error(),
              "The AI took too many steps without answering. Please ask again, more simply.");
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_EQ(replies.size(), 1u) << "an empty reply carries the usage";
    EXPECT_EQ(replies[0]->text, "");
    EXPECT_EQ(replies[0]->rounds.size(), 11u);
}

TEST_F(ScriptedGateway, AnAnswerNowRefusedWith400IsSentOnceMoreWithoutTools) {
    script([](const Json& body) {
        if (body.contains("tool_choice")) {
            return test::HttpReply::withStatus(
                400, "Bad Request", R"({"error":{"code":400,"message":"no tool_choice"}})");
        }
        if (body.contains("tools")) {
            return streamReply(toolStream({"list_contracts"}));
        }
        return streamReply(textStream("I tried ten lists."));
    });
    send(kDraftRequest);
    const std::vector<Json> sent = bodies();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(keysOf(sent.back()), (std::vector<std::string>{"model", "messages", "stream"}));
    EXPECT_FALSE(session->error());
    EXPECT_EQ(entriesOf<StrategyAssistantEntry>().back()->text, "I tried ten lists.");
    EXPECT_EQ(session->history().back()["content"], "I tried ten lists.");
}

TEST_F(ScriptedGateway, AReplyOfOnlyABlockLeavesOnlyTheCardAndADraftMakesNone) {
    script(
        [](const Json&) { return streamReply(textStream("```strategy\n" + kStrategy + "\n```")); });
    send("Anything");
    for (const auto& reply : entriesOf<StrategyAssistantEntry>()) {
        EXPECT_TRUE(reply->text.isEmpty()) << "no prose bubble";
    }
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0]->text, kStrategy + "\n");
    EXPECT_TRUE(proposals[0]->backtesting || proposals[0]->backtest)
        << "not backtested in the turn: its own backtest starts";
    EXPECT_TRUE(processEventsUntil([&] { return !proposals[0]->backtesting; }, 20s));
    EXPECT_TRUE(proposals[0]->backtest || proposals[0]->failure);
    EXPECT_TRUE(proposals[0]->note.isEmpty());
    // Saved, the version carries no note on the floor: none, not an empty one.
    runTask(session->save(proposals[0]), 20s);
    ASSERT_EQ(proposals[0]->state, StrategyProposalState::saved);
    const auto versions = runTask(client.strategy.versions());
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions.front().version, *proposals[0]->savedVersion);
    EXPECT_FALSE(versions.front().note.has_value()) << versions.front().note->toStdString();

    controller->edit(kStrategy);
    send("Again");
    EXPECT_EQ(entriesOf<StrategyProposal>().size(), 1u) << "the draft itself is not proposed";
}

TEST_F(ScriptedGateway, GatewayRefusalsAndCutsInTheirPlaces) {
    struct Row {
        const char* name;
        test::HttpReply reply;
        std::optional<QString> error;
        std::optional<QString> cutOff;
        QString partial;
    };
    test::HttpReply html = test::HttpReply::withStatus(502, "Bad Gateway", "<html>down</html>");
    html.headers = {{"Content-Type", "text/html"}};
    const QByteArray cutAfterText = textStream("Half a reply");
    const Row rows[] = {
        {"500 JSON",
         test::HttpReply::withStatus(500, "Internal Server Error",
                                     R"({"error":{"code":500,"message":"model crashed"}})"),
         "OpenRouter refused: model crashed", std::nullopt, ""},
        {"502 HTML", html, "OpenRouter refused: HTTP 502", std::nullopt, ""},
        {"cut after text",
         test::HttpReply::cutShort(
             cutAfterText.left(cutAfterText.indexOf("data: {\"choices\":[{\"delta\":{},")), 100000),
         std::nullopt, "The connection to OpenRouter was lost; the reply stops here.",
         "Half a reply"},
        {"error chunk", streamReply(event(Json::parse(R"({"error":{"code":429}})"))),
         "OpenRouter refused: 429", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        script([reply = row.reply](const Json&) { return reply; });
        send(kDraftRequest);
        EXPECT_EQ(session->error(), row.error) << row.name;
        const auto replies = entriesOf<StrategyAssistantEntry>();
        if (row.cutOff) {
            ASSERT_EQ(replies.size(), 1u) << row.name;
            EXPECT_EQ(replies[0]->text, row.partial) << row.name;
            EXPECT_EQ(replies[0]->cutOff, row.cutOff) << row.name;
            EXPECT_FALSE(replies[0]->streaming) << row.name;
        } else {
            EXPECT_TRUE(replies.empty()) << row.name;
        }
    }
}

TEST_F(ScriptedGateway, StopDuringAToolCallAnswersTheRestWithPlaceholders) {
    script([](const Json&) {
        return streamReply(toolStream({"list_contracts", "check_strategy", "bot_report"}));
    });
    const auto stopping = controller->addListener([&] {
        if (session->running()) {
            session->stop();
        }
    });
    send(kDraftRequest);
    const auto tools = entriesOf<StrategyToolEntry>();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0]->result.tool, StrategyTool::listContracts);
    const Json& history = session->history();
    ASSERT_EQ(history.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(history[i]["role"], "tool");
        EXPECT_EQ(history[i]["tool_call_id"], history[1]["tool_calls"][i - 2]["id"]);
    }
    EXPECT_EQ(history[3]["content"], R"({"error": "The trader stopped the reply."})");
    EXPECT_EQ(history[4]["content"], R"({"error": "The trader stopped the reply."})");
    EXPECT_EQ(bodies().size(), 1u) << "nothing more was sent";
    EXPECT_EQ(entriesOf<StrategyAssistantEntry>().back()->cutOff, "Stopped.");
}

TEST_F(ScriptedGateway, ThreeDistinctBacktestedDraftsEndTheLoopAndAPlainRunBeatsASweep) {
    const auto draft = [](int lookback) {
        return QStringLiteral(
                   "strategy \"Draft\"\nuniverse all\ninput lookback = %1 (4..48)\n"
                   "score ta.roc(close, lookback)\npick top 3\nrebalance hourly\n")
            .arg(lookback);
    };
    script([&](const Json& body) {
        if (body.contains("tool_choice")) {
            return streamReply(
                textStream("The first did best.\n\n```strategy\n" + draft(8) + "```"));
        }
        int rounds = 0;
        for (const Json& message : body["messages"]) {
            rounds += message.contains("tool_calls") ? 1 : 0;
        }
        const Json swept = {{"text", draft(8).toStdString()}, {"sweep", {{"lookback", {8, 16}}}}};
        const Json plain = {{"text", draft(8 + 8 * rounds).toStdString()}};
        // The first round sweeps a draft, then runs it plainly; the others try one more each.
        return rounds == 0 ? streamReply(toolStream({"backtest", "backtest"}, {swept, plain}))
                           : streamReply(toolStream({"backtest"}, {plain}));
    });
    send(kDraftRequest);
    ASSERT_FALSE(session->error()) << session->error()->toStdString();
    const std::vector<Json> sent = bodies();
    ASSERT_EQ(sent.size(), 4u) << "three rounds, then the answer-now round";
    EXPECT_EQ(sent.back()["tool_choice"], "none");
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    ASSERT_TRUE(proposals[0]->backtest);
    EXPECT_TRUE(proposals[0]->backtest->sweep.empty()) << "the plain run's report";
    EXPECT_FALSE(proposals[0]->backtesting);
    EXPECT_EQ(proposals[0]->note, "The first did best.");
}

TEST_F(ChatTurns, ASessionEndsWithItsController) {
    auto owned = new StrategyChatSession(
        StrategyChatSession::Dependencies{
            .controller = *controller, .openRouter = *router, .clock = clock},
        controller.get());
    const QPointer<StrategyChatSession> watched(owned);
    EXPECT_TRUE(StrategyChatSession::live().contains(owned));
    session.reset();
    controller.reset();
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(StrategyChatSession::live().contains(owned));
}

}  // namespace chat_session_test
}  // namespace pm::app::strategy
