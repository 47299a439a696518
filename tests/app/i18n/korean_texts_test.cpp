// Telling rows of the Korean table: the single plural form, texts whose parameters stand in Korean
// order or carry a particle pair, exact blanks, study labels, and the fallback to English of a
// key the table lacks. Expected texts are written out by hand.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& korean() {
    return test::languageTree<AppLocale::ko>();
}

class KoreanText : public ::testing::TestWithParam<Row> {};

TEST_P(KoreanText, ReadsAsWritten) {
    test::expectRow(korean(), GetParam());
}

// One form for every count; the count shows also where the English form "one" leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Plural, KoreanText,
    ::testing::Values(
        Row{u"trail.ticks", {{u"count", "1"}, {u"n", 1}}, u"1틱"},
        Row{u"trail.ticks", {{u"count", "5"}, {u"n", 5}}, u"5틱"},
        Row{u"trail.ticks", {{u"count", "0"}, {u"n", 0}}, u"0틱"},
        Row{u"strategyTrading.botOrdersKept",
            {{u"count", "1"}, {u"n", 1}},
            u"봇의 주문 1건은 그대로 유지돼요."},
        Row{u"strategy.today.refusal",
            {{u"count", "2"}, {u"n", 2}, {u"symbol", "CLD"}},
            u"주문 2건 거부, 첫 주문은 CLD"},
        Row{u"chat.event.listedByScout",
            {{u"count", "3"}, {u"n", 3}, {u"price", "5"}, {u"repo", "a/b"}, {u"symbol", "AB"}},
            u"스카우트가 AB(a/b)을(를) 5에 상장했어요: 7일간 스타 3개 증가"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, KoreanText,
    ::testing::Values(
        Row{u"ticket.summary",
            {{u"kind", "지정가"}, {u"price", "10"}, {u"qty", "2"}, {u"symbol", "CLD"}},
            u"CLD 2 @ 10 지정가"},
        Row{u"listing.delistTitle", {{u"symbol", "CLD"}}, u"CLD을(를) 상장폐지할까요?"},
        Row{u"positions.trailOn",
            {{u"note", "N"}, {u"plan", "ATR"}, {u"state", "대기"}, {u"summary", "시작 2"}},
            u"대기\nATR (시작 2) - 클릭하면 꺼짐\nN"},
        Row{u"floor.cancelFailedOne", {{u"order", "#12"}, {u"reason", "체결됨"}}, u"#12 (체결됨)"},
        Row{u"quote.bidLabel", {}, u"매수 "}, Row{u"floor.orderType.stop", {}, u"스톱"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"}));

INSTANTIATE_TEST_SUITE_P(
    Studies, KoreanText,
    ::testing::Values(
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + 볼린저 밴드"},
        Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"},
        Row{u"studies.cmf.bands.zero", {}, u"0"}, Row{u"studies.cmo.bands.zero", {}, u"0선"},
        Row{u"studies.coppock.bands.zero", {}, u"기준선"},
        Row{u"studies.sources.close", {}, u"종가"}, Row{u"studies.sources.hl2", {}, u"HL2"}));

// A bracket's remove hint and rule sentences with and without a timeframe.
INSTANTIATE_TEST_SUITE_P(
    Trading, KoreanText,
    ::testing::Values(Row{u"positions.removeStopLoss",
                          {{u"ticks", "8"}},
                          u"진입가에서 8틱 \u2014 클릭하면 손절을 해제해요"},
                      Row{u"strategy.rules.skipOwnBars", {{u"expr", "E"}}, u"E인 종목 제외"},
                      Row{u"strategy.rules.target",
                          {{u"expr", "2%"}, {u"tf", "1h"}},
                          u"나머지를 진입가보다 2% 위에서 익절 (1h 봉)"}));

// The chart's bracket tags are Korean words; a delisting for cooled interest glues 이(가) to the
// symbol, as the plain and the exchange's delistings do; the lister is a label and a handle.
INSTANTIATE_TEST_SUITE_P(
    Words, KoreanText,
    ::testing::Values(Row{u"chart.takeProfit", {}, u"익절"}, Row{u"chart.stopLoss", {}, u"손절"},
                      Row{u"chat.event.delistedCooled",
                          {{u"price", "5"}, {u"symbol", "AB"}},
                          u"AB이(가) 상장폐지됐어요: 스타 관심이 식고 거래한 사람이 너무 적었어요. "
                          u"포지션은 5에 정산됐어요"},
                      Row{u"listing.listedBy", {{u"handle", "kit"}}, u"상장자: kit"}));

TEST(KoreanTexts, TypedAccessorsGiveTheTableTexts) {
    const Translations& t = korean();
    EXPECT_EQ(t.locale(), AppLocale::ko);
    EXPECT_EQ(t.trail.ticks({.count = "7", .n = 7}), u"7틱");
    EXPECT_EQ(t.quote.change({.change = "+1", .pct = "+2%"}), u"+1 (+2%)");
}

TEST(KoreanTexts, EveryKeyIsTranslated) {
    const LocaleTexts& texts = korean().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(KoreanTexts, AKeyTheTableLacksGivesTheEnglishText) {
    const test::TableWithout without(builtInTable(AppLocale::ko),
                                     {u"common.retry", u"trail.ticks"});
    const Translations partial(AppLocale::ko, without.get());
    EXPECT_EQ(partial.common.retry(), u"Retry");
    EXPECT_EQ(partial.trail.ticks({.count = "1", .n = 1}), u"1 tick");
    EXPECT_EQ(partial.trail.ticks({.count = "2", .n = 2}), u"2 ticks");
    EXPECT_EQ(partial.common.delete_(), u"삭제");
}

}  // namespace
}  // namespace pm::app::i18n
