// Telling rows of the Arabic texts: the six plural forms of the Arabic rule, texts with reordered
// parameters, guillemets, the tatweel and line breaks, study labels, and the fallback to English.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

using test::Row;

const Translations& arabic() {
    return test::languageTree<AppLocale::ar>();
}

class ArabicText : public ::testing::TestWithParam<Row> {};

TEST_P(ArabicText, ReadsAsWritten) {
    test::expectRow(arabic(), GetParam());
}

// zero for 0, one for 1, two for 2, few for 3-10 and many for 11-99 (also past each hundred),
// other for 100-102 and fractions; the one and two forms name the thing without the number.
INSTANTIATE_TEST_SUITE_P(
    Plurals, ArabicText,
    ::testing::Values(Row{u"search.symbolCount", {{u"count", "0"}, {u"n", 0}}, u"0 رمز"},
                      Row{u"search.symbolCount", {{u"count", "1"}, {u"n", 1}}, u"رمز واحد"},
                      Row{u"search.symbolCount", {{u"count", "2"}, {u"n", 2}}, u"رمزان"},
                      Row{u"search.symbolCount", {{u"count", "3"}, {u"n", 3}}, u"3 رموز"},
                      Row{u"search.symbolCount", {{u"count", "10"}, {u"n", 10}}, u"10 رموز"},
                      Row{u"search.symbolCount", {{u"count", "11"}, {u"n", 11}}, u"11 رمزًا"},
                      Row{u"search.symbolCount", {{u"count", "99"}, {u"n", 99}}, u"99 رمزًا"},
                      Row{u"search.symbolCount", {{u"count", "100"}, {u"n", 100}}, u"100 رمز"},
                      Row{u"search.symbolCount", {{u"count", "102"}, {u"n", 102}}, u"102 رمز"},
                      Row{u"search.symbolCount", {{u"count", "103"}, {u"n", 103}}, u"103 رموز"},
                      Row{u"search.symbolCount", {{u"count", "111"}, {u"n", 111}}, u"111 رمزًا"},
                      Row{u"orders.contracts", {{u"count", "1"}, {u"n", 1.0}}, u"عقد واحد"},
                      Row{u"orders.contracts", {{u"count", "2.5"}, {u"n", 2.5}}, u"2.5 عقد"},
                      Row{u"alerts.ordersCanceled", {{u"count", "5"}, {u"n", 5}}, u"أُلغيت 5 أوامر"},
                      // The only one form that shows the number.
                      Row{u"chat.online", {{u"count", "1"}, {u"n", 1}}, u"1 متصل"},
                      // n selects; failed and total show in every form.
                      Row{u"floor.cancelFailed",
                          {{u"details", "x"}, {u"failed", "2"}, {u"n", 4}, {u"total", "4"}},
                          u"رُفض إلغاء 2 من أصل 4 أوامر: x"},
                      Row{u"chart.interval.minutes", {{u"n", 5}}, u"5 دقائق"},
                      Row{u"chart.interval.minutes", {{u"n", 2}}, u"دقيقتان"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, ArabicText,
    ::testing::Values(
        Row{u"common.ok", {}, u"حسنًا"}, Row{u"common.zld", {}, u"ZLD"},
        Row{u"voice.lines.orderRejected", {}, u"رُفض الأمر"},
        // Parameters in Arabic word order.
        Row{u"orders.cancelOrderTooltip",
            {{u"price", "12.5"}, {u"symbol", "RUST"}, {u"type", "محدد"}},
            u"إلغاء أمر محدد على RUST بسعر 12.5"},
        Row{u"search.noMatch", {{u"query", "rs"}}, u"لا رموز تطابق «rs»."},
        Row{u"floor.noPriceFor", {{u"symbol", "RUST"}}, u"لا يوجد سعر لـ RUST بعد"},
        Row{u"strategy.activity.listAnd", {{u"last", "C"}, {u"rest", "A، B"}}, u"A، B وC"},
        Row{u"positions.trailOn",
            {{u"note", "N"}, {u"plan", "ATR"}, {u"state", "S"}, {u"summary", "2"}},
            u"S\nATR (2) - انقر للإيقاف\nN"},
        Row{u"quote.bidLabel", {}, u"الطلب "},
        Row{u"studies.hl52.name", {}, u"أعلى/أدنى 52 أسبوعًا"},
        Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"}));

// The ranking span since the start and the verb for connecting the AI service.
INSTANTIATE_TEST_SUITE_P(Trading, ArabicText,
                         ::testing::Values(Row{u"ranks.span.all", {}, u"منذ البداية"},
                                           Row{u"strategyChat.connect.connect", {}, u"ربط"}));

TEST(ArabicTexts, TypedAccessorsAndStudyMapGiveTheTableTexts) {
    const Translations& ar = arabic();
    EXPECT_EQ(ar.locale(), AppLocale::ar);
    EXPECT_EQ(ar.trades.count({.count = "3", .n = 3}), u"3 صفقات");
    EXPECT_EQ(ar.quote.change({.change = "+1", .pct = "2%"}), u"+1 (2%)");
    const StudyTextMap studies = ar.studies();
    const StudyTexts* hl52 = studies.find(u"hl52");
    ASSERT_TRUE(hl52);
    EXPECT_EQ(hl52->shortName, hl52->name);
}

TEST(ArabicTexts, AKeyMissingFromTheTableFallsBackToEnglish) {
    const test::TableWithout gaps(builtInTable(AppLocale::ar), {u"common.cancel", u"trades.count"});
    const Translations ar(AppLocale::ar, gaps.get());
    EXPECT_EQ(ar.common.cancel(), u"Cancel");
    EXPECT_EQ(ar[u"common.cancel"]->text(), u"Cancel");
    // An English plural text keeps the English rule: 3 is "other", not "few".
    EXPECT_EQ(ar.trades.count({.count = "3", .n = 3}), u"3 trades");
    EXPECT_EQ(ar.common.ok(), u"حسنًا");
}

}  // namespace
}  // namespace pm::app::i18n
