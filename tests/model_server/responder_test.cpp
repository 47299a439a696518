#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <functional>

#include "responder_fixture.h"

namespace pm::test {
namespace {

using namespace responder_fixture;

TEST(Responder, EveryTemplateChecks) {
    const auto templates = models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
    ASSERT_GE(templates.size(), 3u);
    for (const auto& t : templates) {
        EXPECT_FALSE(t.keywords.isEmpty()) << t.fileName.toStdString();
        EXPECT_FALSE(t.text.contains(u"# keywords")) << t.fileName.toStdString();
        EXPECT_TRUE(checkResult(t.text).value("ok").toBool())
            << t.fileName.toStdString() << ": "
            << QJsonDocument(checkResult(t.text)).toJson().toStdString();
    }
}

TEST(Responder, AdaptedTextsCheckAndCarryWhatWasAsked) {
    const QJsonArray contracts = floorContracts();
    const auto templates = models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
    const struct {
        QString ask;
        QStringList lines;  // each must be a line of the adapted text
    } cases[] = {
        {"A bot called \"Metal mover\" on metals and Bitcoin, rebalance daily, use at most 5,000 "
         "ZLD",
         {"strategy \"Metal mover\"", "cap 5000", "universe metals, BTC",
          "rebalance daily at 00:00 UTC"}},
        {"Trade crypto long/short every 4 hours and risk at most 2% per trade",
         {"universe crypto", "rebalance every 4h", "size risk 2% per position"}},
        {"Gold and Silver weekly, long only",
         {"universe GLD, SLV", "rebalance weekly on monday at 00:00 UTC"}},
        {"Hourly on energy and the Linux kernel", {"universe energy, LNX", "rebalance hourly"}},
        {"The 2 contracts with the lowest RSI, rebalanced every 4 hours",
         {"input length = 14 (2..100)", "score ta.rsi(close, length) ascending", "pick top 2",
          "rebalance every 4h"}},
        {"Buy the top 5 by CCI, every 24 hours",
         {"input length = 20 (2..200)", "score ta.cci(close, length)", "pick top 5",
          "rebalance daily at 00:00 UTC"}},
        {"Three highest rate of change on crypto, long/short",
         {"score ta.roc(close, lookback)", "pick top 3, short bottom 3", "universe crypto"}},
        {"Nothing in particular", {}},
    };
    for (const auto& c : cases) {
        for (const auto& t : templates) {
            const QString adapted = models::adaptTemplate(t.text, c.ask, contracts);
            const QStringList lines = adapted.split(u'\n');
            for (const QString& line : c.lines) {
                EXPECT_TRUE(lines.contains(line))
                    << c.ask.toStdString() << " / " << line.toStdString() << "\n"
                    << adapted.toStdString();
            }
            EXPECT_TRUE(checkResult(adapted).value("ok").toBool())
                << c.ask.toStdString() << "\n"
                << adapted.toStdString()
                << QJsonDocument(checkResult(adapted)).toJson().toStdString();
        }
        if (c.lines.isEmpty()) {
            EXPECT_EQ(models::adaptTemplate(templates[0].text, c.ask, contracts),
                      templates[0].text);
        }
    }
    // A rebalance the language cannot write leaves the starter's; "lowest" alone ranks the
    // starter's score the other way round.
    EXPECT_EQ(models::adaptTemplate(templates[1].text, "every 5 hours", contracts),
              templates[1].text);
    EXPECT_TRUE(models::adaptTemplate(templates[1].text, "the lowest ones", contracts)
                    .contains("score ta.roc(close, lookback) ascending"));
    // A long/short ask shorts as many as it buys.
    const QString shorted =
        models::adaptTemplate(templates[1].text, "long/short please", contracts);
    EXPECT_TRUE(shorted.contains("pick top 3, short bottom 3")) << shorted.toStdString();
}

TEST(Responder, WithoutToolsItSumsUpTheTurnsBacktests) {
    // No backtests yet: a question.
    Conversation plain = converse("Hi", floorWith({1.0}), {});
    EXPECT_TRUE(plain.calls.empty());
    EXPECT_TRUE(plain.reply.endsWith(u'?'));
    EXPECT_TRUE(blockOf(plain.reply).isEmpty());

    // The answer-now round after the turn's backtests: "tool_choice" "none".
    const auto templates = models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
    const auto turnWith = [&](const std::vector<std::pair<double, bool>>& runs) {
        QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "Make me a bot"}}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const QString text = templates[i].text;
            const QString id = QStringLiteral("call_%1").arg(i);
            messages.append(QJsonObject{
                {"role", "assistant"},
                {"content", ""},
                {"tool_calls",
                 QJsonArray{QJsonObject{
                     {"id", id},
                     {"type", "function"},
                     {"function",
                      QJsonObject{{"name", "backtest"},
                                  {"arguments",
                                   QString::fromUtf8(QJsonDocument(QJsonObject{{"text", text}})
                                                         .toJson(QJsonDocument::Compact))}}}}}}});
            messages.append(QJsonObject{
                {"role", "tool"},
                {"tool_call_id", id},
                {"content",
                 QString::fromUtf8(QJsonDocument(backtestResult(runs[i].first, runs[i].second))
                                       .toJson(QJsonDocument::Compact))}});
        }
        return models::planReply(QJsonObject{{"model", "openai/gpt-5"},
                                             {"messages", messages},
                                             {"tools", toolDefinitions(kAllTools)},
                                             {"tool_choice", "none"}},
                                 templates);
    };
    ReplyPlan best = turnWith({{-1.0, false}, {2.5, false}, {4.0, true}});
    EXPECT_TRUE(best.calls.empty());
    EXPECT_TRUE(best.content.contains("held back -1.00%, earlier 1.75%, 9 trades in all"))
        << best.content.toStdString();
    EXPECT_TRUE(best.content.contains("with 2.50% over the held-back 14 days"));
    EXPECT_TRUE(best.content.contains("stopped by the kill switch"));
    EXPECT_EQ(blockOf(best.content) + u'\n', templates[1].text)
        << "the best without the kill switch";
    ReplyPlan none = turnWith({{-1.0, false}, {0.0, false}, {3.0, true}});
    EXPECT_TRUE(blockOf(none.content).isEmpty());
    EXPECT_TRUE(none.content.endsWith(u'?'));
}

TEST(Responder, AReviewReadsTheReportExplainsTheWorstTradeAndQuotesTheTotals) {
    const struct {
        QString ask;
        QString period;
        bool worst;
    } cases[] = {
        {"Review my bot's week", "week", true},
        {"Tell me what my bot did in the last 7 days", "week", false},
        {"Please review today", "today", true},
    };
    for (const auto& c : cases) {
        const Runner run = [&](const PlannedCall& call, const Conversation&) -> QJsonValue {
            if (call.name == u"bot_report") {
                QJsonObject report{{"pnl", -12.34}, {"fees", 3.5}, {"tradeCount", 7}, {"wins", 3}};
                if (c.worst) {
                    report.insert("worstTradeId", 42);
                }
                return report;
            }
            return QJsonObject{{"tradeId", 42}, {"symbol", "GLD"}, {"candidates", QJsonArray{}}};
        };
        const Conversation conversation = converse(c.ask, run);
        const QStringList expected =
            c.worst ? QStringList{"bot_report", "explain_trade"} : QStringList{"bot_report"};
        EXPECT_EQ(namesOf(conversation), expected) << c.ask.toStdString();
        EXPECT_EQ(conversation.calls[0].arguments.value("period").toString(), c.period);
        if (c.worst) {
            EXPECT_EQ(conversation.calls[1].arguments.value("trade_id").toInt(), 42);
            EXPECT_TRUE(conversation.reply.contains("GLD"));
        }
        for (const char* figure : {"7 trades", "-12.34", "3.50"}) {
            EXPECT_TRUE(conversation.reply.contains(QLatin1String(figure)))
                << c.ask.toStdString() << ": " << conversation.reply.toStdString();
        }
    }
    // Without bot_report on offer it answers without tools.
    EXPECT_TRUE(converse("Review my week", floorWith({1.0}), {"list_contracts"}).calls.empty());
}

TEST(Responder, AStrategyRequestListsChecksBacktestsAndProposesWhatItBacktested) {
    const Conversation c =
        converse("I'd like a trend bot on crypto, daily, use at most 2000, risk at most 1.5%",
                 floorWith({3.25}, false, true));
    EXPECT_EQ(namesOf(c), (QStringList{"list_contracts", "check_strategy", "backtest"}));
    const QString checked = c.checkedTexts.at(0);
    EXPECT_TRUE(checked.contains("strategy \"Slow momentum\"")) << "picked by its keywords";
    EXPECT_TRUE(checked.contains("universe crypto"));
    EXPECT_TRUE(checked.contains("cap 2000"));
    EXPECT_TRUE(checked.contains("size risk 1.5% per position"));
    // The backtest runs the check's canonical text, and the proposal is that text.
    const QString canonical = checkResult(checked).value("text").toString();
    EXPECT_EQ(c.calls[2].arguments.value("text").toString(), canonical);
    EXPECT_EQ(blockOf(c.reply), canonical.trimmed());
    EXPECT_TRUE(
        c.reply.contains("made 3.25% over the held-back 14 days against 0.40% for holding "
                         "the universe, and 1.75% over the earlier history, with 9 trades "
                         "and 399.37 ZLD in fees in all (2 in the held-back days)"))
        << c.reply.toStdString();
    EXPECT_TRUE(c.reply.contains("(simulated history)"));
    EXPECT_EQ(c.reply.count("```strategy"), 1);
}

TEST(Responder, CompareSweepsTheFirstInputThenRunsThePlainOneInOneRound) {
    const Conversation c = converse("Compare a few lookbacks for a momentum bot", floorWith({1.0}));
    ASSERT_EQ(c.roundSizes, (std::vector<std::size_t>{1, 1, 2}));
    const QJsonObject sweep = c.calls[2].arguments.value("sweep").toObject();
    EXPECT_EQ(sweep.value("lookback").toArray(), (QJsonArray{72, 336, 720}));
    EXPECT_FALSE(c.calls[3].arguments.contains("sweep"));
    EXPECT_EQ(c.calls[2].arguments.value("text"), c.calls[3].arguments.value("text"));
    EXPECT_FALSE(blockOf(c.reply).isEmpty());
}

TEST(Responder, LosingDraftsMoveToTheNextStarterAndStopAtThree) {
    // The second starter wins.
    Conversation c = converse("A basket bot", floorWith({-0.5, 1.2}));
    EXPECT_EQ(namesOf(c), (QStringList{"list_contracts", "check_strategy", "backtest",
                                       "check_strategy", "backtest"}));
    EXPECT_TRUE(c.checkedTexts[0].contains("Equal basket"));
    EXPECT_TRUE(c.checkedTexts[1].contains("Slow momentum"));
    EXPECT_TRUE(blockOf(c.reply).contains("Slow momentum"));

    // A kill switch counts as losing; after three drafts the answer has no block and asks.
    c = converse("A basket bot", floorWith({2.0}, true));
    EXPECT_EQ(namesOf(c).count("backtest"), 3);
    EXPECT_TRUE(blockOf(c.reply).isEmpty());
    EXPECT_TRUE(c.reply.endsWith(u'?'));
}

TEST(Responder, ChecksFailingTwiceOrFailedToolsEndInAReplyWithoutABlock) {
    // Adapted text fails, then the plain starter fails: the reply names the first error.
    int checks = 0;
    const Runner failing = [&](const PlannedCall& call, const Conversation&) -> QJsonValue {
        if (call.name == u"list_contracts") {
            return floorContracts();
        }
        ++checks;
        return QJsonObject{
            {"ok", false},
            {"errors", QJsonArray{QJsonObject{
                           {"line", 3}, {"col", 1}, {"message", "unknown statement 'x'"}}}}};
    };
    Conversation c = converse("A basket bot on crypto", failing);
    EXPECT_EQ(checks, 2);
    EXPECT_NE(c.checkedTexts[0], c.checkedTexts[1]) << "once adapted, once as the starter is";
    EXPECT_TRUE(c.reply.contains("line 3: unknown statement 'x'"));
    EXPECT_TRUE(blockOf(c.reply).isEmpty());
    // Nothing adapted: the same text is not checked twice.
    checks = 0;
    c = converse("A basket bot", failing);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(c.reply.contains("line 3: unknown statement 'x'"));

    // An error or a refusal is quoted.
    const struct {
        QString failing;
        QJsonObject result;
        QString quoted;
    } cases[] = {
        {"list_contracts", {{"error", "The call failed: timeout"}}, "The call failed: timeout"},
        {"backtest", {{"refused", "tooMany"}}, "tooMany"},
        {"check_strategy", {{"error", "text must be the whole strategy text."}}, "text must be"},
    };
    for (const auto& f : cases) {
        const Runner run = [&](const PlannedCall& call, const Conversation& so) -> QJsonValue {
            if (call.name == f.failing) {
                return f.result;
            }
            return floorWith({1.0})(call, so);
        };
        c = converse("A momentum bot", run);
        EXPECT_EQ(namesOf(c).last(), f.failing);
        EXPECT_TRUE(c.reply.contains(f.quoted)) << c.reply.toStdString();
        EXPECT_TRUE(blockOf(c.reply).isEmpty());
    }
}

// Every figure a reply writes is one the turn's tool results gave (or the two periods of one
// backtest summed, as the app's card shows them, or the held-back period's length in days).
QSet<QString> figuresOf(const Conversation& c) {
    QSet<QString> out;
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
        if (value.isDouble()) {
            const double v = value.toDouble();
            out.insert(QString::number(v, 'f', 2));
            if (v == std::floor(v)) {
                out.insert(QString::number(static_cast<qint64>(v)));
            }
        } else if (value.isArray()) {
            out.insert(QString::number(value.toArray().size()));  // a count of what it lists
            for (const QJsonValue& item : value.toArray()) {
                walk(item);
            }
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                walk(it.value());
            }
            if (object.contains("heldBack") && object.contains("earlier")) {
                const QJsonObject earlier = object.value("earlier").toObject();
                const QJsonObject held = object.value("heldBack").toObject();
                out.insert(QString::number(earlier.value("trades").toInt() +
                                           held.value("trades").toInt()));
                out.insert(QString::number(
                    earlier.value("fees").toDouble() + held.value("fees").toDouble(), 'f', 2));
                const qint64 days =
                    QDateTime::fromString(held.value("from").toString(), Qt::ISODateWithMs)
                        .daysTo(
                            QDateTime::fromString(held.value("to").toString(), Qt::ISODateWithMs));
                out.insert(QString::number(days));
            }
        }
    };
    for (const QJsonValue& result : c.results) {
        walk(result);
    }
    return out;
}

QStringList figuresWritten(const QString& reply) {
    static const QRegularExpression fence(QStringLiteral("```strategy\\n[\\s\\S]*?\\n```"));
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    QString prose = reply;
    prose.remove(fence);
    QStringList out;
    for (auto it = number.globalMatch(prose); it.hasNext();) {
        out << it.next().captured(0);
    }
    return out;
}

TEST(Responder, EveryFigureOfAReplyComesFromTheTurnsToolResults) {
    const Runner review = [](const PlannedCall& call, const Conversation&) -> QJsonValue {
        if (call.name == u"bot_report") {
            return QJsonObject{
                {"pnl", -12.34}, {"fees", 3.5}, {"tradeCount", 7}, {"worstTradeId", 42}};
        }
        return QJsonObject{
            {"tradeId", 42}, {"symbol", "GLD"}, {"candidates", QJsonArray{"GLD", "SLV", "CPR"}}};
    };
    const Conversation conversations[] = {
        converse("The 2 contracts with the lowest RSI, rebalanced every 4 hours",
                 floorWith({3.25})),
        converse("A basket bot", floorWith({-0.5, 0.0, -2.0})),
        converse("A basket bot", floorWith({2.0}, true, true)),
        converse("Review my bot's week", review),
    };
    for (const Conversation& c : conversations) {
        const QSet<QString> given = figuresOf(c);
        const QStringList written = figuresWritten(c.reply);
        EXPECT_FALSE(written.isEmpty()) << c.reply.toStdString();
        for (const QString& figure : written) {
            EXPECT_TRUE(given.contains(figure))
                << figure.toStdString() << " is no figure of the tool results in:\n"
                << c.reply.toStdString();
        }
    }
    // The request's strategy: the indicator named, lowest first, the count and the rebalance.
    const Conversation& rsi = conversations[0];
    for (const QString& text : rsi.checkedTexts) {
        EXPECT_TRUE(text.contains("score ta.rsi(close, length) ascending")) << text.toStdString();
        EXPECT_TRUE(text.contains("pick top 2"));
        EXPECT_TRUE(text.contains("rebalance every 4h"));
    }
    EXPECT_TRUE(blockOf(rsi.reply).contains("ta.rsi")) << rsi.reply.toStdString();
}

// A change request edits only the line it names, keeps every other line, blank line and comment
// as written, and its reply names the change; the block is the text as changed, checked and
// backtested whatever its result.
TEST(Responder, AChangeRequestEditsOnlyTheLineItNamesAndSaysSo) {
    const struct {
        QString ask;
        QString from, to;  // the line that changes (none: added), and what it becomes (none:
                           // removed)
        QString named;     // how the reply names the change
    } cases[] = {
        {"Keep everything else, but change the stop to 2 ATR instead of 3",
         "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 2 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 2 × ATR"},
        {"Change the stop from 3 ATR to 2 ATR", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 2 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 2 × ATR"},
        {"Set the target to 4 ATR", "target 6 * ta.atr(14) on 1d", "target 4 * ta.atr(14) on 1d",
         "target 6 × ATR → 4 × ATR"},
        {"Make it hold 2 instead of 3", "pick top 3", "pick top 2", "pick top 3 → top 2"},
        {"Change \"hold 3\" to \"hold 2\" and backtest it", "pick top 3", "pick top 2",
         "pick top 3 → top 2"},
        {"Change the rebalance from every 12 hours to daily", "rebalance every 12h",
         "rebalance daily at 00:00 UTC", "rebalance every 12h → daily at 00:00 UTC"},
        {"Switch it to rebalance every 4 hours", "rebalance every 12h", "rebalance every 4h",
         "rebalance every 12h → every 4h"},
        {"Add a trail after 2 ATR by 1 ATR", "", "trail after 2 atr by 1 atr",
         "added trail after 2 atr by 1 atr"},
        {"Switch the universe to crypto", "universe crypto, indices", "universe crypto",
         "universe crypto, indices → crypto"},
        {"Risk at most 1% per position instead of equal weights", "weight equal",
         "size risk 1% per position", "weight equal → size risk 1% per position"},
        {"Lower the kill switch to 10%", "kill at drawdown 15%", "kill at drawdown 10%",
         "kill at drawdown 15% → 10%"},
        {"Change \"lookback = 240\" to \"lookback = 120\"", "input lookback = 240 (72..720)",
         "input lookback = 120 (72..720)", "input lookback 240 (72..720) → 120 (72..720)"},
        {"Rename it to \"Crypto pair\"", "strategy \"Trend three\"", "strategy \"Crypto pair\"",
         "name \"Trend three\" → \"Crypto pair\""},
        {"Set the cap to 5000", "", "cap 5000", "added cap 5000"},
        // A study's length that is an input's name sets that input; a number named sets that
        // number, the rest of its line (its comment too) as written.
        {"Change the ROC lookback in the score to 120", "input lookback = 240 (72..720)",
         "input lookback = 120 (72..720)", "input lookback 240 (72..720) → 120 (72..720)"},
        {"Change the 14 in the stop to 20", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 3 * ta.atr(20) on 1d # wide on purpose",
         "stop 3 * ta.atr(14) on 1d → 3 * ta.atr(20) on 1d"},
        {"Rank by the lowest score", "score ta.roc(close, lookback)",
         "score ta.roc(close, lookback) ascending",
         "score ta.roc(close, lookback) → score ta.roc(close, lookback) ascending"},
        {"Use RSI for the score", "score ta.roc(close, lookback)", "score ta.rsi(close, 14)",
         "score ta.roc(close, lookback) → score ta.rsi(close, 14)"},
        {"Remove the target", "target 6 * ta.atr(14) on 1d", "", "removed target 6 × ATR"},
        // Whatever the verb, its spelling or where the value stands: the line named.
        {"Bump the stop to 4 ATR.", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Move the stop to 4 ATR.", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Try a 4 ATR stop.", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Go with a four ATR stop", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"I'd like the stop at 4 ATR", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Could the stop be 4 ATR?", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Chnage the stop to 4 ATR.", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 4 * ta.atr(14) on 1d # wide on purpose", "stop 3 × ATR → 4 × ATR"},
        {"Cut the pick count to 2.", "pick top 3", "pick top 2", "pick top 3 → top 2"},
        {"Kill at 10% drawdown.", "kill at drawdown 15%", "kill at drawdown 10%",
         "kill at drawdown 15% → 10%"},
        {"Change the kill switch to twelve percent", "kill at drawdown 15%", "kill at drawdown 12%",
         "kill at drawdown 15% → 12%"},
        // "Keep … top N" is the keep rule's; "on the hourly" the line's bars; a time without
        // "at" the schedule's.
        {"Tighten the keep rule to the top 4.", "keep while rank <= 5", "keep while rank <= 4",
         "keep while rank <= 5 → 4"},
        {"Keep up to rank 6", "keep while rank <= 5", "keep while rank <= 6",
         "keep while rank <= 5 → 6"},
        {"Make it a long/short strategy", "pick top 3", "pick top 3, short bottom 3",
         "pick top 3 → top 3, short bottom 3"},
        {"Read the stop on the hourly bars", "stop 3 * ta.atr(14) on 1d # wide on purpose",
         "stop 3 * ta.atr(14) on 1h # wide on purpose",
         "stop 3 * ta.atr(14) on 1d → 3 * ta.atr(14) on 1h"},
        {"Rebalance daily, 00:10 UTC", "rebalance every 12h", "rebalance daily at 00:10 UTC",
         "rebalance every 12h → daily at 00:10 UTC"},
        // One contract taken out of the universe or added, the rest of the line as written.
        {"Drop BTC from the universe", "universe crypto, indices",
         "universe crypto, indices except BTC",
         "universe crypto, indices → crypto, indices except "
         "BTC"},
        {"Add Gold to the universe", "universe crypto, indices", "universe crypto, indices, GLD",
         "universe crypto, indices → crypto, indices, GLD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        const Conversation talk =
            converse(c.ask, floorWith({-0.8}), kAllTools, {}, systemWithEditor(kCurrent));
        EXPECT_EQ(namesOf(talk), (QStringList{"list_contracts", "check_strategy", "backtest"}));
        const QString block = blockOf(talk.reply) + u'\n';
        EXPECT_EQ(linesOnlyIn(kCurrent, block),
                  c.from.isEmpty() ? QStringList{} : QStringList{c.from})
            << talk.reply.toStdString();
        EXPECT_EQ(linesOnlyIn(block, kCurrent), c.to.isEmpty() ? QStringList{} : QStringList{c.to})
            << talk.reply.toStdString();
        EXPECT_EQ(block.count(u'\n'),
                  kCurrent.count(u'\n') + (c.from.isEmpty() ? 1 : 0) - (c.to.isEmpty() ? 1 : 0))
            << "every other line kept, the blank ones too";
        EXPECT_TRUE(talk.reply.startsWith(
            QStringLiteral("Changed in your Trend three in the editor: %1. Every other line is as "
                           "it was. ")
                .arg(c.named)))
            << talk.reply.toStdString();
        EXPECT_TRUE(talk.reply.contains("-0.80%")) << "its own backtest, losing or not";
        ASSERT_EQ(talk.checkedTexts.size(), 1u);
        EXPECT_EQ(talk.checkedTexts[0].trimmed(), block.trimmed()) << "checked as changed";
    }
    // Many changes in one ask: each named once, in the order of the text's lines, as the line by
    // line comparison finds them.
    const Conversation many = converse(
        "Keep everything else, but change the stop from 3 ATR to 2 ATR instead, add `exit if "
        "close < ta.sma(close, 20) on 1h`, trail after 2 atr by 1 atr with breakeven, hold 2, "
        "remove the kill switch, rebalance every 4 hours, risk at most 1% and trade only Bitcoin",
        floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
    EXPECT_TRUE(many.reply.startsWith(
        "Changed in your Trend three in the editor: universe crypto, indices → BTC; pick top 3 → "
        "top 2; weight equal → size risk 1% "
        "per position; rebalance every 12h → every 4h; added exit if close < ta.sma(close, 20) on "
        "1h; stop 3 × ATR → 2 × ATR; removed kill at drawdown 15%; added trail after 2 atr by 1 "
        "atr, breakeven. Every other line is as it was. "))
        << many.reply.toStdString();
    // "Both", or mentions joined by "and" alone: the value said once for every line named.
    for (const QString& ask : {QStringLiteral("Change the stop and the target to 5 ATR"),
                               QStringLiteral("Set both the stop and the target to five ATR")}) {
        const Conversation both =
            converse(ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
        EXPECT_TRUE(
            both.reply.startsWith("Changed in your Trend three in the editor: stop 3 × ATR "
                                  "→ 5 × ATR; target 6 × ATR → 5 × ATR. "))
            << ask.toStdString() << "\n"
            << both.reply.toStdString();
    }
    // A timeframe one of them names holds for both.
    const Conversation hourly =
        converse("Move both the stop and the target to 5 ATR on the hourly", floorWith({1.0}),
                 kAllTools, {}, systemWithEditor(kCurrent));
    EXPECT_TRUE(hourly.reply.startsWith(
        "Changed in your Trend three in the editor: stop 3 * ta.atr(14) on 1d → 5 * ta.atr(14) on "
        "1h; target 6 * ta.atr(14) on 1d → 5 * ta.atr(14) on 1h. "))
        << hourly.reply.toStdString();
}

// Words that name no line it can change, or ask for what is so already, get a reply that says
// so and carries no block; nothing is checked or backtested.
TEST(Responder, AChangeItCannotMapSaysSoAndProposesNothing) {
    for (const QString& ask :
         {QStringLiteral("Make it better"), QStringLiteral("Change it so that it wins more"),
          QStringLiteral("Set the stop to 3 ATR"),
          QStringLiteral("Make the stop-loss a little tighter, please.")}) {
        SCOPED_TRACE(ask.toStdString());
        const Conversation talk =
            converse(ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
        EXPECT_EQ(namesOf(talk), (QStringList{"list_contracts"}));
        EXPECT_TRUE(blockOf(talk.reply).isEmpty()) << talk.reply.toStdString();
        EXPECT_FALSE(talk.reply.contains("```")) << talk.reply.toStdString();
    }
    const Conversation vague =
        converse("Make it better", floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
    EXPECT_TRUE(vague.reply.startsWith(
        "I could not tell which line of your Trend three in the editor that changes, so I changed "
        "nothing. I can change any of its lines: "))
        << vague.reply.toStdString();
    const Conversation same = converse("Set the stop to 3 ATR", floorWith({1.0}), kAllTools, {},
                                       systemWithEditor(kCurrent));
    EXPECT_EQ(same.reply,
              "Your Trend three in the editor has that already: stop 3 × ATR. What should change?");
    const Conversation tighter =
        converse("Make the stop-loss a little tighter, please.", floorWith({1.0}), kAllTools, {},
                 systemWithEditor(kCurrent));
    EXPECT_EQ(tighter.reply,
              "I changed nothing in your Trend three in the editor: you did not say what it should "
              "become (now: stop 3 × ATR). Say the new value, for example \"set the stop to 2.5 "
              "ATR\".");
    // Words that name a line, a study or a number the strategy does not hold in that way: the
    // reply says what it could not map and lists what it can change.
    // Its example is an ask of the line that stopped it, with a value that line does not have.
    const struct {
        QString ask, why, example;
    } unmapped[] = {
        {"Change the SMA length in the score to 50",
         "the score `score ta.roc(close, lookback)` uses no SMA", "\"rank by RSI\""},
        {"Change the 7 in the stop to 5", "the stop `stop 3 * ta.atr(14) on 1d` has no 7",
         "\"set the stop to 2.5 ATR\""},
        {"Change the skip rule to 30", "it has no skip rule",
         "\"add `skip if close < ta.sma(close, 50) on 1d`\""},
        {"Change the 14 to 21",
         "14 stands in 2 lines, `stop 3 * ta.atr(14) on 1d` and `target 6 * ta.atr(14) on 1d`: "
         "say which",
         "\"change the 14 in the stop to 21\""},
        {"Change the EMA length to 10", "no line uses EMA", "\"change the "},
        // A line the text does not have is not added where the words speak of it as there.
        {"Lower the cap from 20,000 to 10,000.", "it has no cap", "\"set the cap to 10000\""},
        {"Change the trail to 1 ATR", "it has no trail", "\"trail after 3 atr by 1 atr\""},
        // What the words ask for that the line cannot take, as it was read.
        {"Change the stop to 3 ticks",
         "the stop `stop 3 * ta.atr(14) on 1d` cannot be set to 3 "
         "ticks",
         "\"set the stop to 2.5 ATR\""},
        {"Change the rebalance to 00:10 UTC",
         "the rebalance `rebalance every 12h` runs at no time of day: say \"daily at 00:10 UTC\" "
         "or \"weekly on monday at 00:10 UTC\"",
         "\"rebalance daily at 00:10 UTC\""},
        {"Drop Gold from the universe", "the universe `universe crypto, indices` holds no GLD",
         "\"drop indices from the universe\""},
    };
    for (const auto& c : unmapped) {
        SCOPED_TRACE(c.ask.toStdString());
        const Conversation talk =
            converse(c.ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
        EXPECT_EQ(namesOf(talk), (QStringList{"list_contracts"}));
        EXPECT_TRUE(talk.reply.startsWith(
            QStringLiteral("I could not tell which line of your Trend three in the editor that "
                           "changes, so I changed nothing: %1. I can change any of its lines: the "
                           "universe `universe crypto, indices`, the input `input lookback = 240 "
                           "(72..720)`, the score `score ta.roc(close, lookback)`, ")
                .arg(c.why)))
            << talk.reply.toStdString();
        EXPECT_TRUE(talk.reply.contains("; or add a trail, a cap, for example " + c.example))
            << talk.reply.toStdString();
        EXPECT_FALSE(talk.reply.contains("```"));
    }
    // A time for a schedule the text does not hold (its line misspelt) names the kind of line.
    QString unscheduled = kCurrent;
    unscheduled.replace("rebalance every 12h", "rebalnce every 12h");
    const Conversation timed = converse("Rebalance at 00:10 UTC.", floorWith({1.0}), kAllTools, {},
                                        systemWithEditor(unscheduled));
    EXPECT_TRUE(timed.reply.contains("a rebalance runs at no time of day"))
        << timed.reply.toStdString();
}

// The strategy a change edits is the proposal the talk is on; once the trader saved or
// discarded it, the editor's text. A request for a new bot is a new draft from the starters.
TEST(Responder, AChangeEditsTheOpenProposalElseTheEditorsText) {
    QString proposed = kCurrent;
    proposed.replace("universe crypto, indices", "universe crypto");
    const QJsonArray earlier{
        QJsonObject{{"role", "user"}, {"content", "A trend bot"}},
        proposalReply(QStringLiteral("Here it is."), proposed),
    };
    const QString ask = QStringLiteral("Change it to hold 2");
    QString expected = proposed;
    expected.replace("pick top 3", "pick top 2");
    const Conversation open =
        converse(ask, floorWith({1.0}), kAllTools, earlier, systemWithEditor(kCurrent), QString());
    EXPECT_EQ(blockOf(open.reply), expected.trimmed()) << open.reply.toStdString();
    // The app shows it against the editor's text: the reply names the line the proposal had
    // changed already too.
    EXPECT_TRUE(open.reply.startsWith(
        "Changed in my unsaved proposal on the card (Trend three): pick top 3 → top 2. My last "
        "proposal's changes to your text stay: universe crypto, indices → crypto. Every other line "
        "is as it was. "))
        << open.reply.toStdString();
    expected = kCurrent;
    expected.replace("pick top 3", "pick top 2");
    for (const QString& note : {QStringLiteral("[The trader discarded your proposal.]"),
                                QStringLiteral("[The trader saved your proposal as version 4.]")}) {
        const Conversation settled =
            converse(ask, floorWith({1.0}), kAllTools, earlier, systemWithEditor(kCurrent), note);
        EXPECT_EQ(blockOf(settled.reply), expected.trimmed()) << note.toStdString();
    }
    // A new bot: a draft from the starters.
    const struct {
        QString ask;
        QString starter;
    } others[] = {{"Switch to a momentum bot", "strategy \"Slow momentum\""},
                  {"Set up a new basket strategy on crypto", "strategy \"Equal basket\""}};
    for (const auto& other : others) {
        const Conversation draft =
            converse(other.ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(kCurrent));
        EXPECT_TRUE(blockOf(draft.reply).startsWith(other.starter))
            << other.ask.toStdString() << "\n"
            << draft.reply.toStdString();
        // It says first that it would take the place of the trader's strategy.
        EXPECT_TRUE(draft.reply.startsWith(
            QStringLiteral("This new strategy, %1, replaces your Trend three in the editor if you "
                           "save it. ")
                .arg(other.starter.mid(10).chopped(1))))
            << draft.reply.toStdString();
    }
    // Words that name nothing of it are no ask for another strategy.
    const Conversation hello = converse("Hi, what do you think?", floorWith({1.0}), kAllTools, {},
                                        systemWithEditor(kCurrent));
    EXPECT_EQ(namesOf(hello), (QStringList{"list_contracts"}));
    EXPECT_TRUE(hello.reply.endsWith("For a new strategy in place of it, ask for one."))
        << hello.reply.toStdString();
}

// Each reply names the text it read: the unsaved proposal on the card, the version the trader
// saved (also in a later turn), the editor's text; and an ask the proposal cannot answer that
// the editor's text can says so.
TEST(Responder, AChangeNamesTheTextItRead) {
    QString proposed = kCurrent;
    proposed.replace("keep while rank <= 5", "keep while rank <= 6");
    const QJsonObject asked{{"role", "user"}, {"content", "Keep up to rank 6"}};
    const QJsonObject answered = proposalReply(QStringLiteral("Changed."), proposed);
    const QString saved = QStringLiteral("[The trader saved your proposal as version 4.]");
    const struct {
        QJsonArray earlier;
        QString editor, note, ask, starts;
    } cases[] = {
        {{asked, answered},
         kCurrent,
         {},
         "Change the 5 in the keep rule to 7",
         "I could not tell which line of my unsaved proposal on the card (Trend three) that "
         "changes, so I changed nothing: the keep rule `keep while rank <= 6` has no 5. Your text "
         "in the editor has what you name: to change it there, discard my proposal and ask "
         "again. I can change any of its lines: "},
        {{asked, answered},
         proposed,
         saved,
         "Hold 2",
         "Changed in Trend three as you saved it (version 4): pick top 3 → top 2. Every other "
         "line is as it was. "},
        {{asked, answered,
          QJsonObject{{"role", "user"}, {"content", saved + QStringLiteral("\nReview my week")}},
          QJsonObject{{"role", "assistant"}, {"content", "You made 3 trades."}}},
         proposed,
         {},
         "Hold 2",
         "Changed in Trend three as you saved it (version 4): pick top 3 → top 2. "},
        {{asked, answered},
         kCurrent,
         QStringLiteral("[The trader discarded your proposal.]"),
         "Change the 5 in the keep rule to 7",
         "Changed in your Trend three in the editor: keep while rank <= 5 → 7. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        const Conversation talk = converse(c.ask, floorWith({1.0}), kAllTools, c.earlier,
                                           systemWithEditor(c.editor), c.note);
        EXPECT_TRUE(talk.reply.startsWith(c.starts)) << talk.reply.toStdString();
    }
}

TEST(Responder, ItReadsOnlyTheTurnSinceTheLastUserMessage) {
    // An earlier turn's review does not make this one a review, and its results are not reused.
    const QJsonArray earlier{
        QJsonObject{{"role", "user"}, {"content", "Review my week"}},
        QJsonObject{{"role", "assistant"}, {"content", "You made 3 trades."}},
    };
    const Conversation c = converse("Now a momentum bot", floorWith({1.0}), kAllTools, earlier);
    EXPECT_EQ(namesOf(c).first(), "list_contracts");
    // A bracketed note is no request: "review" inside it does not count.
    const Conversation noted =
        converse("[The trader wants a review]\nA momentum bot", floorWith({1.0}));
    EXPECT_EQ(namesOf(noted).first(), "list_contracts");
    // Only offered tools: without backtest it cannot draft, so it asks.
    const Conversation partial =
        converse("A momentum bot", floorWith({1.0}), {"list_contracts", "check_strategy"});
    EXPECT_TRUE(partial.calls.empty());
}

}  // namespace

// Several changes in one ask, removals and additions among them, over texts with comments and
// blank lines: each part is read against the text as the parts before it left it, so a removed
// or added line never moves the line another part names; a part it cannot make is said of its
// own line, or of the kind of line where the text has none.
TEST(Responder, SeveralChangesInOneAskReadEachAgainstTheLinesAsTheyStand) {
    // The stop's comment ends the line, blank lines stand after the universe, the input and the
    // rebalance, and there is no keep rule or trail.
    const QString text = QStringLiteral(
        "strategy \"Trend three\"\nuniverse crypto\n\ninput lookback = 240 (72..720)\n\n"
        "score ta.roc(close, lookback)\npick top 3\nweight equal\nrebalance every 12h\n\n"
        "stop 3 * ta.atr(14) on 1d # wide\ntarget 6 * ta.atr(14) on 1d\nkill at drawdown 15%\n");
    const QString unchanged = QStringLiteral(
        "I could not tell which line of your Trend three in "
        "the editor that changes, so I changed nothing: ");
    const struct {
        QString ask;
        QString reply;  // how the reply starts
    } cases[] = {
        // The trail it would add starts no further out than it follows: said of a trail, which
        // the text has none of yet, while the exit added and the kill switch removed stand
        // before it.
        {"Keep everything else, but change the stop from 3 ATR to 2 ATR instead, add `exit if "
         "close < ta.sma(close, 20) on 1h`, trail after 1 atr by 1 atr with breakeven, hold 2, "
         "remove the kill switch, rebalance every 4 hours, risk at most 1% and trade only Bitcoin",
         unchanged + "a trail would start after 1 and follow by 1: a trail starts further out "
                     "than it follows, so say both (\"trail after 2 atr by 1 atr\")."},
        {"Keep everything else, but change the stop from 3 ATR to 2 ATR instead, add `exit if "
         "close < ta.sma(close, 20) on 1h`, trail after 2 atr by 1 atr with breakeven, hold 2, "
         "remove the kill switch, rebalance every 4 hours, risk at most 1% and trade only Bitcoin",
         "Changed in your Trend three in the editor: universe crypto → BTC; pick top 3 → top 2; "
         "weight equal → size risk 1% per position; rebalance every 12h → every 4h; added exit if "
         "close < ta.sma(close, 20) on 1h; stop 3 × ATR → 2 × ATR; removed kill at drawdown 15%; "
         "added trail after 2 atr by 1 atr, breakeven. Every other line is as it was. "},
        // Two removals before the lines the other parts name, and a line added before them all.
        {"Remove the kill switch and the target, add a cap of 5000, and set the stop to 2 ATR",
         "Changed in your Trend three in the editor: added cap 5000; stop 3 × ATR → 2 × ATR; "
         "removed target 6 × ATR; removed kill at drawdown 15%. Every other line is as it was. "},
        // A line an earlier part removed is no longer there to change.
        {"Remove the target, then change the 6 in the target to 4",
         unchanged + "the words take out the target `target 6 * ta.atr(14) on 1d` and change it "
                     "too: say which it should be."},
        {"Remove the lookback input and set the range of lookback to 24..480",
         unchanged + "it has no input called \"lookback\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        const Conversation talk =
            converse(c.ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(text));
        EXPECT_TRUE(talk.reply.startsWith(c.reply)) << talk.reply.toStdString();
        static const QRegularExpression emptyCode(QStringLiteral("(?<!`)``(?!`)"));
        EXPECT_FALSE(talk.reply.contains(emptyCode)) << "a line named by an empty text";
    }
}

// Whatever parts an ask joins, over every starter and a trader's text of every protection, the
// reader stays inside the text's lines (a line it lost sight of would throw) and never names a
// line by an empty text.
TEST(Responder, ChangesOfEveryKindJoinedStayInsideTheText) {
    const QStringList parts{
        "remove the kill switch",
        "add `exit if close < ta.sma(close, 20) on 1h`",
        "trail after 1 atr by 1 atr",
        "trail after 3 atr by 1 atr with breakeven",
        "remove the trail",
        "remove the target",
        "change the stop from 3 ATR to 2 ATR",
        "set the range of lookback to 24..480",
        "hold 2",
        "drop the first input",
        "remove the stop",
        "rebalance every 4 hours",
        "add a cap of 5000",
        "change the 14 in the stop to 20",
        "remove the exit",
        "keep up to rank 6",
        "add `target 4 * ta.atr(14) on 1d`",
        "move the stop to the hourly",
        "make the length 10",
        "set the length to 100 and the length to 200",
    };
    const QJsonArray contracts = floorContracts();
    std::vector<QString> texts;
    for (const models::StrategyTemplate& starter :
         models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR))) {
        texts.push_back(starter.text);
    }
    texts.push_back(QStringLiteral(
        "strategy \"Breakout desk\"\ncap 25000\nuniverse crypto, indices, ETH\n\n"
        "input fast = 10 (5..50)\ninput slow = 50 (20..200)\n"
        "skip if ta.ema(close, fast) < ta.ema(close, slow) on 4h\nscore ta.roc(close, 12) on 4h\n"
        "pick top 3, short bottom 2\nsize risk 1% per position\nrebalance every 4h # often\n\n"
        "exit if ta.rsi(close, 14) > 80 on 1h\nstop 2 * ta.atr(14) on 1h\n"
        "target 3 * ta.atr(14) on 1h, sell 50%\ntarget 6 * ta.atr(14) on 1h\n"
        "move stop to entry after first target\ntrail after 3 atr by 1.5 atr\n"
        "after exit wait 2 rebalances\nkill at drawdown 12%\n"));
    // An input the trader has half written, with no value to set: asked again and again, it
    // must not grow.
    texts.push_back(
        QStringLiteral("strategy \"Half\"\nuniverse crypto\ninput length (24..720)\n"
                       "score ta.roc(close, length)\npick top 3\n"));
    int asks = 0;
    for (const QString& text : texts) {
        for (qsizetype first = 0; first < parts.size(); ++first) {
            for (qsizetype second = 0; second < parts.size(); second += 3) {
                const QString ask = parts[first] + QStringLiteral(", ") + parts[second] +
                                    QStringLiteral(" and ") +
                                    parts[(first + second + 1) % parts.size()];
                SCOPED_TRACE(ask.toStdString());
                std::optional<models::StrategyChange> change;
                ASSERT_NO_THROW(change = models::changeStrategy(text, ask, contracts));
                ASSERT_TRUE(change.has_value());
                for (const QString& said : change->unmapped + change->changes) {
                    EXPECT_FALSE(said.contains("``")) << said.toStdString();
                }
                EXPECT_LE(change->text.count(QStringLiteral("input length")), 1)
                    << "a line written over itself";
                ++asks;
            }
        }
    }
    EXPECT_EQ(asks, static_cast<int>(texts.size()) * 20 * 7);
}

}  // namespace pm::test
