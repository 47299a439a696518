// Telling rows of the Hebrew texts: the plural forms of the Hebrew rule, texts with reordered
// parameters, direction marks and line breaks, study labels, and the fallback to English.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

using test::Row;

const Translations& hebrew() {
    return test::languageTree<AppLocale::he>();
}

class HebrewText : public ::testing::TestWithParam<Row> {};

TEST_P(HebrewText, ReadsAsWritten) {
    test::expectRow(hebrew(), GetParam());
}

// one for 1 (and fractions below 1), two for 2, other for the rest; a form may leave the
// number out.
INSTANTIATE_TEST_SUITE_P(
    Plurals, HebrewText,
    ::testing::Values(Row{u"journal.tradeCount", {{u"count", "1"}, {u"n", 1}}, u"עסקה אחת"},
                      Row{u"journal.tradeCount", {{u"count", "x"}, {u"n", 2}}, u"2 עסקאות"},
                      Row{u"journal.tradeCount", {{u"count", "0"}, {u"n", 0}}, u"0 עסקאות"},
                      Row{u"journal.tradeCount", {{u"count", "11"}, {u"n", 11}}, u"11 עסקאות"},
                      Row{u"journal.tradeCount", {{u"count", "100"}, {u"n", 100}}, u"100 עסקאות"},
                      Row{u"orders.contracts", {{u"count", "0.5"}, {u"n", 0.5}}, u"חוזה אחד"},
                      Row{u"orders.contracts", {{u"count", "1"}, {u"n", 1.0}}, u"חוזה אחד"},
                      Row{u"orders.contracts", {{u"count", "2"}, {u"n", 2.0}}, u"2 חוזים"},
                      Row{u"orders.contracts", {{u"count", "1.5"}, {u"n", 1.5}}, u"1.5 חוזים"},
                      Row{u"chart.interval.hours", {{u"n", 2}}, u"שעתיים"},
                      Row{u"chart.interval.hours", {{u"n", 3}}, u"3 שעות"},
                      Row{u"chart.interval.seconds", {{u"n", 2}}, u"שתי שניות"},
                      Row{u"chat.event.graduated",
                          {{u"count", "1"}, {u"n", 1}, {u"symbol", "RUST"}},
                          u"RUST עבר לרישום קבוע: סוחר אחד סחר בו ב-14 ימים"},
                      Row{u"chat.event.graduated",
                          {{u"count", "2"}, {u"n", 2.0}, {u"symbol", "RUST"}},
                          u"RUST עבר לרישום קבוע: 2 סוחרים סחרו בו ב-14 ימים"},
                      // The prefix letter joins the desktop's name with a hyphen-minus.
                      Row{u"settings.notifications.linuxSettings",
                          {{u"page", "התראות"}, {u"settings", "הגדרות"}},
                          u"אפשר להפעיל אותן ב-הגדרות › התראות › PloverMint."}));

INSTANTIATE_TEST_SUITE_P(
    Texts, HebrewText,
    ::testing::Values(
        Row{u"common.ok", {}, u"אישור"}, Row{u"common.zld", {}, u"ZLD"},
        // Parameters in Hebrew word order.
        Row{u"orders.cancelOrderTooltip",
            {{u"price", "12.5"}, {u"symbol", "RUST"}, {u"type", "לימיט"}},
            u"ביטול פקודת לימיט של RUST ב-12.5"},
        Row{u"phone.sheets.moveOrderTitle",
            {{u"quantity", "3"}, {u"side", "קנייה"}, {u"symbol", "RUST"}, {u"type", "לימיט"}},
            u"הזזת קנייה לימיט 3 RUST"},
        Row{u"macWindow.title", {{u"symbol", "RUST"}}, u"RUST — PloverMint"},
        // The direction marks the texts need, and no other.
        Row{u"journal.windowLocal",
            {{u"from", "02:00"}, {u"to", "02:00"}},
            u"00:00 עד 24:00 UTC (\u200f02:00 עד 02:00 לפי השעה שלך)"},
        Row{u"username.status.rules", {}, u"3\u201320 אותיות, ספרות, \u200e- או _."},
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "ATR"}, {u"state", "חמוש"}, {u"summary", "2"}},
            u"חמוש\nATR (2) - לחיצה לכיבוי\n"},
        Row{u"settings.emails.sentTo", {{u"address", "a@b.c"}}, u"האימיילים נשלחים אל a@b.c"},
        Row{u"studies.hl52.name", {}, u"גבוה/נמוך 52 שבועות"},
        Row{u"studies.vpfr.choices.volume.Total", {}, u"סה\u05f4כ"},
        Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"},
        Row{u"strategyChat.connect.keyHint", {}, u"sk-or-\u2026"}));

TEST(HebrewTexts, TypedAccessorsAndStudyMapGiveTheTableTexts) {
    const Translations& he = hebrew();
    EXPECT_EQ(he.locale(), AppLocale::he);
    EXPECT_EQ(he.settings.admin.changedBy({.date = "3 במרץ", .handle = "ada", .time = "10:15"}),
              u"שונה לאחרונה על ידי ada, 3 במרץ 10:15.");
    EXPECT_EQ(he.ticket.contractCount({.count = "7", .n = 7}), u"7 חוזים");
    const StudyTextMap studies = he.studies();
    const StudyTexts* ac = studies.find(u"ac");
    ASSERT_TRUE(ac);
    EXPECT_EQ(ac->name, u"מתנד האצה (AC)");
    EXPECT_EQ(ac->shortName, u"AC");
}

TEST(HebrewTexts, AKeyMissingFromTheTableFallsBackToEnglish) {
    const test::TableWithout gaps(builtInTable(AppLocale::he),
                                  {u"settings.emails.sentTo", u"journal.tradeCount"});
    const Translations he(AppLocale::he, gaps.get());
    EXPECT_EQ(he.settings.emails.sentTo({.address = "a@b.c"}), u"Emails go to a@b.c");
    EXPECT_EQ((*he[u"settings.emails.sentTo"])({{u"address", "a@b.c"}}), u"Emails go to a@b.c");
    // An English plural text keeps the English rule: 2 is "other", not "two".
    EXPECT_EQ(he.journal.tradeCount({.count = "2", .n = 2}), u"2 trades");
    EXPECT_EQ(he.common.ok(), u"אישור");
}

}  // namespace
}  // namespace pm::app::i18n
