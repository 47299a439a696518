#include <gtest/gtest.h>

#include <random>

#include "qstring_printer.h"
#include "strategy_language/checker.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "test_catalog.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

// Texts made of the language's own words and symbols, so that many lines parse.
QString randomText(std::mt19937& random) {
    static const QStringList pieces = {
        u"strategy"_s, u"\"n\""_s,  u"universe"_s,  u"all"_s,    u"except"_s, u"defi"_s,
        u"BTC"_s,      u"score"_s,  u"skip"_s,      u"if"_s,     u"pick"_s,   u"top"_s,
        u"short"_s,    u"bottom"_s, u"rebalance"_s, u"hourly"_s, u"every"_s,  u"4h"_s,
        u"daily"_s,    u"at"_s,     u"09"_s,        u":"_s,      u"30"_s,     u"UTC"_s,
        u"input"_s,    u"n"_s,      u"="_s,         u"("_s,      u")"_s,      u".."_s,
        u"let"_s,      u"f"_s,      u"x"_s,         u","_s,      u"close"_s,  u"ta.sma"_s,
        u"ta.macd"_s,  u".hist"_s,  u"@1d"_s,       u"["_s,      u"]"_s,      u"1"_s,
        u"0.5"_s,      u"-"_s,      u"+"_s,         u"*"_s,      u"/"_s,      u"<"_s,
        u"=="_s,       u"and"_s,    u"or"_s,        u"not"_s,    u"?"_s,      u"on"_s,
        u"stop"_s,     u"target"_s, u"sell"_s,      u"%"_s,      u"trail"_s,  u"after"_s,
        u"atr"_s,      u"by"_s,     u"exit"_s,      u"bars"_s,   u"# c"_s,    u"position.size"_s,
        u"index"_s,    u"calc"_s,   u"weight"_s,    u"equal"_s,  u"true"_s,   u"na"_s,
        u"\t"_s,       u"\u00e9"_s};
    QString text;
    const int lines = int(random() % 12);
    for (int l = 0; l < lines; ++l) {
        const int count = int(random() % 10);
        for (int i = 0; i < count; ++i) {
            text += pieces[int(random() % pieces.size())];
            if (random() % 3 != 0)
                text += u' ';
        }
        text += random() % 8 == 0 ? u"\r\n"_s : u"\n"_s;
    }
    return text;
}

TEST(Properties, FormattingIsStableAndChecksAreConsistent) {
    std::mt19937 random(20261216);
    const TestCatalog catalog;
    int parsedLines = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(random);
        const StrategyProgram program = parseStrategy(text);
        parsedLines += int(program.statements.size());
        const QString once = formatStrategy(program);
        const StrategyProgram again = parseStrategy(once);
        ASSERT_TRUE(again.errors.empty()) << text.toStdString() << "\n---\n" << once.toStdString();
        ASSERT_EQ(formatStrategy(again), once) << text.toStdString();
        for (const RenderedRule& rule : renderStrategy(program))
            (void)rule.toJson();
        const StrategyCheck check = checkProgram(program, catalog);
        ASSERT_EQ(check.strategy.has_value(), check.errors.empty());
        ASSERT_TRUE(std::is_sorted(check.errors.begin(), check.errors.end(),
                                   [](const StrategyError& a, const StrategyError& b) {
                                       return a.pos.line != b.pos.line
                                                  ? a.pos.line < b.pos.line
                                                  : a.pos.column < b.pos.column;
                                   }));
    }
    EXPECT_GT(parsedLines, 100);  // the generator reaches past the parse errors
}

}  // namespace
}  // namespace pm::strategy_language
