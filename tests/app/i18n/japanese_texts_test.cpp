// Telling rows of the Japanese table: the single plural form, texts whose parameters stand in
// Japanese order, exact characters and blanks, study labels, and the fallback to English of a key
// the table lacks. Expected texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& japanese() {
    return test::languageTree<AppLocale::ja>();
}

class JapaneseText : public ::testing::TestWithParam<Row> {};

TEST_P(JapaneseText, ReadsAsWritten) {
    test::expectRow(japanese(), GetParam());
}

// One form for every count; the count shows also where the English form "one" leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Plural, JapaneseText,
    ::testing::Values(Row{u"trail.ticks", {{u"count", "1"}, {u"n", 1}}, u"1ティック"},
                      Row{u"trail.ticks", {{u"count", "5"}, {u"n", 5}}, u"5ティック"},
                      Row{u"trail.ticks", {{u"count", "0"}, {u"n", 0}}, u"0ティック"},
                      Row{u"strategyTrading.botOrdersKept",
                          {{u"count", "1"}, {u"n", 1}},
                          u"ボットの注文1件は有効なままです。"},
                      Row{u"strategyEditor.errors", {{u"count", "3"}, {u"n", 3}}, u"3件のエラー"},
                      Row{u"strategy.today.refusal",
                          {{u"count", "2"}, {u"n", 2}, {u"symbol", "CLD"}},
                          u"2件の注文が拒否されました（最初はCLD）"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, JapaneseText,
    ::testing::Values(
        // The comparison word follows the target value, unlike English.
        Row{u"strategy.activity.needs",
            {{u"left", "RSI"}, {u"op", "以上"}, {u"target", "70"}, {u"value", "65"}},
            u"RSIは65、条件は70以上"},
        Row{u"strategy.rules.add",
            {{u"expr", "\u0001"}, {u"percent", "25"}, {u"tf", "1h"}, {u"times", "2"}},
            u"\u0001のとき25%を買い増します（1h足、最大2回）"},
        Row{u"positions.trailOn",
            {{u"note", "N"}, {u"plan", "ATR"}, {u"state", "待機中"}, {u"summary", "開始 2"}},
            u"待機中\nATR（開始 2） - クリックでオフ\nN"},
        Row{u"errors.generic", {{u"code", ""}}, u"処理できませんでした（）"},
        Row{u"quote.bidLabel", {}, u"買気配 "}, Row{u"listing.tickerHint", {}, u"2\u301c5文字"},
        Row{u"macStatus.open", {}, u"PloverMintを開く"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"},
        // The place comes first, as in the macOS hint.
        Row{u"settings.notifications.linuxSettings",
            {{u"page", "通知"}, {u"settings", "設定"}},
            u"設定 › 通知 › PloverMintでオンにしてください。"}));

INSTANTIATE_TEST_SUITE_P(
    Studies, JapaneseText,
    ::testing::Values(Row{u"studies.alma.name", {}, u"アルノー\u30fbルグー移動平均"},
                      Row{u"studies.macd.name", {}, u"MACD"},
                      Row{u"studies.cks.inputs.p", {}, u"p"},
                      Row{u"studies.fisher.bands.m075", {}, u"-0.75"},
                      Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"},
                      Row{u"studies.sources.close", {}, u"終値"}));

// The chart's bracket tags in Japanese words and the working-order count.
INSTANTIATE_TEST_SUITE_P(
    Trading, JapaneseText,
    ::testing::Values(Row{u"chart.takeProfit", {}, u"利確"}, Row{u"chart.stopLoss", {}, u"損切"},
                      Row{u"orders.workingCount", {{u"count", "2"}, {u"n", 2}}, u"2件有効"},
                      Row{u"alerts.opened", {{u"head", "H"}, {u"price", "101.5"}}, u"H（101.5）"}));

// Texts quoted word for word: the model price leads with its unit, and the bracket sheets join
// their two legs with と.
INSTANTIATE_TEST_SUITE_P(Quoted, JapaneseText,
                         ::testing::Values(Row{u"strategyChat.model.price",
                                               {{u"completion", "$15.00"}, {u"prompt", "$3.00"}},
                                               u"100万トークンあたり 入力$3.00、出力$15.00"},
                                           Row{u"phone.sheets.bracketTitleLong",
                                               {{u"size", "2"}, {u"symbol", "CLD"}},
                                               u"CLD ロング2：利確と損切り"},
                                           Row{u"phone.sheets.bracketTitleShort",
                                               {{u"size", "1"}, {u"symbol", "GLD"}},
                                               u"GLD ショート1：利確と損切り"}));

// The sell texts read as the buy texts with 売り, the quantity counted with 枚; the day that a rank
// covers is 本日.
INSTANTIATE_TEST_SUITE_P(
    SellAsBuy, JapaneseText,
    ::testing::Values(
        Row{u"chat.event.sold",
            {{u"handle", "kit"}, {u"price", "101"}, {u"qty", "2"}, {u"symbol", "CLD"}},
            u"kitがCLDを2枚 101で売り"},
        Row{u"alerts.sold", {{u"qty", "3"}, {u"symbol", "CLD"}}, u"CLDを3枚売り"},
        Row{u"strategyTrading.fills.sold",
            {{u"price", "101"}, {u"qty", "3"}, {u"symbol", "CLD"}},
            u"CLDを101で3枚売り"},
        Row{u"profile.when.day", {}, u"本日"}));

TEST(JapaneseTexts, TypedAccessorsGiveTheTableTexts) {
    const Translations& t = japanese();
    EXPECT_EQ(t.locale(), AppLocale::ja);
    EXPECT_EQ(t.trail.ticks({.count = "7", .n = 7}), u"7ティック");
    EXPECT_EQ(t.strategy.rules.skipOwnBars({.expr = "\u0001"}), u"\u0001の銘柄を除外します");
}

TEST(JapaneseTexts, EveryKeyIsTranslated) {
    const LocaleTexts& texts = japanese().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(JapaneseTexts, AKeyTheTableLacksGivesTheEnglishText) {
    const test::TableWithout without(builtInTable(AppLocale::ja),
                                     {u"common.retry", u"trail.ticks"});
    const Translations partial(AppLocale::ja, without.get());
    EXPECT_EQ(partial.common.retry(), u"Retry");
    EXPECT_EQ(partial.trail.ticks({.count = "1", .n = 1}), u"1 tick");
    EXPECT_EQ(partial.trail.ticks({.count = "2", .n = 2}), u"2 ticks");
    EXPECT_EQ(partial.common.delete_(), u"削除");
}

}  // namespace
}  // namespace pm::app::i18n
