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
#include "chat_fixture.h"
#include "core/number_text.h"
#include "support/http_test_server.h"

#include <QTcpServer>

namespace pm::app::strategy {
namespace chat_session_test {

using core::Json;
using test::processEventsUntil;
using test::runTask;
using namespace std::chrono_literals;

// The tests compare this text word for word with the user message in the session's history, so a
// note put ahead of it by an earlier turn would show up as a difference.
const QString kDraftRequest =
    QStringLiteral("Write me a slow momentum bot on all contracts, rebalanced daily.");
// There is no newline at the end. The block test adds one before the closing fence and expects it
// in the proposal, then puts this bare text in the editor and expects the two to count as the same
// draft.
const QString kStrategy = QStringLiteral(
    "strategy \"Scripted\"\nuniverse all\nscore close - close[1]\npick top 3\nrebalance hourly");

// The keys come in the object's own order, so comparing the result with a list checks the order as
// well as the names. Expected lists such as role, tool_call_id, content are not alphabetical: they
// match only while the JSON type keeps insertion order.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// --- A scripted gateway: every completion answered by `answer` from its request body.

QByteArray event(const Json& chunk) {
    // One server-sent event: the blank line after the data line is what ends it, and without it
    // the next chunk would run into this one.
    return "data: " + QByteArray::fromStdString(core::writeJson(chunk)) + "\n\n";
}

// A whole reply in the order the chat reads it: the text in a single delta, a chunk with only a
// finish reason, a chunk with no choices that carries the usage, then the end mark. The test that
// cuts a stream short searches these bytes for the start of the finish chunk, so its key order and
// spacing matter.
QByteArray textStream(const QString& text) {
    Json delta = Json::object();
    delta["content"] = text.toStdString();
    Json choice = Json::object();
    choice["delta"] = delta;
    // A line that starts with a colon is a comment in an event stream; it carries no data, and the
    // reader has to pass over it.
    return ": scripted\n\n" + event(Json{{"choices", Json::array({choice})}}) +
           event(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})")) +
           event(Json::parse(
               R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":2,"cost":0.001}})")) +
           "data: [DONE]\n\n";
}

// Tool calls by name, each with its arguments ("{}" when none are given).
QByteArray toolStream(const QStringList& names, const std::vector<Json>& arguments = {}) {
    // All the calls go into one delta, each with its complete arguments, so that one round of the
    // chat holds several calls.
    Json calls = Json::array();
    for (int i = 0; i < names.size(); ++i) {
        // The list of arguments may be shorter than the list of names. Three names with no
        // arguments give three calls with "{}", while two names with two objects pair up by
        // position.
        const std::string args = std::size_t(i) < arguments.size()
                                     ? core::writeJson(arguments[std::size_t(i)])
                                     : std::string("{}");
        // The arguments travel as a string that holds JSON, not as a nested object. Ids restart at
        // call_s0 in each stream, so the rounds of a long turn repeat them; within one round they
        // differ.
        calls.push_back(
            Json{{"index", i},
                 {"id", QStringLiteral("call_s%1").arg(i).toStdString()},
                 {"type", "function"},
                 {"function", {{"name", names[i].toStdString()}, {"arguments", args}}}});
    }
    Json choice = Json::object();
    choice["delta"] = Json{{"tool_calls", calls}};
    // Unlike the text reply, this usage chunk names no cost, so a turn that mixes the two has
    // rounds with and without one.
    return event(Json{{"choices", Json::array({choice})}}) +
           event(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})")) +
           event(
               Json::parse(R"({"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":1}})")) +
           "data: [DONE]\n\n";
}

// The assignment replaces the whole set of headers, so the content type given here is the only
// header set on the reply.
test::HttpReply streamReply(QByteArray body) {
    test::HttpReply reply = test::HttpReply::ok(std::move(body));
    reply.headers = {{"Content-Type", "text/event-stream"}};
    return reply;
}

// A test calls script() before it sends: that sets the answers and puts a session that talks to
// this gateway in place of the fixture's own.
class ScriptedGateway : public test::ChatOnTheFloor {
  protected:
    using Answer = std::function<test::HttpReply(const Json& body)>;

    // Each call starts a fresh chat, which the tests that script several replies in a row depend
    // on when they count entries. The answer is kept by the route and runs at each request, so
    // anything it captures by reference has to live until the last request is served.
    void script(Answer answer) {
        gateway.route("/api/v1/chat/completions", [answer](const test::HttpRequest& request) {
            return answer(core::parseJson(request.body));
        });
        scriptedRouter = makeRouter(gateway.url("/api/v1/"));
        session = makeSession(*scriptedRouter);
    }
    // The requests as the gateway got them, in their order: tests take the last element as the
    // final round of the turn.
    std::vector<Json> bodies() const {
        std::vector<Json> out;
        for (const auto& request : gateway.requestsTo("/api/v1/chat/completions")) {
            out.push_back(core::parseJson(request.body));
        }
        return out;
    }

    test::HttpTestServer gateway;
    // Held by the fixture because the session made in script() goes on sending through it after
    // that method returns.
    std::unique_ptr<OpenRouter> scriptedRouter;
};

// --- The model server's turns

class ChatTurns : public test::ChatOnTheFloor {};

TEST_F(ChatTurns, ADraftRequestRunsTheToolsAndEndsInAProposalWithTheTurnsBacktest) {
    int notified = 0;
    // The handle has to stay in a variable for the whole turn, since letting go of it ends the
    // listening.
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
    // The first plain run that produced a report. A backtest call that failed has no report, and a
    // swept one is passed over because the proposal is expected to carry a plain run.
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
    // Both sides are put in canonical form first, so a difference in layout between the tool's
    // text and the reply's block does not count.
    EXPECT_EQ(canonicalStrategy(proposal->text), canonicalStrategy(*(*backtested)->result.text));
    // Nothing has edited the draft during the turn, so the text the proposal was made against is
    // still the one in the editor.
    EXPECT_EQ(proposal->base, controller->text());
    EXPECT_FALSE(proposal->note.isEmpty());
    EXPECT_LE(proposal->note.size(), 200);

    // The history in its forms, the system prompt never among them.
    const Json& history = session->history();
    // Six is the least a turn with three tool calls can leave: the user's message, one assistant
    // message with all the calls, three results and the closing reply, 1 + 1 + 3 + 1. Calls spread
    // over more rounds add an assistant message for each.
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
    // A result is tied to its call by id, and it follows the message that made the call.
    EXPECT_EQ(history[2]["tool_call_id"], history[1]["tool_calls"][0]["id"]);
    EXPECT_EQ(history.back()["role"], "assistant");
    EXPECT_EQ(keysOf(history.back()), (std::vector<std::string>{"role", "content"}));
    for (const Json& message : history) {
        EXPECT_NE(message["role"], "system");
    }

    // Usage on the turn's last reply; the spend is read again after.
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    // Each completion served is one round of usage, and the rounds of the whole turn are gathered
    // on its last reply, those that only called tools included.
    EXPECT_EQ(int(replies.back()->rounds.size()), models.completionsServed());
    EXPECT_EQ(session->rounds().size(), replies.back()->rounds.size());
    EXPECT_EQ(session->total(), OpenRouterUsage::sum(session->rounds()));
    EXPECT_GT(session->total().promptTokens, 0);
    // The spend comes from a request of its own that may still be under way when the turn ends,
    // hence the wait.
    EXPECT_TRUE(processEventsUntil([&] { return router->spend().has_value(); }));
}

// What the local model server's reply says of the turn's backtests is what its tool results
// said, and what the proposal card beside it shows: the reply's figures are read back from its
// text and compared with the tool results the session gave the model.
TEST_F(ChatTurns, TheReplyQuotesItsBacktestsAsTheCardShowsThemAndDraftsWhatWasAsked) {
    // The request has three parts that can each be found in a draft: the 2 contracts become "pick
    // top 2", the RSI a ta.rsi score, and the 4 hours "rebalance every 4h".
    send("Trade the 2 contracts with the lowest RSI, rebalanced every 4 hours.");
    ASSERT_FALSE(session->error()) << session->error()->toStdString();

    // The backtests as the model read them, and the drafts it checked.
    struct Run {
        // Figures are kept as text, rounded as the reply prints them, so they can be compared
        // exactly. Empty fees mark a quote that gives neither fees nor held-back trades.
        QString held, earlier, trades, heldTrades, fees;
    };
    std::vector<Run> runs;
    QStringList checked;
    // Two decimals, because the patterns below read percentages and fees with exactly two.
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
        // Parsing with exceptions turned off gives a discarded value for text that is not JSON,
        // and that is not an object. Results of other tools drop out as well, since they have no
        // held-back part.
        const Json result = Json::parse(message["content"].get<std::string>(), nullptr, false);
        if (!result.is_object() || !result.contains("heldBack")) {
            continue;
        }
        const Json& earlier = result["earlier"];
        const Json& held = result["heldBack"];
        // Trades and fees are summed over both periods, as the reply quotes them "in all", while
        // the returns stay apart. With 40 earlier trades and 5 held back, the run is kept as 45
        // trades, 5 of them held back.
        runs.push_back(
            {.held = fixed(held["returnPercent"].get<double>()),
             .earlier = fixed(earlier["returnPercent"].get<double>()),
             .trades = QString::number(earlier["trades"].get<int>() + held["trades"].get<int>()),
             .heldTrades = QString::number(held["trades"].get<int>()),
             .fees = fixed(earlier["fees"].get<double>() + held["fees"].get<double>())});
    }
    ASSERT_FALSE(runs.empty());
    ASSERT_FALSE(checked.isEmpty());
    // Every draft that was checked has to keep to the request, not only the one proposed in the
    // end.
    for (const QString& text : checked) {
        EXPECT_TRUE(text.contains("ta.rsi(close, length)")) << text.toStdString();
        EXPECT_TRUE(text.contains("pick top 2")) << text.toStdString();
        EXPECT_TRUE(text.contains("rebalance every 4h")) << text.toStdString();
    }

    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    const QString reply = replies.back()->text;
    // The captures are, in order, the held-back return, the earlier return, all trades, the fees
    // and the held-back trades. The return for holding the universe is matched but not captured,
    // as nothing here compares it.
    static const QRegularExpression proposed(QStringLiteral(
        R"(made (-?\d+\.\d\d)% over the held-back \d+ days against -?\d+\.\d\d% for holding the )"
        R"(universe, and (-?\d+\.\d\d)% over the earlier history, with (\d+) trades and )"
        R"((\d+\.\d\d) ZLD in fees in all \((\d+) in the held-back days\))"));
    // The shorter form, used once for each run in a list, gives no fees and no count of held-back
    // trades.
    static const QRegularExpression listed(
        QStringLiteral(R"(held back (-?\d+\.\d\d)%, earlier (-?\d+\.\d\d)%, (\d+) trades in all)"));
    int quoted = 0;
    // All the figures of a quote have to come from one and the same run: a held-back return from
    // one backtest beside the trades of another fails. Where the quote has no fees, only the two
    // returns and the trade count are compared.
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
    // Fees are the fourth capture and held-back trades the fifth, the other way round from the
    // order of the struct's fields.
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
    // Without this count, a reply whose wording fits neither pattern would pass with nothing
    // compared.
    EXPECT_GT(quoted, 0) << reply.toStdString();

    // The proposal's card shows the figures the sentence quotes.
    const auto proposals = entriesOf<StrategyProposal>();
    // A proposal is not demanded of this request, but if there is one, the reply must also have
    // the full sentence, whose figures the card is checked against.
    if (!proposals.empty()) {
        ASSERT_TRUE(sentence) << reply.toStdString();
        ASSERT_TRUE(proposals.back()->backtest);
        EXPECT_TRUE(proposals.back()->text.contains("pick top 2"));
        const app::i18n::Fmt& fmt = app::i18n::Fmt::current();
        const auto rows = figureRows(app::i18n::t(), fmt, *proposals.back()->backtest);
        // The rows are taken by position, trades at index 2 and fees at 3, so a change to the
        // order of the card's figures has to be followed here. The fees go from the sentence's two
        // decimals to none before they are compared.
        EXPECT_EQ(rows[2].value, fmt.number(sentence->trades.toDouble(), 0));
        EXPECT_EQ(rows[3].value, fmt.zld(sentence->fees.toDouble(), {.decimals = 0}));
        EXPECT_EQ(fixed(proposals.back()->backtest->heldBack.returnPercent), sentence->held);
    }
}

TEST_F(ChatTurns, BlankTextOrTextDuringATurnChangesNothing) {
    send("  \n\t");
    EXPECT_TRUE(session->entries().empty());
    EXPECT_EQ(models.completionsServed(), 0);
    // The first task is kept and not waited for, so that the second text comes while the turn is
    // under way. The second task then ends with the turn still running, and the single user entry
    // at the end shows that its text was dropped rather than queued.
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
    // The proposal is already saved, so a second save must make no second version.
    runTask(session->save(proposals.front()));
    EXPECT_EQ(controller->versions().size(), 1u) << "only an open proposal is saved";

    // This proposal never came from the chat: discarding changes the object it is given and queues
    // a note, with no need for an entry in the session.
    auto other = std::make_shared<StrategyProposal>();
    session->discard(other);
    EXPECT_EQ(other->state, StrategyProposalState::discarded);
    // Notes wait in the order of the trader's actions, so the save comes before the discard.
    const QString saved = QStringLiteral("The trader saved your proposal as version %1.")
                              .arg(*proposals.front()->savedVersion);
    EXPECT_EQ(session->notes(), QStringList({saved, "The trader discarded your proposal."}));

    send("What did you try?");
    const Json& history = session->history();
    // The loop leaves the newest user message here, as each later one overwrites it.
    Json lastUser;
    for (const Json& message : history) {
        if (message["role"] == "user") {
            lastUser = message;
        }
    }
    // The model gets each waiting note in brackets on its own line, then the typed text. The
    // trader's own entry, checked below, shows only what was typed.
    EXPECT_EQ(lastUser["content"], ("[" + saved +
                                    "]\n[The trader discarded your proposal.]\n"
                                    "What did you try?")
                                       .toStdString());
    // Sending uses the notes up; if they stayed, the model would be told of the same save again
    // with the next message.
    EXPECT_TRUE(session->notes().isEmpty());
    EXPECT_EQ(entriesOf<StrategyUserEntry>().back()->text, "What did you try?");
}

TEST_F(ChatTurns, ARefusedSaveLeavesTheCardOpenWithItsFailure) {
    auto proposal = std::make_shared<StrategyProposal>();
    // The call is left open and its name is unknown, so the text cannot pass as a strategy.
    proposal->text = "strategy \"Broken\"\nscore nope(\n";
    runTask(session->save(proposal), 20s);
    EXPECT_EQ(proposal->state, StrategyProposalState::open);
    ASSERT_TRUE(proposal->failure);
    EXPECT_TRUE(proposal->failure->startsWith("The strategy has errors"))
        << proposal->failure->toStdString();
    // Nothing was saved, so the model must not be told that it was.
    EXPECT_TRUE(session->notes().isEmpty());
}

TEST_F(ChatTurns, StopDuringAToolCallLetsItFinishAndTheNextTurnGoesThrough) {
    // The controller tells its listeners of changes while a tool call is at work, which makes this
    // the moment to stop in mid call. The handle sits in an optional so that it can be dropped
    // later in the test.
    std::optional<core::ListenerList<>::Handle> stopping = controller->addListener([&] {
        if (session->running()) {
            session->stop();
        }
    });
    send(kDraftRequest);
    const auto tools = entriesOf<StrategyToolEntry>();
    // A stop does not break off the call in hand: its result is recorded and good, and no second
    // call starts.
    ASSERT_EQ(tools.size(), 1u) << "the running call finished";
    EXPECT_TRUE(tools[0]->result.ok);
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back()->cutOff, "Stopped.");
    EXPECT_EQ(session->notes(), QStringList{"The trader stopped your last reply."});
    EXPECT_FALSE(session->error());

    // The listener has to go first, or it would stop the next turn in the same way.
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
        // The query is appended as it stands: "kind=cut&after=1" becomes
        // control/fault?kind=cut&after=1 on the model server.
        QNetworkRequest request(models.url().resolved(QUrl("control/fault?" + query)));
        request.setRawHeader("Plovermint-Secret", test::kRunSecret);
        QNetworkReply* reply = routerHttp.post(request, QByteArray());
        // The fault has to be in place before the test sends its message, so this waits for the
        // server's answer.
        ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
    }
};

TEST_F(ChatFaults, RefusalsAndBrokenStreamsEndTheTurnWithTheirTexts) {
    // The second column is the start of the expected error, since some texts end in words that
    // come from the gateway's reply.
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
        // Each row begins with an empty history, so that the size of 1 checked below is this row's
        // user message alone.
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
    // The fault applies to the first completion only. The rounds after it are answered normally,
    // and the turn still gets as far as a proposal.
    arm("kind=no-done");
    send(kDraftRequest);
    EXPECT_FALSE(session->error()) << session->error().value_or("").toStdString();
    EXPECT_FALSE(entriesOf<StrategyProposal>().empty());
}

TEST_F(ChatFaults, AStallEndedByStopLeavesAStoppedReply) {
    arm("kind=stall&after=1");
    auto turn = session->send(kDraftRequest);
    // The count shows that the server has the request, not that the first event has reached the
    // session.
    ASSERT_TRUE(processEventsUntil([&] { return models.completionsServed() == 1; }));
    // The condition is never true, so this simply handles events for 100 ms and gives the first
    // bytes time to arrive.
    processEventsUntil([] { return false; }, 100ms);
    ASSERT_TRUE(session->running());
    session->stop();
    runTask(std::move(turn));
    EXPECT_FALSE(session->running());
    EXPECT_FALSE(session->error());
    const auto replies = entriesOf<StrategyAssistantEntry>();
    ASSERT_EQ(replies.size(), 1u);
    // No text had come before the stall, yet the entry stays, because it carries the mark that the
    // reply was stopped.
    EXPECT_EQ(replies[0]->text, "");
    EXPECT_EQ(replies[0]->cutOff, "Stopped.");
    EXPECT_EQ(session->notes(), QStringList{"The trader stopped your last reply."});
}

TEST_F(ChatFaults, AChatForgottenWhileItsTurnStallsGetsNothingMore) {
    arm("kind=stall&after=1");
    auto turn = session->send(kDraftRequest);
    ASSERT_TRUE(processEventsUntil([&] { return models.completionsServed() == 1; }));
    processEventsUntil([] { return false; }, 100ms);
    // Unlike a stop, this leaves no reply and no note. The session is idle at once, while the
    // turn's task is still pending and has to finish without writing to the emptied chat.
    session->forget();  // what the sign-out does
    EXPECT_FALSE(session->running());
    runTask(std::move(turn));
    // Late events from the abandoned stream get 200 ms to do their harm before the chat is checked
    // for being empty.
    processEventsUntil([] { return false; }, 200ms);
    EXPECT_TRUE(session->entries().empty());
    EXPECT_TRUE(session->history().empty());
    EXPECT_TRUE(session->notes().isEmpty()) << "no stop note for the next trader";
    EXPECT_FALSE(session->error());

    send(kDraftRequest);
    EXPECT_FALSE(session->error());
    // The first message is the bare request, so nothing of the forgotten chat was put in front of
    // it.
    EXPECT_EQ(session->history()[0]["content"], kDraftRequest.toStdString());
    EXPECT_EQ(entriesOf<StrategyUserEntry>().size(), 1u);
}

// A gateway that falls silent ends the turn once it has said nothing for the silence limit: mid
// stream as a lost connection, before any answer as one that took too long. The chat's clock is
// stepped a second at a time until the turn ends, however late the last bytes came in.
TEST_F(ChatFaults, AGatewaySilentForTheLimitEndsTheTurn) {
    // This server takes the request and holds back its answer, which gives the silence before any
    // reply.
    test::HttpTestServer held;
    held.route("/api/v1/chat/completions", test::HttpReply::held());
    const auto silent = makeRouter(held.url("/api/v1/"));
    struct Row {
        const char* when;
        bool answered;  // the model server's stream stalls after its first event
        QString text;
    };
    const Row rows[] = {
        {"mid stream", true, "The connection to OpenRouter was lost; the reply stops here."},
        {"before an answer", false, "The OpenRouter connection took too long. Please try again."},
    };
    for (const auto& [when, answered, text] : rows) {
        if (answered) {
            arm("kind=stall&after=1");
        } else {
            // The fresh session also leaves the first row's message behind, which the check for a
            // history of 1 needs.
            session = makeSession(*silent);
        }
        auto turn = session->send(kDraftRequest);
        std::chrono::milliseconds quiet{0};
        // The condition drives the test: while the turn runs, each poll moves the chat's clock on
        // by a second and counts it. The 20 s is real time and only bounds the wait.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                if (!session->running()) {
                    return true;
                }
                clock.advance(1s);
                quiet += 1s;
                return false;
            },
            20s))
            << when;
        runTask(std::move(turn));
        // The count includes seconds that passed before the last bytes came in, so it can exceed
        // the limit but not fall short of it. If those bytes were noticed after 3 steps, the turn
        // ends at the limit plus 3 seconds or later.
        EXPECT_GE(quiet, StrategyChatSession::kStreamSilence) << when << ": not before the limit";
        EXPECT_EQ(session->error(), text) << when;
        EXPECT_EQ(session->history().size(), 1u) << when << ": a failed round adds no message";
    }
}

TEST_F(ChatFaults, AnUnreachableGatewaySetsTheError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening for a moment finds a free port, and closing it leaves nobody there to connect to.
    // The port is read before the close, since a closed server reports 0.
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
    // Ten rounds with tools and one that asks for an answer at once.
    ASSERT_EQ(sent.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(keysOf(sent[i]),
                  (std::vector<std::string>{"model", "messages", "tools", "stream"}));
        EXPECT_EQ(sent[i]["messages"][0]["role"], "system");
        EXPECT_TRUE(QString::fromStdString(sent[i]["messages"][0]["content"].get<std::string>())
                        .startsWith("You help a trader"));
    }
    const Json& last = sent.back();
    // The tools are still listed in the last request; tool_choice is what forbids their use.
    EXPECT_EQ(keysOf(last),
              (std::vector<std::string>{"model", "messages", "tools", "tool_choice", "stream"}));
    EXPECT_EQ(last["model"], "anthropic/claude-sonnet-4.5");
    EXPECT_EQ(last["tool_choice"], "none");
    EXPECT_EQ(last["stream"], true);
    EXPECT_EQ(
        last["messages"].back(),
        Json({{"role", "system"}, {"content", StrategyChatSession::kAnswerNow.toStdString()}}));
    // The system prompt, the history and the closing instruction. Ten rounds leave one user
    // message and ten pairs of call and result, 21 in all, so 23 are sent; neither the instruction
    // nor the last round is kept in the history.
    EXPECT_EQ(last["messages"].size(), 1 + session->history().size() + 1);
    // The eleventh reply asks for a tool as well, but that call is not run.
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
        // This test has to come before the one for tools, because the answer-now request carries
        // both keys.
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
    // Ten rounds with tools, the answer-now request that gets the 400, and the same question sent
    // again without tools or tool_choice.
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
    // An entry may exist to carry the usage, so the check is that its text is empty, not that
    // there is none.
    for (const auto& reply : entriesOf<StrategyAssistantEntry>()) {
        EXPECT_TRUE(reply->text.isEmpty()) << "no prose bubble";
    }
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    // The newline before the closing fence belongs to the strategy's text.
    EXPECT_EQ(proposals[0]->text, kStrategy + "\n");
    // The backtest may be running or already done by this time, so either will do; the wait below
    // settles it.
    EXPECT_TRUE(proposals[0]->backtesting || proposals[0]->backtest)
        << "not backtested in the turn: its own backtest starts";
    EXPECT_TRUE(processEventsUntil([&] { return !proposals[0]->backtesting; }, 20s));
    EXPECT_TRUE(proposals[0]->backtest || proposals[0]->failure);
    EXPECT_TRUE(proposals[0]->note.isEmpty());
    // Saved, the version carries no note on the floor: none, not an empty one.
    runTask(session->save(proposals[0]), 20s);
    ASSERT_EQ(proposals[0]->state, StrategyProposalState::saved);
    // The versions are read from the floor itself, not from the controller's list, to see what was
    // really stored.
    const auto versions = runTask(client.strategy.versions());
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions.front().version, *proposals[0]->savedVersion);
    EXPECT_FALSE(versions.front().note.has_value()) << versions.front().note->toStdString();

    // The editor now holds the strategy that the gateway proposes again, so the count of proposals
    // stays at the one from the first message.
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
    // Cut just before the finish chunk, the stream keeps its text and loses the finish reason, the
    // usage and the end mark. The search passes over the text chunk because its delta is not
    // empty.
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
        // The reply is copied into the answer, and each row gets a new session, so the entries
        // counted below are this row's alone.
        script([reply = row.reply](const Json&) { return reply; });
        send(kDraftRequest);
        EXPECT_EQ(session->error(), row.error) << row.name;
        const auto replies = entriesOf<StrategyAssistantEntry>();
        // Text that has already come is kept, with the reason on the reply and no error on the
        // session. When nothing came, the session has the error and there is no reply at all.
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
    // Three calls in one round, so that a stop during the first leaves two that have not begun.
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
    // The user's message, the assistant's three calls and a result for each, 1 + 1 + 3. The result
    // at index i answers call i - 2.
    ASSERT_EQ(history.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(history[i]["role"], "tool");
        EXPECT_EQ(history[i]["tool_call_id"], history[1]["tool_calls"][i - 2]["id"]);
    }
    // Calls that were not run still get an answer, so that no id in the history is left open when
    // the next message is sent.
    EXPECT_EQ(history[3]["content"], R"({"error": "The trader stopped the reply."})");
    EXPECT_EQ(history[4]["content"], R"({"error": "The trader stopped the reply."})");
    EXPECT_EQ(bodies().size(), 1u) << "nothing more was sent";
    EXPECT_EQ(entriesOf<StrategyAssistantEntry>().back()->cutOff, "Stopped.");
}

TEST_F(ScriptedGateway, ThreeDistinctBacktestedDraftsEndTheLoopAndAPlainRunBeatsASweep) {
    // Only the lookback changes from draft to draft, and that is enough to make them distinct.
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
        // The gateway keeps no state: it finds the round by counting the messages with tool calls
        // in the history it is sent.
        int rounds = 0;
        for (const Json& message : body["messages"]) {
            rounds += message.contains("tool_calls") ? 1 : 0;
        }
        const Json swept = {{"text", draft(8).toStdString()}, {"sweep", {{"lookback", {8, 16}}}}};
        // Rounds 0, 1 and 2 try lookbacks of 8, 16 and 24, all inside the input's range of 4 to
        // 48. The sweep in round 0 uses the same text as the plain run, so that round adds one
        // distinct draft, not two.
        const Json plain = {{"text", draft(8 + 8 * rounds).toStdString()}};
        // The first round sweeps a draft, then runs it plainly; the others try one more each.
        return rounds == 0 ? streamReply(toolStream({"backtest", "backtest"}, {swept, plain}))
                           : streamReply(toolStream({"backtest"}, {plain}));
    });
    send(kDraftRequest);
    ASSERT_FALSE(session->error()) << session->error()->toStdString();
    const std::vector<Json> sent = bodies();
    // The loop ends at the third distinct draft, well before the ten rounds it may otherwise take.
    ASSERT_EQ(sent.size(), 4u) << "three rounds, then the answer-now round";
    EXPECT_EQ(sent.back()["tool_choice"], "none");
    const auto proposals = entriesOf<StrategyProposal>();
    ASSERT_EQ(proposals.size(), 1u);
    ASSERT_TRUE(proposals[0]->backtest);
    // The proposed draft has two reports in this turn, the sweep first and the plain run after it;
    // an empty sweep tells which one the card got.
    EXPECT_TRUE(proposals[0]->backtest->sweep.empty()) << "the plain run's report";
    EXPECT_FALSE(proposals[0]->backtesting);
    EXPECT_EQ(proposals[0]->note, "The first did best.");
}

TEST_F(ChatTurns, ASessionEndsWithItsController) {
    // The session is made with the controller as its parent, and Qt deletes children with their
    // parent, so the test never deletes it.
    auto owned = new StrategyChatSession(
        StrategyChatSession::Dependencies{
            .controller = *controller, .openRouter = *router, .clock = clock},
        controller.get());
    const QPointer<StrategyChatSession> watched(owned);
    EXPECT_TRUE(StrategyChatSession::live().contains(owned));
    // The fixture's own session works on the same controller, so it goes before the controller
    // does.
    session.reset();
    controller.reset();
    EXPECT_TRUE(watched.isNull());
    // Only the address is looked up here; the object behind it is gone and must not be touched.
    EXPECT_FALSE(StrategyChatSession::live().contains(owned));
}

}  // namespace chat_session_test
}  // namespace pm::app::strategy
