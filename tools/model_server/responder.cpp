/*
 * Plans the server's next reply to a chat request, either as text or as tool calls for the client
 * to run. Nothing is kept between requests: planReply reads the messages after the last user
 * message back into a Turn of calls and results, then the chosen rule walks those results to see
 * how far the work has come. A rule thus asks for its next tool, or, once the results it needs are
 * there, writes its answer from them. Tool names, argument keys and the texts sent must therefore
 * stay the ones the later steps look for.
 */
#include "model_server/responder.h"

#include "model_server/change_questions.h"
#include "model_server/change_source.h"
#include "model_server/change_targets.h"
#include "model_server/change_warmup.h"
#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"

#include "core/number_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace pm::models {

namespace {

// One tool call of the turn and its result.
struct Exchange {
    QString name;
    QJsonObject arguments;
    // Null until the tool message with this call's id is read. failureOf takes a null for a
    // failure with empty words, so a call left without an answer is not mistaken for a success.
    QJsonValue result;
};

struct Turn {
    QString text;   // the last user message without its bracketed notes
    QString lower;  // the same, lower-cased
    std::vector<Exchange> exchanges;
};

// Drops the lines that are wholly one bracketed note, so that their words do not steer the choice
// of rule, starter or change. Blanks around a line are ignored for the test but kept in the
// result: "  [page: editor]  " goes, while "use [BTC] only" stays because it does not begin with a
// bracket.
QString withoutNotes(const QString& content) {
    QStringList kept;
    for (const QString& line : content.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!(trimmed.startsWith(u'[') && trimmed.endsWith(u']'))) {
            kept.append(line);
        }
    }
    return kept.join(u'\n').trimmed();
}

// Gives an object or array where the content parses as one, and otherwise the content itself as a
// string. QJsonDocument does not take a bare word or sentence, so a tool that answers "timed out"
// yields that string, which failureOf then quotes as the failure.
QJsonValue parsedResult(const QString& content) {
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    return content;
}

// Collects what happened since the last user message; tool calls of earlier turns are left out, so
// a new ask starts its steps from the beginning. Without a user message the Turn stays empty. A
// tool message is matched to its call by id, not by position, so the results of several calls in
// one reply may come in a different order from the calls.
Turn readTurn(const QJsonArray& messages) {
    qsizetype lastUser = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].toObject().value("role").toString() == u"user") {
            lastUser = i;
        }
    }
    Turn turn;
    if (lastUser < 0) {
        return turn;
    }
    turn.text = withoutNotes(messageContentText(messages[lastUser].toObject().value("content")));
    turn.lower = turn.text.toLower();
    QHash<QString, std::size_t> byId;
    for (qsizetype i = lastUser + 1; i < messages.size(); ++i) {
        const QJsonObject message = messages[i].toObject();
        if (message.value("role").toString() == u"assistant") {
            for (const QJsonValue& call : message.value("tool_calls").toArray()) {
                const QJsonObject function = call.toObject().value("function").toObject();
                // The index is taken before the push, so it is the one the new exchange gets. An
                // index also stays valid when the vector grows and moves its elements, which a
                // pointer to the exchange would not.
                byId.insert(call.toObject().value("id").toString(), turn.exchanges.size());
                turn.exchanges.push_back(Exchange{
                    .name = function.value("name").toString(),
                    .arguments =
                        QJsonDocument::fromJson(function.value("arguments").toString().toUtf8())
                            .object(),
                });
            }
        } else if (message.value("role").toString() == u"tool") {
            const auto found = byId.constFind(message.value("tool_call_id").toString());
            if (found != byId.constEnd()) {
                turn.exchanges[*found].result =
                    parsedResult(messageContentText(message.value("content")));
            }
        }
    }
    return turn;
}

// What the request lets the responder call.
struct Offer {
    QSet<QString> tools;
    bool may(const QString& name) const { return tools.contains(name); }
};

// A tool_choice of "none" gives an empty offer even when the request lists tools, and planReply
// then answers from what the turn already holds. Another tool_choice, a string or an object,
// leaves the listed tools as the offer.
Offer offerOf(const QJsonObject& request) {
    Offer offer;
    if (request.value("tool_choice").toString() == u"none") {
        return offer;
    }
    for (const QJsonValue& tool : request.value("tools").toArray()) {
        offer.tools.insert(tool.toObject().value("function").toObject().value("name").toString());
    }
    return offer;
}

// Gives the first call of that name, not the latest, which suits the rules that call a tool for
// one purpose in a turn. draft(), which may check and backtest several texts, walks the exchanges
// itself. The pointer is into the Turn and lasts as long as its exchanges are left unchanged.
const Exchange* findExchange(const Turn& turn, const QString& name) {
    for (const Exchange& exchange : turn.exchanges) {
        if (exchange.name == name) {
            return &exchange;
        }
    }
    return nullptr;
}

// Why the floor refused a call, in words with its limit (the floor's README, Backtests).
QString refusalWhy(const QJsonObject& result) {
    const QString code = result.value("refused").toString();
    const QString limit =
        result.contains("limit") ? QString::number(result.value("limit").toDouble()) : QString();
    if (code == u"lookbackTooLong") {
        return QStringLiteral(
                   "a backtest reads at most %1 days of bars before its span, for the "
                   "lookbacks of every line")
            .arg(limit.isEmpty() ? QStringLiteral("120") : limit);
    }
    if (code == u"tooMany") {
        return QStringLiteral(
                   "it runs at most %1 backtests an hour for a trader, and this hour's "
                   "are used: ask again later")
            .arg(limit.isEmpty() ? QStringLiteral("30") : limit);
    }
    if (code == u"busy") {
        return QStringLiteral("your last backtest still runs: ask again once it ends");
    }
    if (code == u"tooLong") {
        return limit.isEmpty()
                   ? QStringLiteral("it ran past the time the floor gives a backtest")
                   : QStringLiteral("it ran past the %1 ms the floor gives a backtest").arg(limit);
    }
    if (code == u"unavailable") {
        return QStringLiteral("the floor runs no backtests just now: ask again later");
    }
    if (code == u"badSweep") {
        return QStringLiteral(
                   "it runs a sweep of at most %1 combinations of values its inputs' "
                   "ranges allow")
            .arg(limit.isEmpty() ? QStringLiteral("64") : limit);
    }
    // A code with no words of its own falls through to the first error of the result. first() of
    // an empty QJsonArray is an undefined value whose toObject() is empty, so a result without
    // errors reaches the last line without a special case.
    const QJsonObject first = result.value("errors").toArray().first().toObject();
    if (!first.isEmpty()) {
        return QStringLiteral("its check finds line %1: %2")
            .arg(first.value("line").toInt())
            .arg(first.value("message").toString());
    }
    return QStringLiteral("it gave no reason but its code");
}

// The failure a result reports, or none.
std::optional<QString> failureOf(const QJsonValue& result) {
    const QJsonObject object = result.toObject();
    // An error of the tool itself comes before a refusal, so a result with both is reported by its
    // error. A check that finds faults in a strategy ("ok": false with errors) is not a failure
    // here: the tool did its work, and draft() and change() handle that verdict themselves.
    if (object.contains("error")) {
        return object.value("error").toString();
    }
    if (object.contains("refused")) {
        return QStringLiteral("the floor refused it: %1 (%2)")
            .arg(refusalWhy(object), object.value("refused").toString());
    }
    // A tool's success is an object or an array, so a string here is the tool's own words of what
    // went wrong, as parsedResult passed them on.
    if (!result.isObject() && !result.isArray()) {
        return result.toString();
    }
    return std::nullopt;
}

ReplyPlan quoting(const QString& tool, const QString& failure) {
    return ReplyPlan{.content = QStringLiteral("%1 did not work: %2. Shall I try again, or change "
                                               "something first?")
                                    .arg(tool, failure)};
}

ReplyPlan calling(std::vector<PlannedCall> calls) {
    return ReplyPlan{.calls = std::move(calls)};
}

// A figure of a tool result as the app writes it: 2 decimals, no sign on one that shows as zero.
QString figure(double value) {
    return core::doubleToFixedQString(core::shownSign(value, 2) == 0 ? 0.0 : value, 2);
}

QString strategyName(const QString& text) {
    // The multiline option lets ^ match at the start of a line, so comments or blank lines may
    // stand before the strategy line. A text without such a line is called "The draft", which
    // keeps the sentences built around the name whole.
    static const QRegularExpression name(QStringLiteral("^\\s*strategy\\s+\"([^\"]*)\""),
                                         QRegularExpression::MultilineOption);
    const auto match = name.match(text);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("The draft");
}

QString block(const QString& text) {
    return QStringLiteral("```strategy\n") + text.trimmed() + QStringLiteral("\n```");
}

// One backtest of the turn as its result gives it. Every figure the replies write is read from
// here: the two periods' figures, the whole test's trades and fees (the two periods summed, as
// the app's backtest card shows them) and the held-back period's length.
struct Backtest {
    QString text;
    QJsonObject result;
    bool swept = false;
    QJsonObject period(const char* name) const { return result.value(name).toObject(); }
    // A figure missing from the result reads as 0, which worthRunning() does not count as a gain.
    double heldBack() const { return period("heldBack").value("returnPercent").toDouble(); }
    double earlier() const { return period("earlier").value("returnPercent").toDouble(); }
    double holdReturn() const { return period("heldBack").value("holdReturnPercent").toDouble(); }
    int heldBackTrades() const { return period("heldBack").value("trades").toInt(); }
    int trades() const { return period("earlier").value("trades").toInt() + heldBackTrades(); }
    double fees() const {
        return period("earlier").value("fees").toDouble() +
               period("heldBack").value("fees").toDouble();
    }
    // "the held-back 14 days" from the period's own dates, else "the held-back days".
    QString heldBackSpan() const {
        const QDateTime from =
            QDateTime::fromString(period("heldBack").value("from").toString(), Qt::ISODateWithMs);
        const QDateTime to =
            QDateTime::fromString(period("heldBack").value("to").toString(), Qt::ISODateWithMs);
        if (!from.isValid() || !to.isValid() || !(to > from)) {
            return QStringLiteral("the held-back days");
        }
        // Rounded to the nearest day, so a period that is a little short of whole days keeps its
        // natural length: 13 days and 23 hours are 13.96 days and show as 14.
        const qint64 days = qRound64(static_cast<double>(from.msecsTo(to)) / 86'400'000.0);
        return QStringLiteral("the held-back %1 days").arg(days);
    }
    // The presence of the key decides, here and in simulated(); its value is not read.
    bool killed() const { return result.contains("killSwitch"); }
    bool simulated() const { return result.contains("simulated"); }
    // The one test of success for a draft: a gain above zero in the held-back period and no stop
    // by the kill switch. Exactly 0% does not pass, and neither does a good earlier period with a
    // loss in the held-back one.
    bool worthRunning() const { return heldBack() > 0 && !killed(); }
};

std::vector<Backtest> backtestsOf(const Turn& turn) {
    std::vector<Backtest> out;
    for (const Exchange& exchange : turn.exchanges) {
        const QJsonObject result = exchange.result.toObject();
        // A refused or failed backtest has no "heldBack" figures and is left out, so a caller sees
        // finished runs alone and an empty list means that there is nothing to report. The order
        // is that of the calls.
        if (exchange.name == u"backtest" && result.contains("heldBack")) {
            out.push_back(
                Backtest{.text = exchange.arguments.value("text").toString(),
                         .result = result,
                         .swept = !exchange.arguments.value("sweep").toObject().isEmpty()});
        }
    }
    return out;
}

// The text a new strategy takes the place of, as a reply names it: the editor's (the card shows
// a proposal against it), else the open proposal.
QString replacedWords(const ChangeSource& source) {
    if (source.kind == ChangeSource::Kind::proposal && source.editor) {
        // Wraps the editor's text in a source of its own, without the proposal kind, so that
        // sourceWords names that text and not the proposal.
        return sourceWords(ChangeSource{.text = *source.editor, .editor = source.editor});
    }
    if (source.kind == ChangeSource::Kind::proposal) {
        const std::optional<QString> name = nameOf(source.text);
        return name ? QStringLiteral("my earlier proposal on the card (%1)").arg(*name)
                    : QStringLiteral("my earlier proposal on the card");
    }
    return sourceWords(source);
}

// A new strategy's reply says first what it replaces: "This new strategy, Equal basket,
// replaces your Daily trend in the editor."
QString replacing(const std::optional<QString>& replaced, const QString& text) {
    if (!replaced) {
        return {};
    }
    return QStringLiteral("This new strategy, %1, replaces %2 if you save it. ")
        .arg(strategyName(text), *replaced);
}

// Rule 1: an answer without tools from the turn's backtests.
ReplyPlan answerNow(const Turn& turn, const std::optional<QString>& replaced) {
    const std::vector<Backtest> backtests = backtestsOf(turn);
    if (backtests.empty()) {
        return ReplyPlan{.content = QStringLiteral(
                             "What should the bot trade, how often should it rebalance, and how "
                             "much may it use and risk? Long only, or long and short?")};
    }
    QStringList lines{QStringLiteral("Here is what I tried:")};
    const Backtest* best = nullptr;
    for (const Backtest& backtest : backtests) {
        lines.append(
            QStringLiteral("- %1%2: held back %3%, earlier %4%, %5 trades in all%6%7")
                .arg(strategyName(backtest.text),
                     backtest.swept ? QStringLiteral(" (swept)") : QString(),
                     figure(backtest.heldBack()), figure(backtest.earlier()),
                     QString::number(backtest.trades()),
                     backtest.killed() ? QStringLiteral(", stopped by the kill switch") : QString(),
                     backtest.simulated() ? QStringLiteral(" (simulated history)") : QString()));
        // A swept run is listed above but cannot be the best, because its figures do not belong to
        // the one text that would be shown in the block. The comparison is strict, so the earlier
        // of two equal runs stays. With held-back returns of 1.2%, 3.4% (swept) and 2.0%, the best
        // is the 2.0% one.
        if (!backtest.swept && backtest.worthRunning() &&
            (best == nullptr || backtest.heldBack() > best->heldBack())) {
            best = &backtest;
        }
    }
    QString reply = lines.join(u'\n');
    if (best != nullptr) {
        // The note about the replaced strategy is added only where a block follows, since a reply
        // without a block offers nothing to save.
        reply = replacing(replaced, best->text) + reply;
        reply +=
            QStringLiteral("\n\nThe best is %1, with %2% over %3.\n\n")
                .arg(strategyName(best->text), figure(best->heldBack()), best->heldBackSpan()) +
            block(best->text);
    } else {
        reply += QStringLiteral(
            "\n\nNone of them is worth running. Should I try another style, "
            "or change the contracts or the rebalance?");
    }
    return ReplyPlan{.content = reply};
}

// Rule 2: a review of what the bot did.
ReplyPlan review(const Turn& turn, const Offer& offer) {
    const Exchange* report = findExchange(turn, QStringLiteral("bot_report"));
    const bool week = turn.lower.contains(u"week") || turn.lower.contains(u"7 days");
    // The review takes up to three requests: the first asks for the report, the second for the
    // explanation of the worst trade where the report names one and the tool is offered, and the
    // last writes the reply. Each step is recognised by the exchange the one before it left in the
    // turn.
    if (report == nullptr) {
        if (!offer.may(QStringLiteral("bot_report"))) {
            return answerNow(turn, std::nullopt);
        }
        return calling(
            {{QStringLiteral("bot_report"), QJsonObject{{"period", week ? "week" : "today"}}}});
    }
    if (const auto failure = failureOf(report->result)) {
        return quoting(QStringLiteral("The bot report"), *failure);
    }
    const QJsonObject data = report->result.toObject();
    const Exchange* explained = findExchange(turn, QStringLiteral("explain_trade"));
    if (explained == nullptr && data.contains("worstTradeId") &&
        offer.may(QStringLiteral("explain_trade"))) {
        // The id goes back as the JSON value the report gave, so it keeps its type whether it is a
        // number or a string.
        return calling({{QStringLiteral("explain_trade"),
                         QJsonObject{{"trade_id", data.value("worstTradeId")}}}});
    }
    // The period is read from the arguments of the call that was made, not from the user's words
    // again, so the sentence names the span that the figures cover.
    QString reply =
        QStringLiteral("%1 your bot closed %2 trades: P&L %3 ZLD after %4 ZLD in fees.")
            .arg(report->arguments.value("period").toString() == u"week"
                     ? QStringLiteral("Over the past week")
                     : QStringLiteral("Today"))
            .arg(data.value("tradeCount").toInt())
            .arg(figure(data.value("pnl").toDouble()), figure(data.value("fees").toDouble()));
    if (explained != nullptr) {
        if (const auto failure = failureOf(explained->result)) {
            return quoting(QStringLiteral("Explaining the worst trade"), *failure);
        }
        const QJsonObject why = explained->result.toObject();
        // toVariant() lets the trade's id be a number or a string; toString() directly on a JSON
        // number would give an empty text.
        reply +=
            QStringLiteral(" The worst was trade %1 in %2, picked among %3 candidates.")
                .arg(why.value("tradeId").toVariant().toString(), why.value("symbol").toString())
                .arg(why.value("candidates").toArray().size());
    }
    return ReplyPlan{.content = reply};
}

// One input line of a strategy: its name, its present value and the ends of its allowed range.
struct Input {
    QString name;
    double value = 0;
    double low = 0;
    double high = 0;
};

// Reads the first input line that has a number and a range; one written without a range is passed
// over. "input lookback = 24 (6 .. 72)" gives lookback, 24, 6 and 72. The number pattern also
// takes dots, but for "(0.5..2)" it backs off until the two dots of the range are left over, so
// the low end is read as 0.5.
std::optional<Input> firstInput(const QString& text) {
    static const QRegularExpression input(
        QStringLiteral(
            "^\\s*input\\s+(\\w+)\\s*=\\s*(-?[\\d.]+)\\s*\\(\\s*(-?[\\d.]+)\\s*\\.\\.\\s*"
            "(-?[\\d.]+)\\s*\\)"),
        QRegularExpression::MultilineOption);
    const auto match = input.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return Input{match.captured(1), match.captured(2).toDouble(), match.captured(3).toDouble(),
                 match.captured(4).toDouble()};
}

// The calls that backtest one text: the text as it is, preceded by a sweep of its first input when
// the user speaks of comparing or sweeping. For an input of 24 within 6 to 72 the sweep tries 6,
// 24 and 72. Without an input that has a range, the words alone add no sweep.
std::vector<PlannedCall> backtestCalls(const Turn& turn, const QString& text) {
    std::vector<PlannedCall> calls;
    const bool sweep = turn.lower.contains(u"compare") || turn.lower.contains(u"sweep");
    if (const auto input = firstInput(text); sweep && input) {
        QJsonArray values{input->low, input->value, input->high};
        calls.push_back(
            {QStringLiteral("backtest"),
             QJsonObject{{"text", text}, {"sweep", QJsonObject{{input->name, values}}}}});
    }
    // The plain run is asked for in both cases, as draft() and change() build a proposal from a
    // run without a sweep. Both calls carry the same text, so draft() counts them as one draft.
    calls.push_back({QStringLiteral("backtest"), QJsonObject{{"text", text}}});
    return calls;
}

ReplyPlan proposal(const Backtest& backtest) {
    const QString sentence =
        QStringLiteral(
            "%1 made %2% over %3 against %4% for holding the universe, and %5% over the "
            "earlier history, with %6 trades and %7 ZLD in fees in all (%8 in the held-back "
            "days)%9.")
            // One pass: a strategy's name may hold a "%1" of its own.
            .arg(strategyName(backtest.text), figure(backtest.heldBack()), backtest.heldBackSpan(),
                 figure(backtest.holdReturn()), figure(backtest.earlier()),
                 QString::number(backtest.trades()), figure(backtest.fees()),
                 QString::number(backtest.heldBackTrades()),
                 backtest.simulated() ? QStringLiteral(" (simulated history)") : QString());
    return ReplyPlan{.content = sentence + QStringLiteral("\n\n") + block(backtest.text)};
}

// The tools a strategy is drafted, checked and backtested with.
const QString kListTool = QStringLiteral("list_contracts");
const QString kCheckTool = QStringLiteral("check_strategy");
const QString kBacktestTool = QStringLiteral("backtest");

bool offersDraftTools(const Offer& offer) {
    return offer.may(kListTool) && offer.may(kCheckTool) && offer.may(kBacktestTool);
}

// Rule 3: draft, check and backtest a strategy from the starters.
ReplyPlan draft(const Turn& turn, const Offer& offer,
                const std::vector<StrategyTemplate>& templates,
                const std::optional<QString>& replaced) {
    if (!offersDraftTools(offer)) {
        return answerNow(turn, replaced);
    }
    const auto contractsAt = std::find_if(turn.exchanges.begin(), turn.exchanges.end(),
                                          [&](const Exchange& e) { return e.name == kListTool; });
    if (contractsAt == turn.exchanges.end()) {
        return calling({{kListTool, QJsonObject{}}});
    }
    if (const auto failure = failureOf(contractsAt->result)) {
        return quoting(QStringLiteral("Listing the contracts"), *failure);
    }
    const QJsonArray contracts = contractsAt->result.toArray();

    // Replays the turn's calls through the steps, then asks for the next one.
    const int start = pickTemplate(templates, turn.text);
    // There must be at least one starter: templateText takes its index modulo this count.
    const int count = static_cast<int>(templates.size());
    int tried = 0;
    bool adapted = true;
    std::optional<QString> checked;  // the checked text awaiting its backtest
    QSet<QString> drafts;
    // Captures by reference, so it gives the text for the current values of tried and adapted each
    // time it is called. The starters are taken in a ring from the picked one: with 4 starters and
    // a start of 3, the tries use 3, 0 and then 1.
    const auto templateText = [&] {
        const QString& text = templates[(start + tried) % count].text;
        return adapted ? adaptTemplate(text, turn.text, contracts) : text;
    };
    // Walks what followed the contract list in the order it happened and brings tried, adapted and
    // checked to where the last request left them. Take a check that fails on the adapted text,
    // one that passes on the starter as written, and a backtest at -1%: the loop ends with tried
    // at 1, adapted true again and nothing checked, so the next call checks the second starter,
    // adapted. Changing a step's rule changes how the calls already made are read.
    for (auto it = contractsAt + 1; it != turn.exchanges.end(); ++it) {
        if (const auto failure = failureOf(it->result)) {
            return quoting(it->name == kCheckTool ? QStringLiteral("The check")
                                                  : QStringLiteral("The backtest"),
                           *failure);
        }
        const QJsonObject result = it->result.toObject();
        if (it->name == kCheckTool) {
            if (result.value("ok").toBool()) {
                const QString canonical = result.value("text").toString();
                // The check's own form of the text is preferred and goes on to the backtest; where
                // it gives none, the text that was sent is used.
                checked = canonical.isEmpty() ? it->arguments.value("text").toString() : canonical;
            } else if (adapted && templateText() != templates[(start + tried) % count].text) {
                adapted = false;  // once more as the starter is
            } else {
                // Reached when the starter as written fails, or when adapting changed nothing,
                // since checking the same text again would give the same verdict.
                const QJsonObject first = result.value("errors").toArray().first().toObject();
                return ReplyPlan{
                    .content = QStringLiteral("My draft does not check: line %1: %2. Could you "
                                              "tell me more about what the bot should do?")
                                   .arg(first.value("line").toInt())
                                   .arg(first.value("message").toString())};
            }
        } else if (it->name == kBacktestTool) {
            const Backtest run{.text = it->arguments.value("text").toString(),
                               .result = result,
                               .swept = !it->arguments.value("sweep").toObject().isEmpty()};
            // A set of texts, so that the sweep and the plain run of one draft count once. Its
            // size is the number of different drafts backtested so far.
            drafts.insert(run.text);
            if (run.swept) {
                // A sweep neither ends the drafting nor moves on to the next starter; the plain
                // run of the same text decides that.
                continue;
            }
            if (run.worthRunning()) {
                ReplyPlan reply = proposal(run);
                reply.content = replacing(replaced, run.text) + reply.content;
                return reply;
            }
            // Stops after three different drafts or when the starters run out, whichever is first,
            // and then sums up the runs. With 2 starters, tried + 1 reaches the count at the
            // second losing run. This bound is what ends the exchange when no draft gains.
            if (drafts.size() >= 3 || tried + 1 >= count) {
                return answerNow(turn, replaced);
            }
            ++tried;
            adapted = true;
            // Without this the draft that just lost would still count as awaiting its backtest,
            // and the end of the function would ask for the same run again.
            checked.reset();
        }
    }
    // A text that passed its check and has no plain backtest yet is the next to run; otherwise the
    // current starter needs its check first.
    if (checked) {
        return calling(backtestCalls(turn, *checked));
    }
    return calling({{kCheckTool, QJsonObject{{"text", templateText()}}}});
}

// A sentence that begins with words a reply names a text by: "Your Daily trend in the editor".
QString capitalised(QString words) {
    if (!words.isEmpty()) {
        words[0] = words[0].toUpper();
    }
    return words;
}

// The changes as the card shows them. Where the change edits the open proposal, the app shows
// it against the editor's text: the lines the words changed now, each as that comparison pairs
// it, and those the proposal had changed already, so that the reply names every line of the
// card's diff once.
struct CardChanges {
    QStringList now;
    QStringList earlier;
    // A line changed now that the proposal had changed already: the card shows it from the
    // editor's text, not from the proposal's.
    bool againstTheEditor = false;
};

CardChanges cardChanges(const StrategyChange& changed, const ChangeSource& source) {
    // When the words were read against the editor's own text, or the proposal does not differ from
    // it beyond outer blanks, the card's comparison is the one changeStrategy made, so its list is
    // used as it stands.
    if (source.kind != ChangeSource::Kind::proposal || !source.editor ||
        source.editor->trimmed() == source.text.trimmed()) {
        return {changed.changes, {}};
    }
    const QStringList editor = source.editor->trimmed().split(u'\n');
    // Both comparisons start from the editor's text, so a line the proposal changed and the new
    // words left alone has the same description in each. That equality is what sorts it into
    // "earlier" below; a comparison that started from the proposal could not be matched this way.
    const QStringList proposed = describeChanges(editor, source.text.trimmed().split(u'\n'));
    CardChanges out;
    for (const QString& line : describeChanges(editor, changed.text.trimmed().split(u'\n'))) {
        (proposed.contains(line) ? out.earlier : out.now).append(line);
    }
    if (out.now.isEmpty()) {
        out.now = changed.changes;  // lines put back as the editor has them
    }
    // A description that changeStrategy did not give comes from a line whose starting point
    // differs between the editor and the proposal. Say the editor picks 2, the proposal 3 and the
    // words ask for 5: the card goes from 2 to 5, while the change itself went from 3 to 5. The
    // reply then has to say which text it compares with.
    out.againstTheEditor = std::any_of(out.now.begin(), out.now.end(), [&](const QString& line) {
        return !changed.changes.contains(line);
    });
    return out;
}

QString earlierWords(const QStringList& earlier) {
    if (earlier.isEmpty()) {
        return {};
    }
    // Up to four changes are written out; from five on the reply gives their number, to stay
    // readable.
    if (earlier.size() > 4) {
        return QStringLiteral("My last proposal's %1 other changes to your text stay. ")
            .arg(earlier.size());
    }
    return QStringLiteral("My last proposal's changes to your text stay: %1. ")
        .arg(earlier.join(QStringLiteral("; ")));
}

// Where the words fit the editor's text but not the open proposal they were read against.
QString editorHint(const Turn& turn, const ChangeSource& source, const QJsonArray& contracts) {
    if (source.kind != ChangeSource::Kind::proposal || !source.editor) {
        return {};
    }
    // Tries the same words on the editor's text without proposing the outcome. The hint is given
    // only if they map there in full and change something, so the reply does not send the trader
    // to a text where the ask would fail too.
    const std::optional<StrategyChange> there =
        changeStrategy(*source.editor, turn.text, contracts);
    if (!there || !there->unmapped.isEmpty() || there->changes.isEmpty()) {
        return {};
    }
    return QStringLiteral(
        "Your text in the editor has what you name: to change it there, "
        "discard my proposal and ask again. ");
}

// What a change it cannot make says: the text it read, what it could not map, and what it can
// change.
ReplyPlan cannotMap(const Turn& turn, const ChangeSource& source,
                    const std::optional<StrategyChange>& changed, const QJsonArray& contracts) {
    // The two cases of a failed mapping: with a change object, the parts that did not map are
    // listed as the reason; without one, nothing was recognised as a change, so there is no list
    // and the reply adds that a new strategy can be asked for.
    const QString why =
        changed ? QStringLiteral(": ") + changed->unmapped.join(QStringLiteral("; ")) : QString();
    const QString offer = changed ? QString()
                                  : QStringLiteral(
                                        " For a new strategy in place of it, ask for "
                                        "one.");
    return ReplyPlan{
        .content =
            QStringLiteral("I could not tell which line of %1 that changes, "
                           "so I changed nothing%2. %3%4 Which line should "
                           "change, and to what?%5")
                .arg(sourceWords(source), why, editorHint(turn, source, contracts),
                     changeableLines(source.text, changed ? changed->example : QString()), offer)};
}

// A question about the strategy ("how many picks does it have?"): the lines it asks about as
// the text it names has them, and nothing proposed. Where a proposal is open and the question
// names neither it nor the editor's text, both where they differ.
ReplyPlan answerQuestion(const Turn& turn, const ChangeSource& source,
                         const QJsonArray& contracts) {
    // There are two texts to ask about only while a proposal is open and the editor's text is
    // known; otherwise the source is the one text to read.
    const bool open = source.kind == ChangeSource::Kind::proposal && source.editor;
    const AskedOf of = questionAskedOf(turn.text);
    const ChangeSource read = open && of == AskedOf::editor
                                  ? ChangeSource{.text = *source.editor, .editor = source.editor}
                                  : source;
    const std::optional<QString> lines = linesAskedAbout(read.text, turn.text, contracts);
    if (!lines) {
        return cannotMap(turn, read, std::nullopt, contracts);
    }
    QString reply = QStringLiteral("%1 has %2.").arg(capitalised(sourceWords(read)), *lines);
    if (open && of == AskedOf::either) {
        const std::optional<QString> there = linesAskedAbout(*source.editor, turn.text, contracts);
        // The editor's text is mentioned only where it has the lines asked about and they differ,
        // so equal answers are not given twice.
        if (there && *there != *lines) {
            reply += QStringLiteral(" Your text in the editor has %1.").arg(*there);
        }
    }
    return ReplyPlan{.content = reply + QStringLiteral(" I changed nothing: to change it, say what "
                                                       "it should become.")};
}

// A backtest of a change the floor refused: the text and the change it read, why in words with
// the floor's limit (its README, Backtests), and what would pass where the reason is the change's
// own (a line that reads too far back); nothing proposed, as nothing was backtested.
ReplyPlan backtestRefused(const ChangeSource& source, const StrategyChange& changed,
                          const QJsonObject& result) {
    const QString code = result.value("refused").toString();
    QString why = refusalWhy(result);
    QString passes;
    if (code == u"lookbackTooLong") {
        // Uses the same 120 days that refusalWhy writes when the result has no limit, so that the
        // stated limit and the suggested value agree.
        const double days = result.contains("limit") ? result.value("limit").toDouble() : 120;
        // The suggestion depends on where the long lookback comes from: a changed timeframe is
        // answered with the former one, a line the change added with that line rewritten, an
        // existing line with an ask that names its new number, and the rest with a general hint.
        // The timeframe is tested first, so it wins over a passing number.
        if (const std::optional<TooFarBack> far = tooFarBack(source.text, changed.text, days)) {
            why += QStringLiteral(", and `%1` would read %2 days")
                       .arg(far->statement, numberText(far->days));
            const std::optional<LineKind> kind = kindOf(far->statement);
            if (far->timeframeWas) {
                passes = QStringLiteral("On %1, as it was, it passes. ").arg(*far->timeframeWas);
            } else if (far->passes && far->added) {
                QString line = far->statement;
                // Replaces the number where it stands alone, so that a longer number or a name
                // which contains it is left as it is: with 200 to be replaced, "200" changes while
                // "1200", "200.5" and "ma200" do not. The number is escaped because a decimal
                // point would otherwise match any character.
                line.replace(QRegularExpression(QStringLiteral("(?<![\\w.])%1(?![\\w.])")
                                                    .arg(QRegularExpression::escape(far->number))),
                             numberText(*far->passes));
                passes =
                    QStringLiteral("With %1 in place of %2 it passes, for example \"add `%3`\". ")
                        .arg(numberText(*far->passes), far->number, line);
            } else if (far->passes && kind) {
                static const QRegularExpression input(QStringLiteral("^input\\s+(\\w+)"));
                // The ask is worded as the trader could send it back: an input is set by its name,
                // while a number in another kind of line is named by its old value and the line it
                // is in.
                const QString ask =
                    kind == LineKind::input
                        ? QStringLiteral("set %1 to %2")
                              .arg(input.match(far->statement).captured(1),
                                   numberText(*far->passes))
                        : QStringLiteral("change the %1 in %2 to %3")
                              .arg(far->number, kindWords(*kind), numberText(*far->passes));
                passes = QStringLiteral("With %1 in place of %2 it passes, for example \"%3\". ")
                             .arg(numberText(*far->passes), far->number, ask);
            } else {
                passes = QStringLiteral("A shorter lookback in it passes. ");
            }
        }
    }
    return ReplyPlan{
        .content = QStringLiteral("The floor did not backtest %1 as changed (%2): %3 (%4). %5I "
                                  "proposed nothing. How should it go?")
                       .arg(sourceWords(source), changed.changes.join(QStringLiteral("; ")), why,
                            code, passes)};
}

// A change to the strategy the trader has: that strategy with the lines the words name changed
// and every other line kept as written, compared with it line by line, checked and backtested,
// whatever its result (the trader asked for this one). Words that name nothing it can change,
// or that would change a line they do not name, get a reply that says so, without a block.
// Every reply names the text it read.
ReplyPlan change(const Turn& turn, const Offer& offer, const ChangeSource& source) {
    if (!offersDraftTools(offer)) {
        return answerNow(turn, std::nullopt);
    }
    // The steps are the contract list, the check, the backtest and the reply, one request after
    // another. The list comes first because the words may name contracts, which changeStrategy and
    // the answers to questions need it to recognise. On each request the change is worked out
    // again from the same source, words and list, so the check and backtest found in the turn are
    // read as those of this text.
    const Exchange* listed = findExchange(turn, kListTool);
    if (listed == nullptr) {
        return calling({{kListTool, QJsonObject{}}});
    }
    // A tool that failed: what it was doing, of which text, and nothing proposed.
    const auto failed = [&](const QString& tool, const QString& failure) {
        // Unlike quoting(), it names the strategy and says that it is unchanged, since here the
        // trader has a text that a failure could seem to have touched.
        return ReplyPlan{.content = QStringLiteral("%1 did not work: %2. I changed nothing in %3. "
                                                   "Shall I try again?")
                                        .arg(tool, failure, sourceWords(source))};
    };
    if (const auto failure = failureOf(listed->result)) {
        return failed(QStringLiteral("Listing the contracts"), *failure);
    }
    const QJsonArray contracts = listed->result.toArray();
    // Questions are taken out before changeStrategy reads the words, so that a question which
    // mentions a line and a number does not become an edit of it.
    if (asksAQuestion(turn.text)) {
        return answerQuestion(turn, source, contracts);
    }
    const std::optional<StrategyChange> changed = changeStrategy(source.text, turn.text, contracts);
    // One part that does not map stops the whole change, even if others did: a partial edit would
    // be proposed as though it were what the trader asked for.
    if (!changed || !changed->unmapped.isEmpty()) {
        return cannotMap(turn, source, changed, contracts);
    }
    // With no line changed, there are two reasons: the strategy already has what was asked for,
    // said here, or the words name a line without its new value, said below. Neither needs a check
    // or a backtest, so both answer before those calls.
    if (changed->changes.isEmpty() && !changed->already.isEmpty()) {
        return ReplyPlan{.content = QStringLiteral("%1 has that already: %2. What should change?")
                                        .arg(capitalised(sourceWords(source)),
                                             changed->already.join(QStringLiteral("; ")))};
    }
    if (changed->changes.isEmpty()) {
        return ReplyPlan{
            .content = QStringLiteral("I changed nothing in %1: you did not say what it should "
                                      "become (now: %2). Say the new value, for example %3.")
                           .arg(sourceWords(source), changed->unclear.join(QStringLiteral("; ")),
                                changed->example.isEmpty()
                                    ? QStringLiteral("\"change the stop to 1.5 ATR\"")
                                    : changed->example)};
    }
    const Exchange* checked = findExchange(turn, kCheckTool);
    if (checked == nullptr) {
        return calling({{kCheckTool, QJsonObject{{"text", changed->text}}}});
    }
    if (const auto failure = failureOf(checked->result)) {
        return failed(QStringLiteral("The check of the change (%1)")
                          .arg(changed->changes.join(QStringLiteral("; "))),
                      *failure);
    }
    const QJsonObject verdict = checked->result.toObject();
    if (!verdict.value("ok").toBool()) {
        const QJsonObject first = verdict.value("errors").toArray().first().toObject();
        return ReplyPlan{
            .content = QStringLiteral("The change to %1 (%2) does not check: line "
                                      "%3: %4. How else should it go?")
                           .arg(sourceWords(source), changed->changes.join(QStringLiteral("; ")))
                           .arg(first.value("line").toInt())
                           .arg(first.value("message").toString())};
    }
    // The text as changed, not as the check formats it: the trader's other lines, blank lines
    // and comments stay as they wrote them.
    const std::vector<Backtest> runs = backtestsOf(turn);
    const auto plain =
        std::find_if(runs.begin(), runs.end(), [](const Backtest& b) { return !b.swept; });
    // No plain run has finished, either because none was asked for yet or because it did not give
    // figures. The first backtest call of the turn tells these apart; with none there, the
    // backtest is requested.
    if (plain == runs.end()) {
        if (const Exchange* ran = findExchange(turn, kBacktestTool)) {
            const QJsonObject result = ran->result.toObject();
            // Tested before failureOf, which also reads a refusal as a failure but would put it in
            // general words, without the change and the value that would pass.
            if (result.contains("refused")) {
                return backtestRefused(source, *changed, result);
            }
            if (const auto failure = failureOf(ran->result)) {
                return failed(QStringLiteral("The backtest of the change (%1)")
                                  .arg(changed->changes.join(QStringLiteral("; "))),
                              *failure);
            }
        }
        return calling(backtestCalls(turn, changed->text));
    }
    ReplyPlan reply = proposal(*plain);
    // A part of the ask that is so already is said as so, beside the parts changed.
    const QStringList told =
        changed->notes + (changed->already.isEmpty()
                              ? QStringList{}
                              : QStringList{QStringLiteral("It has %1 already, as you asked.")
                                                .arg(changed->already.join(QStringLiteral("; ")))});
    // The space at the end separates the notes from the sentence of figures; with nothing to tell,
    // the whole part is empty and leaves no double space.
    const QString notes = told.isEmpty() ? QString() : told.join(u' ') + u' ';
    const CardChanges card = cardChanges(*changed, source);
    const QString frame = card.againstTheEditor
                              ? QStringLiteral(
                                    ", against your text in the editor as the card "
                                    "shows it")
                              : QString();
    // The placeholders are filled before the other parts are joined on, so percent signs in the
    // figures or in the strategy's text are not read as placeholders. The block at the end is the
    // backtested text from proposal(), so the figures and the strategy shown belong together.
    reply.content = QStringLiteral("Changed in %1%2: %3. ")
                        .arg(sourceWords(source), frame, card.now.join(QStringLiteral("; "))) +
                    earlierWords(card.earlier) + QStringLiteral("Every other line is as it was. ") +
                    notes + reply.content;
    return reply;
}

}  // namespace

// Content is either a string or an array of parts, as chat messages allow. The texts of the parts
// are joined by line breaks, and a part without text, such as an image, adds an empty line. Null
// content gives an empty text.
QString messageContentText(const QJsonValue& content) {
    if (content.isString()) {
        return content.toString();
    }
    QStringList parts;
    for (const QJsonValue& part : content.toArray()) {
        parts.append(part.toObject().value("text").toString());
    }
    return parts.join(u'\n');
}

// Picks by the order of the starters, not by where the words stand in the message: if the second
// and the fourth both have a keyword in it, the second wins. With no match the first starter is
// the default, so an index comes back even for an empty list, which the caller must rule out.
int pickTemplate(const std::vector<StrategyTemplate>& templates, const QString& userText) {
    const QString lower = userText.toLower();
    for (std::size_t i = 0; i < templates.size(); ++i) {
        for (const QString& keyword : templates[i].keywords) {
            // The boundary is at the front alone, so a keyword also matches longer words that
            // begin with it: "trend" finds "trending" but not "uptrend". The message is
            // lower-cased and the keyword is not, so keywords have to be in lower case.
            const QRegularExpression word(QStringLiteral("\\b") +
                                          QRegularExpression::escape(keyword));
            // An empty keyword would leave a bare word boundary as the pattern, which nearly every
            // message matches, so its starter would win regardless of the words.
            if (!keyword.isEmpty() && word.match(lower).hasMatch()) {
                return static_cast<int>(i);
            }
        }
    }
    return 0;
}

// The order of the tests decides the rule. A request without tools is answered at once, as no step
// could go on; a review comes before the strategy rules, so it works with a strategy open as well;
// then an existing strategy makes the ask a change unless a new one is wanted, and without one the
// ask is a draft.
ReplyPlan planReply(const QJsonObject& request, const std::vector<StrategyTemplate>& templates) {
    const QJsonArray messages = request.value("messages").toArray();
    const Turn turn = readTurn(messages);
    const Offer offer = offerOf(request);
    // Looks through the whole conversation, not just the last turn, since the strategy to change
    // may come from an earlier message.
    const std::optional<ChangeSource> source = changeSource(messages);
    if (offer.tools.isEmpty()) {
        // The text to be replaced is passed on only when there is one and the trader asks for a
        // new strategy; for a change to the present one, the reply does not speak of replacing it.
        return answerNow(turn, source && asksForNewStrategy(turn.text)
                                   ? std::optional(replacedWords(*source))
                                   : std::nullopt);
    }
    if (turn.lower.contains(u"review") || turn.lower.contains(u"what my bot did")) {
        return review(turn, offer);
    }
    // While there is a strategy, every ask is a change to it, whatever its verb, unless the
    // trader asks for another strategy.
    if (source) {
        if (!asksForNewStrategy(turn.text)) {
            return change(turn, offer, *source);
        }
        return draft(turn, offer, templates, replacedWords(*source));
    }
    return draft(turn, offer, templates, std::nullopt);
}

}  // namespace pm::models
