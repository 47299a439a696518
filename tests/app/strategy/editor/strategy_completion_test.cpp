#include "app/strategy/editor/strategy_completion.h"

#include <gtest/gtest.h>

#include "strategy_language/functions.h"
#include "strategy_language/qstring_printer.h"

namespace pm::app::strategy {
namespace strategy_completion_test {

using namespace Qt::StringLiterals;

const StrategyCompletionLists kLists{.categories = {"ai", "defi", "dev-tools", "energy"},
                                     .symbols = {"ABC", "BTC", "ETH"}};

// The text with its "|" taken out as the caret.
struct AtCaret {
    QString text;
    int caret = 0;
};
AtCaret atCaret(const QString& marked) {
    return {QString(marked).remove(u'|'), int(marked.indexOf(u'|'))};
}

std::optional<StrategyCompletions> complete(const QString& marked, bool all = false) {
    const AtCaret at = atCaret(marked);
    return completeStrategy(at.text, at.caret, all, kLists);
}

QString labels(const std::optional<StrategyCompletions>& result) {
    if (!result)
        return u"none"_s;
    QStringList out;
    for (const StrategyCompletion& item : result->items)
        out.append(item.label);
    return out.join(u',');
}

TEST(StrategyCompletion, OffersTable) {
    struct Case {
        QString marked;
        bool all;
        QString labels;
    };
    const Case cases[] = {
        {u"s|"_s, false, u"score,size risk,skip if,stop,strategy"_s},
        {u"score BTC.|"_s, false, u"close,high,hl2,hlc3,low,ohlc4,open,volume"_s},
        {u"score BTC.c|"_s, false, u"close"_s},
        {u"score index(ai).|"_s, false, u"close,volume"_s},
        {u"score ta.macd(close, 12, 26, 9).|"_s, false, u"hist,macd,signal"_s},
        {u"score ta.sma(close, 9).|"_s, false, u"none"_s},
        {u"score 5.|"_s, false, u"none"_s},
        {u"score x.|"_s, false, u"none"_s},
        {u"score ta .|"_s, false, u"none"_s},
        {u"score .|"_s, false, u"none"_s},
        {u"universe a|"_s, false, u"all,ai,ABC"_s},
        {u"universe ai, e|"_s, false, u"except,energy,ETH"_s},
        {u"universe e|"_s, false, u"energy,ETH"_s},
        {u"universe |"_s, false, u"none"_s},
        {u"score index(a|"_s, false, u"all,ai,ABC"_s},
        {u"score index(u|"_s, false, u"universe"_s},
        {u"score E|"_s, false, u"ETH"_s},
        {u"rebalance daily at 9:00 U|"_s, false, u"UTC"_s},
        {u"score cl|"_s, false, u"close"_s},
        {u"score close|"_s, false, u"none"_s},
        {u"score |"_s, false, u"none"_s},
        {u"input sma_len = 5 (1..9)\nscore sma|"_s, false, u"sma_len,ta.sma"_s},
        {u"input len = 5 (1..9)\nlet len = 3\nscore le|"_s, false, u"len,let"_s},
        {u"input len = 5 (1..9)\ninput len = 6 (1..9)\nscore le|"_s, false, u"len,let"_s},
        {u"let avg(a, b) = a\nscore av|"_s, false, u"avg"_s},
        {u"score pos|"_s, false,
         u"position.adds,position.bars_held,position.entry_price,"
         u"position.profit_percent,position.size"_s},
        {u"score dayofweek.m|"_s, false, u"dayofweek.monday"_s},
        {u"score math.m|"_s, false, u"math.max,math.min"_s},
        {u"# score s|"_s, false, u"none"_s},
        {u"# score s|"_s, true, u"none"_s},
        {u"strategy \"ab|"_s, true, u"none"_s},
        {u"strategy \"a|b\""_s, true, u"none"_s},
        {u"score\r|"_s, true, u"none"_s},
        {u"score |\r\npick"_s, false, u"none"_s},
        {u"|"_s, true,
         u"add if,after exit wait,calc,cap,enter only if,exit after,exit if,input,"
         u"keep while rank <=,kill at drawdown,let,move stop to entry after first target,"
         u"pick top,rebalance,resize when off by,score,size risk,skip if,stop,strategy,target,"
         u"trail after,universe,weight"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(complete(c.marked, c.all)), c.labels)
            << c.marked.toStdString() << (c.all ? " (all)" : "");
}

TEST(StrategyCompletion, TakingAnEntryReplacesTheRange) {
    struct Case {
        QString marked;
        QString label;
        QString after;  // with "|" at the caret
    };
    const Case cases[] = {
        {u"s|"_s, u"skip if"_s, u"skip if |"_s},
        {u"m|"_s, u"move stop to entry after first target"_s,
         u"move stop to entry after first target|"_s},
        {u"score ta.|"_s, u"ta.sma"_s, u"score ta.sma(|"_s},
        {u"score ta.o|"_s, u"ta.obv"_s, u"score ta.obv|"_s},
        {u"score clo|xyz + 1"_s, u"close"_s, u"score close| + 1"_s},
        {u"universe dev-t|"_s, u"dev-tools"_s, u"universe dev-tools|"_s},
        {u"let avg(a, b) = a\nscore av|"_s, u"avg"_s, u"let avg(a, b) = a\nscore avg(|"_s},
    };
    for (const Case& c : cases) {
        const AtCaret at = atCaret(c.marked);
        const auto result = completeStrategy(at.text, at.caret, false, kLists);
        ASSERT_TRUE(result) << c.marked.toStdString();
        const auto item =
            std::find_if(result->items.begin(), result->items.end(),
                         [&](const StrategyCompletion& i) { return i.label == c.label; });
        ASSERT_NE(item, result->items.end()) << c.marked.toStdString();
        const StrategyTextEdit edit = result->apply(at.text, *item);
        EXPECT_EQ(edit.text.left(edit.caret) + u'|' + edit.text.mid(edit.caret), c.after);
    }
}

TEST(StrategyCompletion, TaMembersFillTheListWithTheirParameters) {
    const auto result = complete(u"score ta.|"_s);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->items.size(), std::size_t(kMaxStrategyCompletions));
    QStringList bare;
    for (const StrategyCompletion& item : result->items) {
        EXPECT_TRUE(item.label.startsWith(u"ta."_s));
        EXPECT_EQ(item.kind, StrategyCompletionKind::function);
        const auto* function = strategy_language::strategyFunctions().find(item.label);
        ASSERT_NE(function, nullptr);
        if (!item.detail) {
            bare.append(item.label);
            EXPECT_EQ(item.insert, item.label);
        } else {
            EXPECT_EQ(*item.detail, function->signature());
            EXPECT_EQ(item.insert, item.label + u'(');
        }
    }
    bare.sort();
    EXPECT_EQ(bare, (QStringList{"ta.obv", "ta.tr", "ta.vwap"}));
    EXPECT_EQ(result->start, 6);
    EXPECT_EQ(result->end, 9);
    const auto sma = std::find_if(result->items.begin(), result->items.end(),
                                  [](const StrategyCompletion& i) { return i.label == u"ta.sma"; });
    ASSERT_NE(sma, result->items.end());
    EXPECT_EQ(sma->detail, u"(source, length)"_s);
    EXPECT_EQ(sma->toString(), u"function(ta.sma)"_s);
}

TEST(StrategyCompletion, OpeningsAndKeywords) {
    const auto& openings = strategyOpenings();
    ASSERT_EQ(openings.size(), 24u);
    for (const StrategyCompletion& opening : openings) {
        const bool bare = opening.label == u"calc" || opening.label.startsWith(u"move "_s);
        EXPECT_EQ(opening.insert, bare ? opening.label : opening.label + u' ');
    }
    // The general case with Control-Space: every keyword but "position".
    const auto all = complete(u"score p|"_s, true);
    ASSERT_TRUE(all);
    EXPECT_EQ(labels(all),
              u"position.adds,position.bars_held,position.entry_price,"
              u"position.profit_percent,position.size,per,pick,math.pow,"
              u"ta.percentrank,ta.pivothigh,ta.pivotlow"_s);
    for (const StrategyCompletion& item : all->items)
        EXPECT_FALSE(item.label == u"position" && item.kind == StrategyCompletionKind::keyword);
}

TEST(StrategyCompletion, RankingRules) {
    using K = StrategyCompletionKind;
    auto entry = [](const char* label, K kind) {
        return StrategyCompletion{.label = QString::fromUtf8(label),
                                  .insert = QString::fromUtf8(label),
                                  .kind = kind,
                                  .detail = std::nullopt};
    };
    const std::vector<StrategyCompletion> candidates = {
        entry("Sma", K::symbol),    entry("sma", K::keyword), entry("ta.sma", K::function),
        entry("SMA", K::value),     entry("sma", K::input),   entry("smb", K::let),
        entry("x.smaller", K::let), entry("s", K::keyword),   entry(".sma", K::value)};
    // Rank 0 (kind, then label), then rank 1, then rank 2; the second "sma" is dropped.
    auto ranked = [&](QStringView prefix) {
        QStringList out;
        for (const StrategyCompletion& item : rankCompletions(candidates, prefix))
            out.append(item.toString());
        return out.join(u' ');
    };
    // Rank 0 (by kind, then label), rank 1, rank 2; the second "sma" is dropped.
    EXPECT_EQ(ranked(u"sm"),
              u"let(smb) value(SMA) keyword(sma) symbol(Sma) let(x.smaller) function(ta.sma)"_s);
    EXPECT_EQ(ranked(u"Sm"),
              u"symbol(Sma) let(smb) value(SMA) keyword(sma) let(x.smaller) function(ta.sma)"_s);
    // An insert equal to what is typed changes nothing; a dot first is no member.
    EXPECT_EQ(ranked(u"s"), ranked(u"sm"));
    std::vector<StrategyCompletion> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(entry(qPrintable(u"w"_s + QString::number(100 + i)), K::value));
    EXPECT_EQ(rankCompletions(many, u"w").size(), std::size_t(kMaxStrategyCompletions));
    EXPECT_EQ(rankCompletions(many, u"w").front().label, u"w100"_s);
}

TEST(StrategyCompletion, TokenHelpers) {
    namespace sl = strategy_language;
    EXPECT_TRUE(insideIndexCall(sl::lexLine(u"score index(ai, ", 1)));
    EXPECT_FALSE(insideIndexCall(sl::lexLine(u"score index(ai) + (", 1)));
    EXPECT_TRUE(insideIndexCall(sl::lexLine(u"score index(ai, (1)", 1)));
    EXPECT_FALSE(insideIndexCall(sl::lexLine(u"score ))", 1)));
    EXPECT_EQ(fieldsAfterCall(sl::lexLine(u"score ta.bb(close, 20, 2)", 1)),
              (QStringList{"basis", "upper", "lower"}));
    EXPECT_EQ(fieldsAfterCall(sl::lexLine(u"score index(ai)", 1)),
              (QStringList{"close", "volume"}));
    EXPECT_TRUE(fieldsAfterCall(sl::lexLine(u"score (1))", 1)).isEmpty());
    EXPECT_TRUE(fieldsAfterCall(sl::lexLine(u"score ta.nope(1)", 1)).isEmpty());
    const auto tokens = sl::lexLine(u"ta.sma ta", 1);
    EXPECT_TRUE(tokensTouch(tokens[0], tokens[1]));
    EXPECT_FALSE(tokensTouch(tokens[2], tokens[3]));
    EXPECT_EQ(completionKindName(StrategyCompletionKind::symbol),
              u"StrategyCompletionKind.symbol"_s);
    EXPECT_TRUE(strategyMembers(u"close").empty());
}

}  // namespace strategy_completion_test
}  // namespace pm::app::strategy

namespace pm::app::strategy {
namespace strategy_completion_place_test {

TEST(StrategyCompletion, ListPlacementTable) {
    struct Case {
        const char* what;
        QRect caret;
        QSize overlay;
        int rows;
        QPoint at;
    };
    // A caret 20 high; 8 rows make a box of 248, 3 rows one of 98.
    const Case cases[] = {
        {"below the caret", {100, 50, 2, 20}, {800, 600}, 8, {100, 72}},
        {"above near the bottom", {100, 500, 2, 20}, {800, 600}, 8, {100, 250}},
        {"below when above does not fit", {100, 200, 2, 20}, {800, 300}, 8, {100, 222}},
        {"fewer rows fit below", {100, 470, 2, 20}, {800, 600}, 3, {100, 492}},
        {"moved left near the right edge", {700, 50, 2, 20}, {800, 600}, 8, {500, 72}},
        {"never left of 0", {-20, 50, 2, 20}, {800, 600}, 8, {0, 72}},
        {"a narrow overlay", {100, 50, 2, 20}, {200, 600}, 8, {0, 72}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completionListPosition(c.caret, c.overlay, c.rows), c.at) << c.what;
    EXPECT_EQ(completionListHeight(40), 248);
    EXPECT_EQ(completionListHeight(1), 38);
}

}  // namespace strategy_completion_place_test
}  // namespace pm::app::strategy
