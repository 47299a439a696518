// Telling rows of the Simplified Chinese table: the single plural form, texts whose exact
// characters and parameter order matter, study labels, and the fallback to English of a key the
// table lacks. Expected texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& simplifiedChinese() {
    return test::languageTree<AppLocale::zhHans>();
}

class SimplifiedChineseText : public ::testing::TestWithParam<Row> {};

TEST_P(SimplifiedChineseText, ReadsAsWritten) {
    test::expectRow(simplifiedChinese(), GetParam());
}

// One form for every count: 0, 1 and any other number alike.
INSTANTIATE_TEST_SUITE_P(
    Plural, SimplifiedChineseText,
    ::testing::Values(Row{u"chart.interval.ticks", {{u"n", 0}}, u"0 跳"},
                      Row{u"chart.interval.ticks", {{u"n", 1}}, u"1 跳"},
                      Row{u"chart.interval.ticks", {{u"n", 5}}, u"5 跳"},
                      Row{u"chart.interval.months", {{u"n", 1}}, u"1 个月"},
                      Row{u"chart.interval.months", {{u"n", 12}}, u"12 个月"},
                      Row{u"strategyTrading.botOrdersKept",
                          {{u"count", "1"}, {u"n", 1}},
                          u"你的机器人的 1 个订单仍然有效。"},
                      Row{u"floor.cancelFailed",
                          {{u"details", "d"}, {u"failed", "1"}, {u"n", 1}, {u"total", "3"}},
                          u"3 个订单中有 1 个撤单被拒绝：d"},
                      Row{u"orders.contracts", {{u"count", "1.5"}, {u"n", 1.5}}, u"1.5 张合约"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, SimplifiedChineseText,
    ::testing::Values(
        Row{u"common.ok", {}, u"确定"}, Row{u"update.action", {}, u"更新"},
        Row{u"strategyChat.connect.connect", {}, u"连接"},
        Row{u"strategyChat.settings.connect", {}, u"连接"},
        // Year, month and day in Chinese order, the weekday last.
        Row{u"journal.dayTitle",
            {{u"day", "5"}, {u"month", "3月"}, {u"weekday", "周二"}, {u"year", "2024"}},
            u"2024年3月5日 周二"},
        Row{u"settings.account.floorNameGithub",
            {{u"signedInWith", "已通过 GitHub 登录"}},
            u"已通过 GitHub 登录。你的 GitHub 用户名就是你在交易大厅的名字。"},
        Row{u"heatmap.tooltip",
            {{u"change", "+1.2%"},
             {u"last", "12.3"},
             {u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"traded", "9k"}},
            u"Rust \u00b7 RUST\n最新价 12.3   今日 +1.2%\n今日成交额 9k"},
        Row{u"trades.unavailable", {{u"error", "超时"}}, u"交易历史不可用\u2014\u2014超时"},
        Row{u"macWindow.title", {{u"symbol", "CLD"}}, u"CLD \u2014 PloverMint"},
        Row{u"search.noMatch", {{u"query", "zig"}}, u"没有与\u201czig\u201d匹配的代码。"},
        // Pieces the views join: no space at the joints, a full-width comma first.
        Row{u"signIn.agreeBetween", {}, u"和"},
        Row{u"alerts.pnlClause", {{u"pnl", "+5"}}, u"\uff0c+5"},
        Row{u"quote.bidLabel", {}, u"买价 "},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"}));

INSTANTIATE_TEST_SUITE_P(
    Studies, SimplifiedChineseText,
    ::testing::Values(Row{u"studies.ad.name", {}, u"累积/派发线"},
                      Row{u"studies.ad.short", {}, u"累积/派发"},
                      Row{u"studies.ad.plots.ad", {}, u"累积/派发"},
                      Row{u"studies.alma.name", {}, u"阿尔诺\u00b7勒古移动平均线"},
                      Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + 布林带"},
                      Row{u"studies.ppo.short", {}, u"PPO"},
                      Row{u"studies.sources.close", {}, u"收盘价"},
                      Row{u"studies.sources.hlc3", {}, u"HLC3"}));

// Counts of contracts and orders with their measure words.
INSTANTIATE_TEST_SUITE_P(
    Trading, SimplifiedChineseText,
    ::testing::Values(Row{u"ticket.contractCount", {{u"count", "3"}, {u"n", 3}}, u"3 张合约"},
                      Row{u"orders.contracts", {{u"count", "2"}, {u"n", 2}}, u"2 张合约"},
                      Row{u"orders.workingCount", {{u"count", "2"}, {u"n", 2}}, u"2 个挂单"},
                      Row{u"phone.orders.working", {{u"count", "2"}, {u"n", 2}}, u"2 个挂单"},
                      Row{u"chart.interval.ranges", {{u"n", 10}}, u"10 区间"},
                      Row{u"ticket.bracketInTicks",
                          {{u"count", "8"}, {u"label", "止损"}, {u"n", 8}},
                          u"止损，8 跳"}));

TEST(SimplifiedChineseTexts, TypedAccessorsGiveTheTableTexts) {
    const Translations& t = simplifiedChinese();
    EXPECT_EQ(t.locale(), AppLocale::zhHans);
    EXPECT_EQ(t.chat.event.rankUp({.handle = "ada", .rank = "3"}), u"ada 今日升至第 3 名");
    EXPECT_EQ(t.trail.ticks({.count = "0", .n = 0}), u"0 跳");
    const StudyTextMap map = t.studies();
    const StudyTexts* vol = map.find(u"vol");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->name, u"成交量");
    EXPECT_EQ(vol->shortName, u"量");
}

TEST(SimplifiedChineseTexts, EveryKeyIsTranslated) {
    const LocaleTexts& texts = simplifiedChinese().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(SimplifiedChineseTexts, AKeyTheTableLacksGivesTheEnglishText) {
    const test::TableWithout without(builtInTable(AppLocale::zhHans),
                                     {u"common.retry", u"trail.ticks"});
    const Translations partial(AppLocale::zhHans, without.get());
    EXPECT_EQ(partial.common.retry(), u"Retry");
    // A plural text the table lacks takes the English forms by the English rule.
    EXPECT_EQ(partial.trail.ticks({.count = "1", .n = 1}), u"1 tick");
    EXPECT_EQ(partial.trail.ticks({.count = "2", .n = 2}), u"2 ticks");
    EXPECT_EQ(partial.common.delete_(), u"删除");
}

}  // namespace
}  // namespace pm::app::i18n
