// Telling rows of the Traditional Chinese table: the single plural form, texts whose exact
// characters and parameter order matter, study labels, and the fallback to English of a key the
// table lacks. Expected texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& traditionalChinese() {
    return test::languageTree<AppLocale::zhHant>();
}

class TraditionalChineseText : public ::testing::TestWithParam<Row> {};

TEST_P(TraditionalChineseText, ReadsAsWritten) {
    test::expectRow(traditionalChinese(), GetParam());
}

// One form for every count: 0, 1, 2 and fractions alike.
INSTANTIATE_TEST_SUITE_P(
    Plural, TraditionalChineseText,
    ::testing::Values(Row{u"trail.ticks", {{u"count", "1"}, {u"n", 1}}, u"1 跳動點"},
                      Row{u"trail.ticks", {{u"count", "0"}, {u"n", 0}}, u"0 跳動點"},
                      Row{u"trail.ticks", {{u"count", "2"}, {u"n", 2}}, u"2 跳動點"},
                      Row{u"chart.interval.months", {{u"n", 1}}, u"1 個月"},
                      Row{u"ticket.contractCount", {{u"count", "1.5"}, {u"n", 1.5}}, u"1.5 口合約"},
                      Row{u"chat.online", {{u"count", "7"}, {u"n", 7}}, u"7 人在線"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, TraditionalChineseText,
    ::testing::Values(
        Row{u"journal.dayTitle",
            {{u"day", "5"}, {u"month", "3月"}, {u"weekday", "週二"}, {u"year", "2024"}},
            u"2024年3月5日 週二"},
        Row{u"heatmap.tooltip",
            {{u"change", "+1.2%"},
             {u"last", "12.3"},
             {u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"traded", "9k"}},
            u"Rust \u00b7 RUST\n最新價 12.3   今日 +1.2%\n今日成交值 9k"},
        // The one row that addresses the user with 您.
        Row{u"listing.dailyLimit", {}, u"您今天已上架一個儲存庫，明天（UTC）可再上架。"},
        Row{u"search.noMatch", {{u"query", "zig"}}, u"沒有符合\u300czig\u300d的代號。"},
        Row{u"macWindow.title", {{u"symbol", "CLD"}}, u"CLD \u2014 PloverMint"},
        Row{u"strategy.apply.nowDetail",
            {{u"limit", "3"}},
            u"儲存並立即再平衡。計入每小時 3 次手動再平衡的限制。"},
        Row{u"strategyChat.chips.whySkip", {}, u"為什麼略過了\u2026\u2026？"},
        Row{u"quote.bidLabel", {}, u"買價 "}, Row{u"alerts.listSeparator", {}, u"、"}));

INSTANTIATE_TEST_SUITE_P(
    Studies, TraditionalChineseText,
    ::testing::Values(
        Row{u"studies.kc.choices.bandsStyle.Average True Range", {}, u"平均真實波幅"},
        Row{u"studies.pivots.choices.type.Woodie", {}, u"Woodie"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + 布林通道"},
        Row{u"studies.zigzag.inputs.deviation", {}, u"反轉價格偏差 (%)"},
        Row{u"studies.efi.plots.efi", {}, u"Elder 強力指數"},
        Row{u"studies.fisher.bands.m075", {}, u"-0.75"}));

// The ticket's quantity, contract counts with 口, and the warnings that two keys share.
INSTANTIATE_TEST_SUITE_P(
    Trading, TraditionalChineseText,
    ::testing::Values(
        Row{u"ticket.units", {}, u"數量"},
        Row{u"ticket.contractCount", {{u"count", "3"}, {u"n", 3}}, u"3 口合約"},
        Row{u"orders.stopsFor", {{u"count", "2"}, {u"size", "3"}, {u"n", 2}}, u"2 筆停損，對應 3"},
        Row{u"floor.extraStop", {}, u"多餘的停損：若兩者皆成交將使持倉反轉"},
        Row{u"orders.extraStopWarning", {}, u"多餘的停損：若兩者皆成交將使持倉反轉"},
        Row{u"errors.order.stopCrossed", {}, u"已越過停損價，請改用市價單"}));

TEST(TraditionalChineseTexts, TypedAccessorsGiveTheTableTexts) {
    const Translations& t = traditionalChinese();
    EXPECT_EQ(t.locale(), AppLocale::zhHant);
    EXPECT_EQ(t.ticket.contractCount({.count = "3", .n = 3}), u"3 口合約");
    EXPECT_EQ(t.common.ok(), t[u"common.ok"]->text());
    const StudyTextMap map = t.studies();
    ASSERT_FALSE(map.studies.empty());
    EXPECT_EQ(map.studies.front().first, u"hl52");
}

TEST(TraditionalChineseTexts, EveryKeyIsTranslated) {
    const LocaleTexts& texts = traditionalChinese().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(TraditionalChineseTexts, AKeyTheTableLacksGivesTheEnglishText) {
    const test::TableWithout without(builtInTable(AppLocale::zhHant),
                                     {u"common.retry", u"trail.ticks"});
    const Translations partial(AppLocale::zhHant, without.get());
    EXPECT_EQ(partial.common.retry(), u"Retry");
    EXPECT_EQ(partial.trail.ticks({.count = "1", .n = 1}), u"1 tick");
    EXPECT_EQ(partial.trail.ticks({.count = "2", .n = 2}), u"2 ticks");
    EXPECT_EQ(partial.common.delete_(), u"刪除");
}

}  // namespace
}  // namespace pm::app::i18n
