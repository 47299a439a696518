#include "app/strategy/editor/strategy_highlight.h"

#include <gtest/gtest.h>

#include "strategy_language/qstring_printer.h"

namespace pm::app::strategy {
namespace strategy_highlight_test {

using namespace Qt::StringLiterals;
namespace sl = strategy_language;

// "score:keyword ta:function ..." for every token of the text.
QString classes(const QString& text) {
    QStringList parts;
    for (const StrategyHighlightSpan& span : highlightStrategy(text))
        parts.append(text.mid(span.start, span.end - span.start) + u':' +
                     highlightValueName(span.highlight));
    return parts.join(u' ');
}

TEST(StrategyHighlight, ClassesTable) {
    const std::pair<QString, QString> cases[] = {
        {u"score ta.roc(close, 168)"_s,
         u"score:keyword ta:function .:function roc:function (:operator close:value ,:operator "
         u"168:number ):operator"_s},
        {u"universe ai, dev-tools except BTC"_s,
         u"universe:keyword ai:category ,:operator dev:category -:category tools:category "
         u"except:keyword BTC:symbol"_s},
        {u"score ai, dev-tools"_s,
         u"score:keyword ai:name ,:operator dev:name -:operator tools:name"_s},
        {u"universe layer-2-x all"_s,
         u"universe:keyword layer:category -:category 2:category -:category x:category "
         u"all:keyword"_s},
        {u"score index(ai).close + ai"_s,
         u"score:keyword index:function (:operator ai:category ):operator .:operator "
         u"close:value +:operator ai:name"_s},
        {u"score index(ai, universe) * (ai)"_s,
         u"score:keyword index:function (:operator ai:category ,:operator universe:keyword "
         u"):operator *:operator (:operator ai:name ):operator"_s},
        {u"score BTC.close"_s, u"score:keyword BTC:symbol .:operator close:value"_s},
        {u"score ta . sma"_s, u"score:keyword ta:name .:operator sma:name"_s},
        {u"score ta.sma"_s, u"score:keyword ta:function .:function sma:function"_s},
        {u"score position.size + dayofweek.monday"_s,
         u"score:keyword position:function .:function size:function +:operator "
         u"dayofweek:function .:function monday:function"_s},
        {u"score dayofweek + hour + minute + hl2"_s,
         u"score:keyword dayofweek:value +:operator hour:value +:operator minute:value "
         u"+:operator hl2:value"_s},
        {u"rebalance daily at 09:00 UTC"_s,
         u"rebalance:keyword daily:keyword at:keyword 09:number ::operator 00:number "
         u"UTC:keyword"_s},
        {u"score close on 4h"_s, u"score:keyword close:value on:keyword 4h:timeframe"_s},
        {u"# the plan"_s, u"# the plan:comment"_s},
        {u"strategy \"s\" $"_s, u"strategy:keyword \"s\":string $:invalid"_s},
        {u"strategy \"open"_s, u"strategy:keyword \"open:invalid"_s},
        {u""_s, u""_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(classes(text), expected) << text.toStdString();
}

TEST(StrategyHighlight, SpansCountTheWholeTextAndItsCarriageReturns) {
    const QString lf = u"score close\n\nuniverse all"_s;
    const QString crlf = u"score close\r\n\r\nuniverse all"_s;
    const StrategyHighlightSpans a = highlightStrategy(lf);
    const StrategyHighlightSpans b = highlightStrategy(crlf);
    ASSERT_EQ(a.size(), b.size());
    QStringList shown;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].highlight, b[i].highlight);
        EXPECT_EQ(lf.mid(a[i].start, a[i].end - a[i].start),
                  crlf.mid(b[i].start, b[i].end - b[i].start));
        shown.append(b[i].toString());
    }
    EXPECT_EQ(shown.join(u' '), u"keyword(0..5) value(6..11) keyword(15..23) keyword(24..27)"_s);
    EXPECT_EQ(highlightName(StrategyHighlight::op), u"StrategyHighlight.operator"_s);
    EXPECT_EQ(lineBody(u"a\r"_s), u"a"_s);
    EXPECT_EQ(lineBody(u"a\r\r"_s), u"a\r"_s);
}

TEST(StrategyHighlight, WordSets) {
    EXPECT_EQ(strategyKeywords().size(), 79);
    EXPECT_EQ(strategyKeywords().front(), u"strategy"_s);
    EXPECT_EQ(strategyKeywords().back(), u"except"_s);
    EXPECT_EQ(QStringList(strategyKeywords()).removeDuplicates(), 0);
    EXPECT_EQ(strategyValueWords().size(), 11);
    EXPECT_TRUE(isStrategyKeyword(u"rebalances"_s));
    EXPECT_FALSE(isStrategyKeyword(u"close"_s));
}

TEST(StrategyHighlight, TheCacheGivesTheSpansOfEveryText) {
    StrategyHighlightCache cache;
    QString text = u"strategy \"s\"\nuniverse ai, dev-tools\nscore ta.sma(close, 9)\n# end"_s;
    const QString inserts[] = {u"x"_s, u"\n"_s,  u"\r\n"_s,     u"."_s,
                               u" "_s, u"\"q"_s, u"universe "_s};
    for (int round = 0; round < 60; ++round) {
        const int at = (round * 7) % int(text.size() + 1);
        if (round % 4 == 3)
            text.remove(at, 3);
        else
            text.insert(at, inserts[round % 7]);
        EXPECT_EQ(cache.spans(text), highlightStrategy(text)) << text.toStdString();
        EXPECT_EQ(cache.spans(text), highlightStrategy(text));
    }
}

sl::StrategyError at(int line, int column) {
    return {{line, column}, u"message"_s};
}

TEST(StrategyHighlight, ErrorStartsTable) {
    const QString text = u"score close\n  pick top 3\n\nuniverse all"_s;
    struct Case {
        const char* what;
        std::vector<sl::StrategyError> errors;
        std::set<int> starts;
    };
    const Case cases[] = {
        {"no errors", {}, {}},
        {"line 2 column 1 before two blanks", {at(2, 1)}, {14}},
        {"inside a token", {at(1, 9)}, {6}},
        {"on the blank after a token", {at(1, 6)}, {6}},
        {"past the last token", {at(2, 40)}, {23}},
        {"an empty line", {at(3, 1)}, {}},
        {"line 0 and past the end", {at(0, 1), at(5, 1), at(-1, 1)}, {}},
        {"two errors on one token", {at(4, 1), at(4, 4)}, {26}},
        {"the last line", {at(4, 10)}, {35}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strategyErrorStarts(text, highlightStrategy(text), c.errors), c.starts) << c.what;
    EXPECT_TRUE(strategyErrorStarts(u""_s, highlightStrategy(u""_s), {at(1, 1)}).empty());
    // "\r\n" ends: the "\r" belongs to the line but never to a token.
    const QString crlf = u"score close\r\npick top 3\r\n"_s;
    EXPECT_EQ(strategyErrorStarts(crlf, highlightStrategy(crlf), {at(1, 30), at(2, 1)}),
              (std::set<int>{6, 13}));
}

}  // namespace strategy_highlight_test
}  // namespace pm::app::strategy
