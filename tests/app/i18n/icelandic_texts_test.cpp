// Telling rows of the Icelandic texts: the plural forms of the Icelandic rule, texts with reordered
// parameters, blanks at the ends of joined pieces and line breaks, study labels, and the fallback
// to English.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

using test::Row;

const Translations& icelandic() {
    return test::languageTree<AppLocale::icelandic>();
}

class IcelandicText : public ::testing::TestWithParam<Row> {};

TEST_P(IcelandicText, ReadsAsWritten) {
    test::expectRow(icelandic(), GetParam());
}

// one for numbers ending in 1 except those ending in 11 (ICU's rule for is: 21 and 101 too),
// other for the rest, 0 included.
INSTANTIATE_TEST_SUITE_P(
    Plurals, IcelandicText,
    ::testing::Values(
        Row{u"ticket.contractCount", {{u"count", "1"}, {u"n", 1}}, u"1 samningur"},
        Row{u"ticket.contractCount", {{u"count", "21"}, {u"n", 21}}, u"21 samningur"},
        Row{u"ticket.contractCount", {{u"count", "101"}, {u"n", 101}}, u"101 samningur"},
        Row{u"ticket.contractCount", {{u"count", "11"}, {u"n", 11}}, u"11 samningar"},
        Row{u"ticket.contractCount", {{u"count", "111"}, {u"n", 111}}, u"111 samningar"},
        Row{u"ticket.contractCount", {{u"count", "0"}, {u"n", 0}}, u"0 samningar"},
        Row{u"ticket.contractCount", {{u"count", "2"}, {u"n", 2}}, u"2 samningar"},
        Row{u"chart.interval.hours", {{u"n", 31}}, u"31 klukkustund"},
        Row{u"journal.fillCount", {{u"count", "5"}, {u"n", 5}}, u"5 framkvæmdir"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, IcelandicText,
    ::testing::Values(
        Row{u"common.zld", {}, u"ZLD"},
        // The handle comes first although the parameters sort date, handle, time.
        Row{u"settings.admin.changedBy",
            {{u"date", "d"}, {u"handle", "h"}, {u"time", "t"}},
            u"Síðast breytt af h, d t."},
        Row{u"signIn.refused",
            {{u"provider", "Apple"}, {u"reason", "x"}},
            u"Apple skráði þig ekki inn: x."},
        // The pieces of one sentence keep their blanks.
        Row{u"signIn.agreeBetween", {}, u" og "},
        Row{u"heatmap.tooltip",
            {{u"change", "+1%"},
             {u"last", "12"},
             {u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"traded", "9k"}},
            u"Rust · RUST\nSíðast 12   +1% í dag\nVelta í dag 9k"},
        Row{u"settings.notifications.androidSettings",
            {},
            u"Kveiktu á þeim í Stillingum símans: Forrit \u203a PloverMint \u203a Tilkynningar."},
        Row{u"shell.deleteConfirmWord", {}, u"eyða"},
        Row{u"studies.pivots.choices.timeframe.Biyearly", {}, u"Á 2 ára fresti"},
        Row{u"studies.kc.choices.bandsStyle.Average True Range", {}, u"Average True Range"},
        Row{u"studies.vpfr.choices.volume.Up/Down", {}, u"Upp/niður"},
        Row{u"studies.sources.close", {}, u"Lokun"}));

// The interval button and its count field give one text.
INSTANTIATE_TEST_SUITE_P(Trading, IcelandicText,
                         ::testing::Values(Row{u"chart.interval.tooltip", {}, u"Tímabil"},
                                           Row{u"chart.interval.count", {}, u"Tímabil"}));

TEST(IcelandicTexts, TypedAccessorsAndStudyMapGiveTheTableTexts) {
    const Translations& is = icelandic();
    EXPECT_EQ(is.locale(), AppLocale::icelandic);
    EXPECT_EQ(is.appearance.theme.hint({.dark = "A", .light = "B"}), u"A í dökku, B í ljósu.");
    const StudyTextMap studies = is.studies();
    const StudyTexts* hl52 = studies.find(u"hl52");
    ASSERT_TRUE(hl52);
    EXPECT_EQ(hl52->shortName, u"52V hæst/lægst");
    EXPECT_EQ(studies.sources.size(), 8u);
}

TEST(IcelandicTexts, AKeyMissingFromTheTableFallsBackToEnglish) {
    const test::TableWithout gaps(builtInTable(AppLocale::icelandic),
                                  {u"signIn.agreeBetween", u"ticket.contractCount"});
    const Translations is(AppLocale::icelandic, gaps.get());
    EXPECT_EQ(is.signIn.agreeBetween(), u" and the ");
    EXPECT_EQ(is[u"signIn.agreeBetween"]->text(), u" and the ");
    // An English plural text keeps the English rule: 21 is "other" there.
    EXPECT_EQ(is.ticket.contractCount({.count = "21", .n = 21}), u"21 contracts");
    EXPECT_EQ(is.common.zld(), u"ZLD");
}

}  // namespace
}  // namespace pm::app::i18n
