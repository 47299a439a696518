// The change reader's tables: each ask over a trader's text in the editor, judged by the whole
// diff of what it proposes and the start of its reply, or by a reply that proposes nothing.

#include <gtest/gtest.h>

#include "model_server/strategy_lines.h"
#include "responder_fixture.h"

namespace pm::test {
namespace change_reader_test {

using namespace responder_fixture;

// One of a mean, and one of distances as shares of the close with a risk per position.
const QString kMean = QStringLiteral(
    "strategy \"Back to the mean\"\nuniverse agri, indices, ETH, GLD\ninput length = 240 "
    "(48..720)\n"
    "score (ta.sma(close, length) - close) / ta.sma(close, length)\npick top 4\nweight equal\n"
    "rebalance every 12h\nexit after 10 days\nstop 3 * ta.atr(14) on 1d\n");
// The stop and the target are plain multiples of the close, so an ask in percent has to be matched
// to a fraction in the line: 0.05 stands for 5%, 0.1 for 10%. The target names no timeframe while
// the stop does, which shows whether a change of the number leaves the end of each line as it was.
const QString kShares = QStringLiteral(
    "strategy \"Shares\"\nuniverse crypto\nscore ta.roc(close, 24)\npick top 3\n"
    "size risk 1% per position\nrebalance daily at 00:00 UTC\nstop 0.05 * close on 1d\n"
    "target 0.1 * close\n");
// This must stay letter for letter the universe line of `kDaily`, because rows compare it with the
// line the diff takes out. It holds groups first and single contracts last, and the rows that drop
// or replace items are written against that order.
const QString kDailyUniverse =
    QStringLiteral("universe agri, devTools, frameworks, indices, languages, runtimes, ETH, GLD");

// One row of a table: what stands in the editor, what the trader writes, and what must come back.
// Rows are filled in by position, and `text` and `ask` have the same type, so swapping two fields
// here would still compile while every table meant something else.
struct Read {
    // The whole text goes into the editor. Replies call it by the name in its own `strategy` line,
    // so a row over `kDaily` expects "Daily trend" in its reply.
    QString text;
    QString ask;
    // The whole diff of the proposal: the lines it takes out and those it puts in, in order.
    // Both empty: nothing is proposed.
    QStringList removed, added;
    // Compared as a prefix, so whatever the reply goes on to say is not judged. A row has to give
    // enough of the start to tell one reading from another.
    QString reply;  // how the reply starts
};

// The lines of a text one way and the other, as a line-by-line comparison pairs them.
std::pair<QStringList, QStringList> diffOf(const QString& before, const QString& after) {
    // Both texts are trimmed first, so a newline at the end makes no extra empty line in the
    // comparison. The price is that blank lines gained or lost at either end are not seen here; a
    // test that cares about them has to compare the texts themselves.
    const QStringList from = before.trimmed().split(u'\n');
    const QStringList to = after.trimmed().split(u'\n');
    QStringList removed, added;
    // The hunks hold line numbers and not text, so each is looked up in the list it counts:
    // `removed` in `from`, `added` in `to`. A changed line comes out as one of each: for `pick top
    // 4` made `pick top 5`, the first goes to `removed` and the second to `added`.
    for (const models::LineHunk& hunk : models::compareLines(from, to)) {
        for (const qsizetype at : hunk.removed) {
            removed.append(from[at]);
        }
        // These numbers count the lines of `to`. Once a line has been added or taken out the two
        // lists no longer run level, so looking them up in `from` would give another line or run
        // past its end.
        for (const qsizetype at : hunk.added) {
            added.append(to[at]);
        }
    }
    // The hunks are flattened into two lists, each in the order of the hunks. Which removed line
    // belonged to which added one is no longer told, so a row with one line changed and another
    // added lists one line in `removed` and two in `added`.
    return {removed, added};
}

// Runs each row as a conversation of its own with no earlier turns, so no row leans on the one
// before it. The default floor lets a row get as far as a proposal; tests of a failing or refusing
// tool pass their own runner instead.
void expectReads(const std::vector<Read>& reads, const Runner& floor = floorWith({1.0})) {
    for (const Read& r : reads) {
        // All rows share the same expectations, so a failure would point at the same line
        // whichever row it came from. The trace adds the ask, which tells them apart.
        SCOPED_TRACE(r.ask.toStdString());
        const Conversation talk = converse(r.ask, floor, kAllTools, {}, systemWithEditor(r.text));
        EXPECT_TRUE(talk.reply.startsWith(r.reply)) << talk.reply.toStdString();
        // Two empty lists are how a row says that nothing is proposed. This has to be settled
        // before the diff: with no block in the reply, the comparison would be against an empty
        // text and would show the lines of the editor as taken out.
        if (r.removed.isEmpty() && r.added.isEmpty()) {
            EXPECT_TRUE(blockOf(talk.reply).isEmpty()) << talk.reply.toStdString();
            // A refusal to read an ask, or an answer to a question, must come before any check is
            // run. Two kinds of reply are let off because there the ask was read and the trouble
            // came later: a backtest the floor refused, and a tool that failed. They are known by
            // the wording the row itself expects, so a change to those phrases in the replies has
            // to be made here too.
            if (!r.reply.startsWith(QStringLiteral("The floor did not backtest")) &&
                !r.reply.contains(QStringLiteral(" did not work: "))) {
                EXPECT_FALSE(namesOf(talk).contains("check_strategy"));
            }
            // There is no proposed text to compare, so the diff below is skipped for this row and
            // the loop goes on to the next.
            continue;
        }
        // The diff is taken from the block the reply shows and not from its words, so a reply that
        // describes the right change over a wrong text still fails.
        const auto [removed, added] = diffOf(r.text, blockOf(talk.reply));
        // The full lists are compared, order included. A second line touched by mistake therefore
        // fails the row even when the line asked about came out right.
        EXPECT_EQ(removed, r.removed) << talk.reply.toStdString();
        EXPECT_EQ(added, r.added) << talk.reply.toStdString();
    }
}

// The start of a reply that proposes a change. `changes` is in the reply's own wording, not the
// raw lines: the statement's word is often given once, as in `pick top 4 → top 5`, a distance may
// read `3 × ATR`, and several changes are joined by "; ".
QString changedIn(const QString& name, const QString& changes) {
    // The text ends in a space on purpose, so that a row can add the sentence that follows, as the
    // one about a stop that has its value already does. Both values go in with a single `arg`
    // call, so nothing inside the name can be taken for a marker still to be filled.
    return QStringLiteral("Changed in your %1 in the editor: %2. Every other line is as it was. ")
        .arg(name, changes);
}

// The start of a reply to an ask that could not be read as one change. `why` is a clause without a
// full stop, since the sentence around it supplies one. The prefix stops where the list of the
// text's lines begins, so rows do not depend on that list.
QString unchangedIn(const QString& name, const QString& why) {
    return QStringLiteral(
               "I could not tell which line of your %1 in the editor that changes, so I changed "
               "nothing: %2. I can change any of its lines: ")
        .arg(name, why);
}

// The reply to a question. `lines` carries its own article and the line in backquotes, as in "the
// pick `pick top 4`"; several lines are joined by "and", and a kind of line the text lacks is
// given as "no stop".
QString answerIn(const QString& name, const QString& lines) {
    return QStringLiteral(
               "Your %1 in the editor has %2. I changed nothing: to change it, say what "
               "it should become.")
        .arg(name, lines);
}

// A question asks what a line has: it is answered from the text, each kind of line as it stands
// (or that the text has none), and nothing is proposed; a question's form that gives a value
// with a verb of change, or asks "what if", is a change.
TEST(ChangeReader, AQuestionOfEachKindOfLineIsAnsweredFromTheTextAndProposesNothing) {
    // The name in `kOwn`, the text most of the questions are put to. Rows with two empty lists
    // also require that no check was run. The rows on the pick of `kDaily` mark the border between
    // the two readings: "is the pick 4?" holds a number but asks for nothing, so the line is
    // quoted back, while "could the pick be 5?" turns `pick top 4` into `pick top 5`.
    const QString desk = QStringLiteral("Breakout desk");
    expectReads({
        {kOwn,
         "how many picks does it have?",
         {},
         {},
         answerIn(desk, "the pick `pick top 3, short bottom 2`")},
        {kOwn, "what's the stop?", {}, {}, answerIn(desk, "the stop `stop 2 * ta.atr(14) on 1h`")},
        {kOwn,
         "what targets does it use?",
         {},
         {},
         answerIn(desk,
                  "the target `target 3 * ta.atr(14) on 1h, sell 50%` and the target "
                  "`target 6 * ta.atr(14) on 1h`")},
        {kOwn,
         "is there a trail?",
         {},
         {},
         answerIn(desk, "the trail `trail after 3 atr by 1.5 atr`")},
        {kOwn,
         "how often does it rebalance?",
         {},
         {},
         answerIn(desk, "the rebalance `rebalance every 4h`")},
        {kOwn,
         "what does it trade?",
         {},
         {},
         answerIn(desk, "the universe `universe crypto, indices, ETH`")},
        {kOwn, "what's the cap?", {}, {}, answerIn(desk, "the cap `cap 25000`")},
        {kOwn,
         "what's the kill switch at?",
         {},
         {},
         answerIn(desk, "the kill switch `kill at drawdown 12%`")},
        {kOwn,
         "how long does it wait after an exit?",
         {},
         {},
         answerIn(desk, "the wait after an exit `after exit wait 2 rebalances`")},
        {kOwn,
         "what is the keep rule?",
         {},
         {},
         answerIn(desk, "the keep rule `keep while rank <= 6`")},
        {kOwn,
         "what is fast set to?",
         {},
         {},
         answerIn(desk, "the input `input fast = 10 (5..50)`")},
        {kOwn,
         "what does the skip rule check?",
         {},
         {},
         answerIn(desk, "the skip rule `skip if ta.ema(close, fast) < ta.ema(close, slow) on 4h`")},
        {kOwn,
         "which RSI length does the exit use?",
         {},
         {},
         answerIn(desk, "the exit rule `exit if ta.rsi(close, 14) > 80 on 1h`")},
        {kOwn,
         "what's the risk per position?",
         {},
         {},
         answerIn(desk, "the sizing `size risk 1% per position`")},
        {kOwn,
         "does it move the stop to entry?",
         {},
         {},
         answerIn(desk, "the move of the stop `move stop to entry after first target`")},
        {kOwn,
         "what does it rank by?",
         {},
         {},
         answerIn(desk, "the score `score ta.roc(close, 12) on 4h`")},
        {kDaily,
         "how long does it hold?",
         {},
         {},
         answerIn("Daily trend", "the exit after `exit after 10 days`")},
        {kDaily, "does it have a stop?", {}, {}, answerIn("Daily trend", "no stop")},
        {kDaily,
         "what's the name?",
         {},
         {},
         answerIn("Daily trend", "the name `strategy \"Daily trend\"`")},
        {kDaily, "is the pick 4?", {}, {}, answerIn("Daily trend", "the pick `pick top 4`")},
        {kOwn,
         "and the stop move, what is it?",
         {},
         {},
         answerIn(desk, "the move of the stop `move stop to entry after first target`")},
        // Asks for a change in a question's form.
        {kDaily,
         "could the pick be 5?",
         {"pick top 4"},
         {"pick top 5"},
         changedIn("Daily trend", "pick top 4 → top 5")},
        {kDaily,
         "what if the pick were 5?",
         {"pick top 4"},
         {"pick top 5"},
         changedIn("Daily trend", "pick top 4 → top 5")},
        {kDaily,
         "what's the pick? make it 5",
         {"pick top 4"},
         {"pick top 5"},
         changedIn("Daily trend", "pick top 4 → top 5")},
    });
}

// A question after an unsaved proposal is answered from the text it names: "the saved version"
// and "my text" are the editor's; naming neither, the proposal, and the editor's where it
// differs.
TEST(ChangeReader, AQuestionAfterAProposalReadsTheTextItNames) {
    // The proposal differs from the editor's text in the pick alone, 2 against 4, so the number in
    // a reply shows which of the two texts was read. The copy is what gets edited; `kDaily` stays
    // as it was and still goes into the editor below.
    QString proposed = kDaily;
    proposed.replace("pick top 4", "pick top 2");
    // The turns before the question: the ask, then the reply holding the proposal. The proposal
    // exists nowhere but in these turns, so a question about it can be answered only by reading it
    // back from them.
    const QJsonArray earlier{
        QJsonObject{{"role", "user"}, {"content", "hold 2"}},
        proposalReply(QStringLiteral("Changed."), proposed),
    };
    // The first three asks name the saved text in different words, the fourth names the proposal,
    // and the last names neither. Only that last one expects both lines, with the proposal's
    // first.
    const struct {
        QString ask, reply;
    } cases[] = {
        {"what does the saved version have for the pick count?",
         "Your Daily trend in the editor has the pick `pick top 4`."},
        {"how many picks are in my text?",
         "Your Daily trend in the editor has the pick `pick top 4`."},
        {"and what's the pick in the saved one?",
         "Your Daily trend in the editor has the pick `pick top 4`."},
        {"what pick count does your proposal have?",
         "My unsaved proposal on the card (Daily trend) has the pick `pick top 2`."},
        {"how many picks now?",
         "My unsaved proposal on the card (Daily trend) has the pick `pick top 2`. Your text in "
         "the "
         "editor has the pick `pick top 4`."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        // `expectReads` starts without earlier turns and so cannot be used here. The editor is
        // given `kDaily` unchanged, as it stands while a proposal has not been saved.
        const Conversation talk = converse(c.ask, floorWith({1.0}), kAllTools, earlier,
                                           systemWithEditor(kDaily), QString());
        EXPECT_TRUE(talk.reply.startsWith(c.reply)) << talk.reply.toStdString();
        // Stricter than the test on `check_strategy` alone: the list of calls must be exactly this
        // one, so a question that set off a check, a backtest or a second listing would fail.
        EXPECT_EQ(namesOf(talk), QStringList{"list_contracts"}) << "nothing checked or proposed";
        EXPECT_TRUE(blockOf(talk.reply).isEmpty());
    }
}

// Items of one line's list are one change holding every item, whatever joins them.
TEST(ChangeReader, AListOfItemsForOneLineIsOneChangeHoldingEveryItem) {
    const QString daily = QStringLiteral("Daily trend");
    // Builds the expected reply from the new line. `mid(9)` cuts off "universe " (eight letters
    // and a space), because the reply gives that word once, before the arrow: `universe indices,
    // GLD` ends up as "→ indices, GLD". The argument must therefore be a whole universe line.
    const auto universe = [&](const QString& to) {
        return changedIn(daily, kDailyUniverse + QStringLiteral(" → ") + to.mid(9));
    };
    // The rows are built in code because most share the line they take out, and the expected reply
    // follows from the line they put in. Writing each by hand would repeat the long universe in
    // every row.
    std::vector<Read> reads;
    // Each ask replaces the whole list, so nothing of the old universe may be left over. The
    // joining words and signs vary while the written line always separates with commas. Everyday
    // names are turned into the contracts' own: "Gold, Silver, Copper and Bitcoin" becomes `GLD,
    // SLV, CPR, BTC`.
    for (const auto& [ask, line] : std::vector<std::pair<QString, QString>>{
             {"Change the universe to indices and GLD.", "universe indices, GLD"},
             {"Change the universe to indices, GLD", "universe indices, GLD"},
             {"universe to ETH + GLD", "universe ETH, GLD"},
             {"trade only agri plus indices", "universe agri, indices"},
             {"switch the universe to metals & BTC", "universe metals, BTC"},
             {"universe: indices, ETH and GLD", "universe indices, ETH, GLD"},
             {"make the universe agri, indices, ETH & GLD", "universe agri, indices, ETH, GLD"},
             {"just trade Gold, Silver, Copper and Bitcoin", "universe GLD, SLV, CPR, BTC"},
         }) {
        // The line serves twice, as the one added to the text and as the source of the reply's
        // wording, so the two expectations cannot drift apart.
        reads.push_back({kDaily, ask, {kDailyUniverse}, {line}, universe(line)});
    }
    // Dropping items edits the list and leaves the rest in its order. The universe line itself
    // stays, so the diff shows it changed and not merely taken out.
    reads.push_back(
        {kDaily,
         "drop ETH and GLD",
         {kDailyUniverse},
         {"universe agri, devTools, frameworks, indices, languages, runtimes"},
         universe("universe agri, devTools, frameworks, indices, languages, runtimes")});
    // The same change with a comma alone between the items. The verb has to reach past the comma:
    // if only ETH were dropped, or `GLD` were read as a part of its own, the result would differ
    // from the row above.
    reads.push_back(
        {kDaily,
         "drop ETH, GLD",
         {kDailyUniverse},
         {"universe agri, devTools, frameworks, indices, languages, runtimes"},
         universe("universe agri, devTools, frameworks, indices, languages, runtimes")});
    // Added items go after those the line has, and the group comes before the single contracts
    // whatever the order of the ask: "SOL, BTC plus metals" is written as `metals, SOL, BTC`.
    reads.push_back({kHourly,
                     "add SOL, BTC plus metals to the universe",
                     {"universe agri, indices, ETH, GLD"},
                     {"universe agri, indices, ETH, GLD, metals, SOL, BTC"},
                     changedIn("Hourly momentum",
                               "universe agri, indices, ETH, GLD → agri, indices, ETH, GLD, "
                               "metals, SOL, BTC")});
    // Two changes of the universe, each of its items.
    reads.push_back(
        {kDaily,
         "drop ETH and add SOL",
         {kDailyUniverse},
         {"universe agri, devTools, frameworks, indices, languages, runtimes, GLD, SOL"},
         universe("universe agri, devTools, frameworks, indices, languages, runtimes, "
                  "GLD, SOL")});
    expectReads(reads);
}

// A count of the changes ("two changes:", "three things:") is no value; a count of what changes
// ("two picks more") is reckoned from the line's own.
TEST(ChangeReader, ACountOfTheChangesIsNoValue) {
    // The same small word is a step in one ask and a heading in the next. "Two picks more" is 3 +
    // 2 = 5, while the "two" of "two changes:" must not become `pick top 2`. Where one of the
    // changes asks for what the line already has, the other still goes through and the reply says
    // so after it. The stop's trailing `# wide on purpose` has to survive each edit of that line.
    const QString trend = QStringLiteral("Trend three");
    expectReads({
        {kCurrent,
         "two picks more",
         {"pick top 3"},
         {"pick top 5"},
         changedIn(trend, "pick top 3 → top 5")},
        {kCurrent,
         "two changes: stop 2 atr and 4 picks",
         {"pick top 3", "stop 3 * ta.atr(14) on 1d # wide on purpose"},
         {"pick top 4", "stop 2 * ta.atr(14) on 1d # wide on purpose"},
         changedIn(trend, "pick top 3 → top 4; stop 3 × ATR → 2 × ATR")},
        {kCurrent,
         "two changes: stop 3 atr and 4 picks",
         {"pick top 3"},
         {"pick top 4"},
         changedIn(trend, "pick top 3 → top 4") +
             QStringLiteral("It has stop 3 × ATR already, as you asked. ")},
        {kCurrent,
         "three things: top 4, stop 2 atr, kill at 10%",
         {"pick top 3", "stop 3 * ta.atr(14) on 1d # wide on purpose", "kill at drawdown 15%"},
         {"pick top 4", "stop 2 * ta.atr(14) on 1d # wide on purpose", "kill at drawdown 10%"},
         changedIn(trend,
                   "pick top 3 → top 4; stop 3 × ATR → 2 × ATR; kill at drawdown 15% → "
                   "10%")},
        {kCurrent,
         "a few tweaks please - keep up to rank 6 and cap 9000",
         {"keep while rank <= 5"},
         {"cap 9000", "keep while rank <= 6"},
         changedIn(trend, "added cap 9000; keep while rank <= 5 → 6")},
    });
}

// The words traders write for numbers and lines: counts, parts, shorthand, times without their
// colon, names one letter off, removals said as wishes and an exit said as a limit.
TEST(ChangeReader, TheWordsTradersWriteForNumbersAndLines) {
    // Amounts said as a step are reckoned from the line's present value: a couple more than 3 is
    // 5, a cap of 20000 cut by a third is 13333.33 to two places, and 25000 raised by a fifth is
    // 30000. Times are brought to a unit the line can hold: 36 hours and a day make 60 hours, ten
    // days and a week 17 days, and two days and a half are written as 60 hours. "2x a day" is one
    // run every 12 hours.
    const QString trend = QStringLiteral("Trend three");
    expectReads({
        {kCurrent,
         "a couple more picks",
         {"pick top 3"},
         {"pick top 5"},
         changedIn(trend, "pick top 3 → top 5")},
        {kCurrent,
         "keep a dozen",
         {"keep while rank <= 5"},
         {"keep while rank <= 12"},
         changedIn(trend, "keep while rank <= 5 → 12")},
        {kDips,
         "cut the cap by a third",
         {"cap 20000"},
         {"cap 13333.33"},
         changedIn("Dips", "cap 20000 → 13333.33")},
        {kOwn,
         "raise the cap by a fifth",
         {"cap 25000"},
         {"cap 30000"},
         changedIn("Breakout desk", "cap 25000 → 30000")},
        {kDips,
         "exit a day later",
         {"exit after 36 hours"},
         {"exit after 60 hours"},
         changedIn("Dips", "exit after 36 hours → 60 hours")},
        {kOwn,
         "top2",
         {"pick top 3, short bottom 2"},
         {"pick top 2, short bottom 2"},
         changedIn("Breakout desk", "pick top 3, short bottom 2 → top 2, short bottom 2")},
        {kDaily,
         "rebalance at 0200",
         {"rebalance daily at 00:05 UTC"},
         {"rebalance daily at 02:00 UTC"},
         changedIn("Daily trend", "rebalance daily at 00:05 UTC → daily at 02:00 UTC")},
        {kDaily,
         "rebalance at 1530z",
         {"rebalance daily at 00:05 UTC"},
         {"rebalance daily at 15:30 UTC"},
         changedIn("Daily trend", "rebalance daily at 00:05 UTC → daily at 15:30 UTC")},
        {kCurrent,
         "stp 2.5atr",
         {"stop 3 * ta.atr(14) on 1d # wide on purpose"},
         {"stop 2.5 * ta.atr(14) on 1d # wide on purpose"},
         changedIn(trend, "stop 3 × ATR → 2.5 × ATR")},
        {kCurrent,
         "kil @ 8pct",
         {"kill at drawdown 15%"},
         {"kill at drawdown 8%"},
         changedIn(trend, "kill at drawdown 15% → 8%")},
        {kCurrent,
         "targt 5atr",
         {"target 6 * ta.atr(14) on 1d"},
         {"target 5 * ta.atr(14) on 1d"},
         changedIn(trend, "target 6 × ATR → 5 × ATR")},
        {kCurrent,
         "I don't want the keep rule anymore",
         {"keep while rank <= 5"},
         {},
         changedIn(trend, "removed keep while rank <= 5")},
        {kOwn,
         "no need for a trail",
         {"trail after 3 atr by 1.5 atr"},
         {},
         changedIn("Breakout desk", "removed trail after 3 atr by 1.5 atr")},
        {kDaily,
         "never hold more than 3 days",
         {"exit after 10 days"},
         {"exit after 3 days"},
         changedIn("Daily trend", "exit after 10 days → 3 days")},
        {kDaily,
         "rebalance at a quarter past midnight",
         {"rebalance daily at 00:05 UTC"},
         {"rebalance daily at 00:15 UTC"},
         changedIn("Daily trend", "rebalance daily at 00:05 UTC → daily at 00:15 UTC")},
        {kCurrent,
         "set the stoploss at 4 atr",
         {"stop 3 * ta.atr(14) on 1d # wide on purpose"},
         {"stop 4 * ta.atr(14) on 1d # wide on purpose"},
         changedIn(trend, "stop 3 × ATR → 4 × ATR")},
        {kCurrent, "spend at most 9000", {}, {"cap 9000"}, changedIn(trend, "added cap 9000")},
        {kCurrent,
         "limit the bot to 6000 zld",
         {},
         {"cap 6000"},
         changedIn(trend, "added cap 6000")},
        {kDaily,
         "what if it only held 2 names?",
         {"pick top 4"},
         {"pick top 2"},
         changedIn("Daily trend", "pick top 4 → top 2")},
        {kOwn,
         "cut the shorts to 1",
         {"pick top 3, short bottom 2"},
         {"pick top 3, short bottom 1"},
         changedIn("Breakout desk", "pick top 3, short bottom 2 → top 3, short bottom 1")},
        {kOwn,
         "hold 4 and the short leg to 3",
         {"pick top 3, short bottom 2"},
         {"pick top 4, short bottom 3"},
         changedIn("Breakout desk", "pick top 3, short bottom 2 → top 4, short bottom 3")},
        // A clause of a timeframe or a share alone says more of the line before.
        {kHourly,
         "stop 3 atr, on the daily",
         {"stop 2 * ta.atr(14) on 1h"},
         {"stop 3 * ta.atr(14) on 1d"},
         changedIn("Hourly momentum", "stop 2 * ta.atr(14) on 1h → 3 * ta.atr(14) on 1d")},
        {kCurrent,
         "a second target at 9 atr, selling a quarter",
         {},
         {"target 9 * ta.atr(14) on 1d, sell 25%"},
         changedIn(trend, "added target 9 × ATR, sell 25%")},
        {kHourly,
         "have it run every 45 minutes",
         {},
         {},
         unchangedIn("Hourly momentum",
                     "the rebalance `rebalance hourly` cannot be set to 45 minutes: a rebalance "
                     "runs hourly, every 2, 3, 4, 6, 8 or 12 hours, daily or weekly")},
        {kDaily,
         "hey, one question - how long does it keep a position?",
         {},
         {},
         answerIn("Daily trend", "the exit after `exit after 10 days`")},
        {kCurrent,
         "I'd rather hold more names, say 5",
         {"pick top 3"},
         {"pick top 5"},
         changedIn(trend, "pick top 3 → top 5")},
        {kCurrent,
         "at most 2 positions",
         {"pick top 3"},
         {"pick top 2"},
         changedIn(trend, "pick top 3 → top 2")},
        {kCurrent,
         "3 picks are too few, make it 4",
         {"pick top 3"},
         {"pick top 4"},
         changedIn(trend, "pick top 3 → top 4")},
        {kCurrent,
         "please take the kill switch out",
         {"kill at drawdown 15%"},
         {},
         changedIn(trend, "removed kill at drawdown 15%")},
        {kOwn,
         "trail off, thanks",
         {"trail after 3 atr by 1.5 atr"},
         {},
         changedIn("Breakout desk", "removed trail after 3 atr by 1.5 atr")},
        {kOwn,
         "cap off please",
         {"cap 25000"},
         {},
         changedIn("Breakout desk", "removed cap 25000")},
        {kHourly,
         "add a 5 atr target, selling a third",
         {},
         {"target 5 * ta.atr(14) on 1h, sell 33%"},
         changedIn("Hourly momentum", "added target 5 × ATR, sell 33%")},
        {kHourly,
         "the SMAs to 40 everywhere",
         {"skip if close < ta.sma(close, 20) on 1h", "exit if close < ta.sma(close, 20) on 1h"},
         {"skip if close < ta.sma(close, 40) on 1h", "exit if close < ta.sma(close, 40) on 1h"},
         changedIn("Hourly momentum",
                   "skip if close < ta.sma(close, 20) on 1h → skip if close < "
                   "ta.sma(close, 40) on 1h; exit if close < ta.sma(close, 20) "
                   "on 1h → exit if close < ta.sma(close, 40) on 1h")},
        {kDaily,
         "rebalance at 6 utc",
         {"rebalance daily at 00:05 UTC"},
         {"rebalance daily at 06:00 UTC"},
         changedIn("Daily trend", "rebalance daily at 00:05 UTC → daily at 06:00 UTC")},
        {kCurrent,
         "size by risk: 0.5% a trade",
         {"weight equal"},
         {"size risk 0.5% per position"},
         changedIn(trend, "weight equal → size risk 0.5% per position")},
        {kDaily,
         "exit a week later",
         {"exit after 10 days"},
         {"exit after 17 days"},
         changedIn("Daily trend", "exit after 10 days → 17 days")},
        {kDaily,
         "exit after two days and a half",
         {"exit after 10 days"},
         {"exit after 60 hours"},
         changedIn("Daily trend", "exit after 10 days → 60 hours")},
        {kOwn,
         "the trail with breakeven please",
         {"trail after 3 atr by 1.5 atr"},
         {"trail after 3 atr by 1.5 atr, breakeven"},
         changedIn("Breakout desk",
                   "trail after 3 atr by 1.5 atr → after 3 atr by 1.5 atr, "
                   "breakeven")},
        {kCurrent,
         "trade everything but metals",
         {"universe crypto, indices"},
         {"universe all except metals"},
         changedIn(trend, "universe crypto, indices → all except metals")},
        {kCurrent,
         "invert the ranking",
         {"score ta.roc(close, lookback)"},
         {"score ta.roc(close, lookback) ascending"},
         changedIn(trend,
                   "score ta.roc(close, lookback) → score ta.roc(close, lookback) ascending")},
        {kDaily,
         "rebalance 2x a day",
         {"rebalance daily at 00:05 UTC"},
         {"rebalance every 12h"},
         changedIn("Daily trend", "rebalance daily at 00:05 UTC → every 12h")},
        // "Have" is a word of its own, not a slip of "halve".
        {kRsi,
         "have the RSI exit trigger over seventy five",
         {"exit if ta.rsi(close, 14) > 70 on 1h"},
         {"exit if ta.rsi(close, 14) > 75 on 1h"},
         changedIn("RSI rebound",
                   "exit if ta.rsi(close, 14) > 70 on 1h → exit if ta.rsi(close, 14) > 75 on 1h")},
    });
}

// Asks a reader before the last wave read, refused after it with a reason that was false.
TEST(ChangeReader, TheRegressionsReadAgain) {
    // The removed line shared by the group of asks that follows. It must match the score line of
    // `kHourly` exactly, since the diff compares whole lines.
    const QString hourlyScore = QStringLiteral("score ta.roc(close, 6) on 1h");
    // For a score the reply repeats the statement's word on both sides of the arrow, unlike `pick
    // top 3 → top 5`, where it is given once.
    const QString hourlyChange =
        QStringLiteral("score ta.roc(close, 6) on 1h → score ta.roc(close, 12) on 1h");
    std::vector<Read> reads;
    // The value it has now, said in a clause of its own or beside the new one.
    for (const char* ask :
         {"make the roc period 12, not 6", "roc 12, was 6", "set roc length 12 (currently 6)",
          "rank by a 12 bar roc, not the 6", "roc lookback of 6 is too short, make it 12",
          "roc(close, 12) instead of 6"}) {
        // Each of these asks holds both 12 and 6, and 6 is what the line has now. Their order
        // differs from ask to ask, so position cannot decide which is new: in "roc lookback of 6
        // is too short, make it 12" the old value comes first, in "roc 12, was 6" it comes last.
        // Taking the 6 as the new value would leave the line unchanged.
        reads.push_back({kHourly,
                         ask,
                         {hourlyScore},
                         {"score ta.roc(close, 12) on 1h"},
                         changedIn("Hourly momentum", hourlyChange)});
    }
    // A line holds its own value however it is written: a 5% stop is `0.05 * close`.
    reads.push_back({kShares,
                     "move the stop from 5% to 4%",
                     {"stop 0.05 * close on 1d"},
                     {"stop 0.04 * close on 1d"},
                     changedIn("Shares", "stop 0.05 * close on 1d → 0.04 * close on 1d")});
    // Here the new value comes before the old one, the reverse of the row above. The 10% has to be
    // recognised as the line's `0.1`, and 12% is then written in the same form, as `0.12`. No
    // timeframe is added to a line that had none.
    reads.push_back({kShares,
                     "a 12% target instead of 10%",
                     {"target 0.1 * close"},
                     {"target 0.12 * close"},
                     changedIn("Shares", "target 0.1 * close → 0.12 * close")});
    // A swap of a study's length for another.
    reads.push_back({kOwn,
                     "swap the 14 RSI for a 9",
                     {"exit if ta.rsi(close, 14) > 80 on 1h"},
                     {"exit if ta.rsi(close, 9) > 80 on 1h"},
                     changedIn("Breakout desk",
                               "exit if ta.rsi(close, 14) > 80 on 1h → exit if "
                               "ta.rsi(close, 9) > 80 on 1h")});
    // The words of the row before, over a text where they no longer point to one line. The three
    // lines all read `ta.rsi(close, 14)`, so the 14 cannot choose between them; the reply names
    // them and leaves the choice to the trader instead of changing the first or all of them.
    reads.push_back(
        {kRsi,
         "swap the 14 RSI for a 9",
         {},
         {},
         unchangedIn("RSI rebound",
                     "RSI stands in 3 lines, `skip if ta.rsi(close, 14) > 70 on 1h`, `score "
                     "ta.rsi(close, 14) ascending on 1h` and `exit if ta.rsi(close, 14) > 70 on "
                     "1h`: say which")});
    // A verb after "to" is no study's name.
    reads.push_back({kOwn,
                     "change the RSI exit to trigger over seventy five",
                     {"exit if ta.rsi(close, 14) > 80 on 1h"},
                     {"exit if ta.rsi(close, 14) > 75 on 1h"},
                     changedIn("Breakout desk",
                               "exit if ta.rsi(close, 14) > 80 on 1h → exit if "
                               "ta.rsi(close, 14) > 75 on 1h")});
    // An unknown study is refused by name, with the averages that do exist. The skip rule of
    // `kOwn` is written with `ta.ema` and has no SMA, yet the reason expected is the missing
    // study, as that would stop the change whichever average was meant.
    reads.push_back({kOwn,
                     "swap the SMA in the skip rule for a KAMA",
                     {},
                     {},
                     unchangedIn("Breakout desk",
                                 "the strategy language has no study called \"kama\"; its moving "
                                 "averages are SMA, EMA, WMA, HMA, RMA and VWMA")});
    // A trail reads bars of its own timeframe, of 1h at most.
    reads.push_back(
        {kOwn,
         "trail after 3 atr by 1 atr on the hourly",
         {"trail after 3 atr by 1.5 atr"},
         {"trail after 3 atr by 1 atr on 1h"},
         changedIn("Breakout desk", "trail after 3 atr by 1.5 atr → after 3 atr by 1 atr on 1h")});
    // This text has no trail, so the line is added whole with the timeframe the trader gave. At 14
    // bars of 15 minutes its ATR spans 210 minutes, well within the limit the next row runs into.
    reads.push_back({kCurrent,
                     "add a trail after 3 atr by 1 atr on the 15m chart",
                     {},
                     {"trail after 3 atr by 1 atr on 15m"},
                     changedIn("Trend three", "added trail after 3 atr by 1 atr on 15m")});
    // The limit in numbers: 14 bars of 1d are 14 × 1,440 = 20,160 minutes against a most of 1,440.
    // On 1h they are 14 × 60 = 840, which fits, and on 4h they would be 3,360, which does not,
    // hence "1h or shorter".
    reads.push_back({kOwn,
                     "read the trail on the daily",
                     {},
                     {},
                     unchangedIn("Breakout desk",
                                 "the trail `trail after 3 atr by 1.5 atr` cannot read bars of "
                                 "1d: a trail's ATR on 1d spans 20,160 minutes (14 bars), and the "
                                 "most is 1,440: say 1h or shorter")});
    expectReads(reads);
}

// Two or more changes read each or none: a line one part takes out and another changes, or a
// part read as nothing, stops the whole ask.
TEST(ChangeReader, EveryPartOfAnAskIsReadOrNoneIs) {
    // In the first two asks each part could be read alone; it is the pair that cannot stand, since
    // both parts settle the same line. The last ask is the contrast: its two parts touch different
    // lines, so one "remove" takes out both and the reply lists them in the order of the text.
    expectReads({
        {kCurrent,
         "Delete the stop and move the stop to the hourly",
         {},
         {},
         unchangedIn("Trend three",
                     "the words take out the stop `stop 3 * ta.atr(14) on 1d` and "
                     "change it too: say which it should be")},
        {kDaily,
         "universe metals; or rather universe energy",
         {},
         {},
         unchangedIn("Daily trend",
                     "the words give the universe twice, as `universe metals` and "
                     "as `universe energy`: say which it should be")},
        {kCurrent,
         "remove the stop and the target",
         {"stop 3 * ta.atr(14) on 1d # wide on purpose", "target 6 * ta.atr(14) on 1d"},
         {},
         changedIn("Trend three", "removed stop 3 × ATR; removed target 6 × ATR")},
    });
}

// A text of no statement yet (an empty editor, or comments alone) takes a line after its
// comments and keeps its end: no blank line before what the trader asked for.
TEST(ChangeReader, ALineAddedToATextOfNoStatementGoesAfterItsComments) {
    // What is kept is the text's own end. The last row has no newline at its end, so none is added
    // after the new line, and the blank line between its two comments stays. An empty text gets a
    // line that is closed with a newline.
    const struct {
        QString text;
        QString proposed;
    } rows[] = {
        {"", "universe ETH\n"},
        {"\n", "universe ETH\n\n"},
        {"# mine\n", "# mine\nuniverse ETH\n"},
        {"# mine\n\n# more", "# mine\n\n# more\nuniverse ETH"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // The reader is called directly and not through a conversation, because what matters here
        // is the newlines at the ends, which `diffOf` trims away.
        const std::optional<models::StrategyChange> change =
            models::changeStrategy(row.text, QStringLiteral("universe ETH"), floorContracts());
        // An `ASSERT`, since the next line reads through the optional and an empty one must not be
        // dereferenced. It ends the whole test, so the rows after a failing one are not run.
        ASSERT_TRUE(change);
        EXPECT_EQ(change->text.toStdString(), row.proposed.toStdString());
    }
}

// A tool that fails in a change says what it was doing, of which text, and proposes nothing.
TEST(ChangeReader, AToolThatFailsInAChangeNamesTheTextAndTheChange) {
    // Makes a floor on which one tool answers with an error while the others answer as usual. The
    // inner function captures by value because it outlives this call: `tool` is a reference to the
    // caller's string, and the copy keeps the name valid when the runner is used later.
    const auto failing = [](const QString& tool) -> Runner {
        return [=](const PlannedCall& call, const Conversation& so) -> QJsonValue {
            // Both arms of the choice must have one type, so the error object is wrapped in a
            // `QJsonValue` to match what the floor's runner returns.
            return call.name == tool
                       ? QJsonValue(QJsonObject{{"error", "The call failed: timeout"}})
                       : floorWith({1.0})(call, so);
        };
    };
    // The check fails after the ask has been read, so the reply can name the change. The phrase "
    // did not work: " is also what tells `expectReads` that a call to `check_strategy` is expected
    // for this row.
    expectReads({{kCurrent,
                  "hold 2",
                  {},
                  {},
                  "The check of the change (pick top 3 → top 2) did not work: The call failed: "
                  "timeout. I changed nothing in your Trend three in the editor. Shall I try "
                  "again?"}},
                failing("check_strategy"));
    // Here the check passes and the next step fails. The reply must name the backtest and not the
    // check, and although the change was found valid, the text is still not proposed.
    expectReads({{kCurrent,
                  "hold 2",
                  {},
                  {},
                  "The backtest of the change (pick top 3 → top 2) did not work: The call failed: "
                  "timeout. I changed nothing in your Trend three in the editor. Shall I try "
                  "again?"}},
                failing("backtest"));
    // With the listing as the failing tool, the reply names only that step and no change, unlike
    // the two above. It still says which text was left as it was.
    expectReads({{kCurrent,
                  "hold 2",
                  {},
                  {},
                  "Listing the contracts did not work: The call failed: timeout. I changed nothing "
                  "in your Trend three in the editor. Shall I try again?"}},
                failing("list_contracts"));
}

// Where nothing is proposed, the reply's example is an ask of the line it is about.
TEST(ChangeReader, ARefusalsExampleIsOfTheLineAskedAbout) {
    // The examples are built from the line's present value, moved a little, so that the ask they
    // suggest would really change something: a target of 6 ATR gives 5.5, a pick of 3 gives 2, a
    // wait of 2 gives 1 and an exit after 36 hours gives 35. If a fixture's value changes, its
    // example here changes with it.
    const struct {
        QString text, ask, example;
    } cases[] = {
        {kCurrent, "make the target wider", "\"set the target to 5.5 ATR\""},
        {kDaily, "make the rebalance better", "\"rebalance every 4 hours\""},
        {kCurrent, "a better pick count", "\"pick the top 2\""},
        {kOwn, "tweak the wait", "\"after an exit wait 1 rebalances\""},
        {kDips, "a smarter exit", "\"exit after 35 hours\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ask.toStdString());
        // The conversation is run here and not by `expectReads`, because the parts to judge are in
        // the middle and at the end of the reply, and that helper looks at the start.
        const Conversation talk =
            converse(c.ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(c.text));
        EXPECT_TRUE(talk.reply.contains(QStringLiteral("you did not say what it should become")))
            << talk.reply.toStdString();
        // The example has to be the last thing said, with only the full stop after it. Matching
        // the end also shows that a single example is given and that it is about the line asked
        // for.
        EXPECT_TRUE(talk.reply.endsWith(QStringLiteral("for example %1.").arg(c.example)))
            << talk.reply.toStdString();
    }
}

// A backtest the floor refuses: the reply names the text, the change and the reason in words
// with the floor's limit, and what would pass; nothing is proposed.
TEST(ChangeReader, ABacktestTheFloorRefusesIsToldWithItsLimitAndWhatWouldPass) {
    // Like `failing` above, but the backtest gives a regular answer that says no, with a reason
    // under "refused" and a number under "limit". The object is captured by value so that it lives
    // as long as the runner.
    const auto refusing = [](const QJsonObject& refusal) -> Runner {
        return [=](const PlannedCall& call, const Conversation& so) -> QJsonValue {
            // Only the backtest is replaced. The listing and the check answer as usual, so the
            // change is read and found valid before the refusal comes, which is the path these
            // replies describe.
            return call.name == u"backtest" ? QJsonValue(refusal) : floorWith({1.0})(call, so);
        };
    };
    // The limit is in days for this reason. The runner refuses whatever the length of the
    // lookback, so the value said to pass comes from the reply's own reckoning and not from a
    // second backtest.
    const Runner tooFar = refusing({{"refused", "lookbackTooLong"}, {"limit", 120}});
    // An average over 200 daily bars reads 201 days, one more than its length, so the longest that
    // fits in 120 is 119. That is the value the reply must offer, in an ask the trader can send as
    // it stands. The opening words "The floor did not backtest" let the row off the rule against a
    // check.
    expectReads(
        {
            {kDaily,
             "change the SMA in the skip rule to 200",
             {},
             {},
             "The floor did not backtest your Daily trend in the editor as changed (skip if close "
             "< ta.sma(close, 20) on 1d → skip if close < ta.sma(close, 200) on 1d): a backtest "
             "reads at most 120 days of bars before its span, for the lookbacks of every line, "
             "and `skip if close < ta.sma(close, 200) on 1d` would read 201 days "
             "(lookbackTooLong). With 119 in place of 200 it passes, for example \"change the 200 "
             "in the skip rule to 119\". I proposed nothing. How should it go?"},
        },
        tooFar);
    // Of a line added, the value in it that passes; of a line read on a longer timeframe, the
    // one it was read on.
    expectReads(
        {
            {kDaily,
             "add `exit if close < ta.sma(close, 150) on 1d`",
             {},
             {},
             "The floor did not backtest your Daily trend in the editor as changed (added exit if "
             "close < ta.sma(close, 150) on 1d): a backtest reads at most 120 days of bars before "
             "its span, for the lookbacks of every line, and `exit if close < ta.sma(close, 150) "
             "on 1d` would read 151 days (lookbackTooLong). With 119 in place of 150 it passes, "
             "for example \"add `exit if close < ta.sma(close, 119) on 1d`\". I proposed "
             "nothing."},
            {kMean,
             "read the score on the daily",
             {},
             {},
             "The floor did not backtest your Back to the mean in the editor as changed (score "
             "(ta.sma(close, length) - close) / ta.sma(close, length) → score (ta.sma(close, "
             "length) - close) / ta.sma(close, length) on 1d): a backtest reads at most 120 days "
             "of bars before its span, for the lookbacks of every line, and `score (ta.sma(close, "
             "length) - close) / ta.sma(close, length) on 1d` would read 241 days "
             "(lookbackTooLong). On 1h, as it was, it passes. I proposed nothing."},
        },
        tooFar);
    // The ask it gives reads, and passes the limit.
    const Conversation again = converse(
        "change the 200 in the skip rule to 119", floorWith({1.0}), kAllTools, {},
        systemWithEditor(QString(kDaily).replace("ta.sma(close, 20)", "ta.sma(close, 200)")));
    // The 200 to be replaced is not in `kDaily`, so the editor is given a text that already has
    // it, and the same text must be the "before" of the diff. Only the added half is compared:
    // exactly one line, with 119 in it.
    EXPECT_EQ(diffOf(QString(kDaily).replace("ta.sma(close, 20)", "ta.sma(close, 200)"),
                     blockOf(again.reply))
                  .second,
              QStringList{"skip if close < ta.sma(close, 119) on 1d"})
        << again.reply.toStdString();
    // The same "limit" field means something else under this reason: 30 is a number of backtests
    // an hour, not days. The change itself is not at fault, so the reply offers no other value and
    // only says to ask again later.
    expectReads({{kDaily,
                  "hold 3",
                  {},
                  {},
                  "The floor did not backtest your Daily trend in the editor as changed (pick top "
                  "4 → top 3): it runs at most 30 backtests an hour for a trader, and this hour's "
                  "are used: ask again later (tooMany). I proposed nothing."}},
                refusing({{"refused", "tooMany"}, {"limit", 30}}));
}

}  // namespace change_reader_test
}  // namespace pm::test
