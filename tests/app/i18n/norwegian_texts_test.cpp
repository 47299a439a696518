// Telling rows of the Norwegian Bokmål table: plural forms by ICU's rule for nb, texts whose exact
// characters matter, a study label, and the fallback to English for keys the table lacks.
// Expected texts are written out by hand.

#include "language_texts_test_support.h"

namespace pm::app::i18n {

namespace {

using test::Row;

// Hands out a reference, so the rows read the tree that the test support keeps instead of building
// their own.
const Translations& norwegian() {
    return test::languageTree<AppLocale::nb>();
}

// Needs no state of its own: a Row carries the key, the arguments and the expected text. The
// Plural, Exact and Trading instantiations below share this one fixture, and their prefixes keep
// the test names apart.
class NorwegianText : public ::testing::TestWithParam<Row> {};

// Runs once per row as a separate test, so one wrong text doesn't hide the others.
TEST_P(NorwegianText, ReadsAsWritten) {
    test::expectRow(norwegian(), GetParam());
}

// Bokmål by ICU's CLDR rule: one for 1 (1.0 and -1 included); 0, 2, 21 and 0.5 take other.
INSTANTIATE_TEST_SUITE_P(
    Plural, NorwegianText,
    ::testing::Values(Row{u"trades.count", {{u"count", "1"}, {u"n", 1}}, u"1 handel"},
                      Row{u"trades.count", {{u"count", "1"}, {u"n", 1.0}}, u"1 handel"},
                      Row{u"trades.count", {{u"count", "0"}, {u"n", 0}}, u"0 handler"},
                      Row{u"trades.count", {{u"count", "21"}, {u"n", 21}}, u"21 handler"},
                      Row{u"trades.count", {{u"count", "0,5"}, {u"n", 0.5}}, u"0,5 handler"},
                      Row{u"strategy.rules.pickTop",
                          {{u"count", "1"}, {u"n", 1}},
                          u"Holder den best rangerte kontrakten"},
                      Row{u"strategy.rules.pickTop",
                          {{u"count", "3"}, {u"n", 3}},
                          u"Holder de 3 best rangerte kontraktene"},
                      Row{u"chat.online", {{u"count", "2"}, {u"n", 2}}, u"2 pålogget"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, NorwegianText,
    ::testing::Values(
        Row{u"common.cancel", {}, u"Avbryt"}, Row{u"shell.nav.trade", {}, u"Handel"},
        // Norwegian order: "maks" before the limit.
        Row{u"errors.order.positionLimit",
            {{u"limit", "10"}, {u"symbol", "ABC"}},
            u"posisjonsgrense: maks 10 ABC"},
        Row{u"signIn.refused",
            {{u"provider", "Apple"}, {u"reason", "r"}},
            u"Apple logget deg ikke inn: r."},
        // A blank before a trailing ellipsis, except in the menu item.
        Row{u"signIn.signingInWith", {{u"provider", "Google"}}, u"Logger inn med Google \u2026"},
        Row{u"chart.loadingSymbol", {{u"symbol", ""}}, u"laster inn  \u2026"},
        Row{u"macMenu.settings", {}, u"Innstillinger\u2026"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Slå dem på i Systeminnstillinger \u203a Varslinger \u203a PloverMint."},
        Row{u"heatmap.tooltip",
            {{u"change", "+1 %"},
             {u"last", "10"},
             {u"name", "N"},
             {u"symbol", "ABC"},
             {u"traded", "5"}},
            u"N \u00b7 ABC\nSiste 10   +1 % i dag\nOmsatt verdi i dag 5"},
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "P"}, {u"state", "S"}, {u"summary", "Y"}},
            u"S\nP (Y) \u2013 klikk for å slå av\n"},
        Row{u"studies.corrlog.name", {}, u"Korrelasjon \u2013 log"},
        Row{u"studies.pivots.choices.timeframe.Biyearly", {}, u"Hvert annet år"},
        Row{u"studies.ichimoku.inputs.spanB", {}, u"Leading Span B Length"},
        Row{u"studies.sources.close", {}, u"Slutt"}));

// Order labels and steps that traders read most: each order kind, side and direction its own word.
INSTANTIATE_TEST_SUITE_P(
    Trading, NorwegianText,
    ::testing::Values(
        Row{u"floor.orderType.market", {}, u"marked"}, Row{u"floor.orderType.stop", {}, u"stopp"},
        Row{u"chart.axisBuyLimit", {{u"price", "101,5"}}, u"KJØP LMT 101,5"},
        Row{u"chart.axisSellLimit", {{u"price", "101,5"}}, u"SELG LMT 101,5"},
        Row{u"phone.sheets.tickLower", {{u"field", "Stopp"}}, u"Stopp én tick lavere"},
        Row{u"phone.sheets.tickHigher", {{u"field", "Stopp"}}, u"Stopp én tick høyere"},
        Row{u"chart.compactUnits.thousand", {}, u"k"}, Row{u"trail.trailing", {}, u"Trailing"},
        Row{u"chart.compactUnits.billion", {}, u"mrd"},
        Row{u"chart.compactUnits.trillion", {}, u"bn"},
        Row{u"bottomPane.tabCount", {{u"count", "3"}, {u"label", "Ordrer"}}, u"Ordrer 3"}));

// Reads the table through the generated-style members and the study map instead of by key path, so
// a member tied to the wrong key would show up here.
TEST(NorwegianTexts, TypedAccessorsServeTheNorwegianTable) {
    const Translations& t = norwegian();
    EXPECT_EQ(t.meta().locale, AppLocale::nb);
    EXPECT_EQ(t.signIn.noCode({.provider = u"Apple"}),
              u"Apple sendte ingen innloggingskode. Prøv igjen.");
    // With an empty address the blank after "til" must remain.
    EXPECT_EQ(t.settings.emails.sentTo({.address = u""}), u"E-post sendes til ");
    const StudyTextMap studies = t.studies();
    // find() gives a pointer, so the map is held in a local for as long as the pointer is used.
    const StudyTexts* hl52 = studies.find(u"hl52");
    // Stops the test on a null pointer, which the next check would dereference.
    ASSERT_TRUE(hl52);
    EXPECT_EQ(hl52->name, u"52 ukers høy/lav");
}

TEST(NorwegianTexts, AKeyTheTableLacksFallsBackToEnglish) {
    // Takes two keys out of the built-in table: a plain text and a plural one, since a plural also
    // has to pick a form. The tree below gets only a pointer to this table, so the table is
    // declared first and outlives it.
    const test::TableWithout without(builtInTable(AppLocale::nb),
                                     {u"common.cancel", u"orders.contracts"});
    const Translations partial(AppLocale::nb, without.get());
    EXPECT_EQ(partial.common.cancel(), u"Cancel");
    // The lookup by key path must fall back just as the typed member does.
    EXPECT_EQ(partial[u"common.cancel"]->text(), u"Cancel");
    EXPECT_EQ(partial.common.close(), u"Lukk");
    // The missing plural reads in English, while trades.count, still in the table, gives its
    // Norwegian form for the same count of 2.
    EXPECT_EQ(partial.orders.contracts({.count = "2", .n = 2}), u"2 contracts");
    EXPECT_EQ(partial.trades.count({.count = "2", .n = 2}), u"2 handler");
}

}  // namespace
}  // namespace pm::app::i18n
