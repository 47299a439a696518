/*
 * Checks the path from a trade's tag to the line shown for a strategy version. versionOfTag reads
 * the number from the tag, resultsByVersion uses it to group trades, and versionResultText turns
 * one group into a sentence and a tone. The functions share no state, so each test feeds its own
 * small trades.
 */
#include "app/strategy/version_results.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {
namespace version_results_test {

// Fills just the fields that grouping and summing read; the rest keep their defaults.
api::TradeWire trade(std::optional<QString> tag, double pnl = 0, double fees = 0) {
    return api::TradeWire{.pnl = pnl, .fees = fees, .tag = std::move(tag)};
}

TEST(VersionResults, OnlyDigitsThatFitAnIntNameAVersion) {
    struct Case {
        const char* tag;
        std::optional<int> version;
    };
    // 2147483647 is the largest 32-bit int and one more gives no version instead of wrapping
    // round. Leading zeros are dropped, so v007 is 7, while signs, spaces and trailing letters
    // refuse the tag.
    const Case cases[] = {
        {"strategy:v7", 7},
        {"strategy:v0", 0},
        {"strategy:v007", 7},
        {"strategy:v2147483647", 2147483647},
        {"strategy:v7a", std::nullopt},
        {"strategy:7", std::nullopt},
        {"strategy:v", std::nullopt},
        {"strategy:v-1", std::nullopt},
        {"strategy:v+1", std::nullopt},
        {"strategy:v 1", std::nullopt},
        {"strategy:v1 ", std::nullopt},
        {"strategy:v2147483648", std::nullopt},
        {"strategy:v99999999999", std::nullopt},
        {"strategy:v123456789012345678901234567890", std::nullopt},
        {"strategy:v\u0663", std::nullopt},  // an Arabic-Indic digit
        {"Strategy:v7", std::nullopt},
        {"manual", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionOfTag(QString::fromUtf8(c.tag)), c.version) << c.tag;
    EXPECT_EQ(versionOfTag(std::optional<QString>()), std::nullopt);
}

TEST(VersionResults, TradesAreGroupedByTheirVersionInOrder) {
    // The trades with P&L 3 and 4 have no version in their tags and are left out. The two of v7
    // keep their order although v2 stands between them.
    const VersionResults results =
        resultsByVersion({trade("strategy:v7", 1), trade("strategy:v2", 2), trade(std::nullopt, 3),
                          trade("strategy:v7a", 4), trade("strategy:v7", 5)});
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results.at(7).size(), 2u);
    EXPECT_EQ(results.at(7)[0].pnl, 1);
    EXPECT_EQ(results.at(7)[1].pnl, 5);
    EXPECT_EQ(results.at(2).size(), 1u);
    EXPECT_TRUE(resultsByVersion({}).empty());
}

TEST(VersionResults, TheLineSumsPnlAfterFeesAndCountsTrades) {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    struct Case {
        const char* name;
        std::vector<api::TradeWire> trades;
        QString text;
        FigureTone tone;
    };
    // Each trade counts as P&L less fees: 2 - 1 and -1 - 0 add up to 0, which still gets the up
    // tone, and 1 - 1.5 gives -0.5.
    const Case cases[] = {
        {"none", {}, "No trades while it ran", FigureTone::soft},
        {"one trade",
         {trade("strategy:v1", 5, 1)},
         "While it ran: " + fmt.zld(4, {.signed_ = true}) + " over 1 trade",
         FigureTone::up},
        {"a zero sum is up",
         {trade("strategy:v1", 2, 1), trade("strategy:v1", -1, 0)},
         "While it ran: " + fmt.zld(0, {.signed_ = true}) + " over 2 trades",
         FigureTone::up},
        {"fees make it a loss",
         {trade("strategy:v1", 1, 1.5)},
         "While it ran: " + fmt.zld(-0.5, {.signed_ = true}) + " over 1 trade",
         FigureTone::down},
    };
    for (const Case& c : cases) {
        const VersionResultLine line = versionResultText(texts, fmt, c.trades);
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.tone, c.tone) << c.name;
    }
    // The expected texts come from the same formatter, so this checks separately that it writes
    // the plus sign.
    EXPECT_TRUE(fmt.zld(4, {.signed_ = true}).startsWith(u'+'));
}

}  // namespace version_results_test
}  // namespace pm::app::strategy
