// Telling rows of the Danish table: plural forms by ICU's Danish rule, texts whose exact
// characters matter, a study label, and the fallback to English for keys the table lacks.
// Expected texts are written out by hand.

#include "language_texts_test_support.h"

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& danish() {
    return test::languageTree<AppLocale::da>();
}

class DanishText : public ::testing::TestWithParam<Row> {};

TEST_P(DanishText, ReadsAsWritten) {
    test::expectRow(danish(), GetParam());
}

// Danish by ICU's CLDR rule: one for 1 (1.0 included, and the sign does not count) and for a
// fraction whose whole part is 0 or 1 (1.5); 0, 2 and 2.5 take other.
INSTANTIATE_TEST_SUITE_P(
    Plural, DanishText,
    ::testing::Values(Row{u"trades.count", {{u"count", "1"}, {u"n", 1}}, u"1 handel"},
                      Row{u"trades.count", {{u"count", "0"}, {u"n", 0}}, u"0 handler"},
                      Row{u"trades.count", {{u"count", "1"}, {u"n", 1.0}}, u"1 handel"},
                      Row{u"trades.count", {{u"count", "2"}, {u"n", 2}}, u"2 handler"},
                      Row{u"trades.count", {{u"count", "1,5"}, {u"n", 1.5}}, u"1,5 handel"},
                      Row{u"trades.count", {{u"count", "2,5"}, {u"n", 2.5}}, u"2,5 handler"},
                      Row{u"trades.count", {{u"count", "-1"}, {u"n", -1}}, u"-1 handel"},
                      Row{u"phone.orders.working", {{u"count", "1"}, {u"n", 1}}, u"1 aktiv"},
                      Row{u"phone.orders.working", {{u"count", "2"}, {u"n", 2}}, u"2 aktive"},
                      Row{u"floor.cancelFailed",
                          {{u"details", "x"}, {u"failed", "1"}, {u"n", 1}, {u"total", "1"}},
                          u"Annullering afvist for 1 af 1 ordre: x"},
                      Row{u"floor.cancelFailed",
                          {{u"details", "x"}, {u"failed", "2"}, {u"n", 3}, {u"total", "3"}},
                          u"Annullering afvist for 2 af 3 ordrer: x"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, DanishText,
    ::testing::Values(
        Row{u"common.cancel", {}, u"Annuller"}, Row{u"update.title", {}, u"Opdatering påkrævet"},
        // Danish word order: the limit after "højst", the provider after "Login med".
        Row{u"errors.order.positionLimit",
            {{u"limit", "10"}, {u"symbol", "ABC"}},
            u"positionsgrænse: højst 10 ABC"},
        Row{u"signIn.cancelled", {{u"provider", "Google"}}, u"Login med Google blev annulleret."},
        Row{u"errors.generic", {{u"code", "E42"}}, u"Det gik ikke igennem (E42)"},
        Row{u"macWindow.title", {{u"symbol", "ABC"}}, u"ABC \u2014 PloverMint"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Slå dem til i Systemindstillinger \u203a Notifikationer \u203a PloverMint."},
        Row{u"search.noMatch", {{u"query", "xyz"}}, u"Ingen symboler matcher \"xyz\"."},
        // The trailing blank stays.
        Row{u"signIn.agreeBefore",
            {},
            u"Ved at fortsætte med GitHub, Google eller Apple accepterer du "},
        // Three lines; an empty note still ends with the line break.
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "P"}, {u"state", "S"}, {u"summary", "Y"}},
            u"S\nP (Y) - klik for at slå fra\n"},
        Row{u"heatmap.tooltip",
            {{u"change", "+1%"},
             {u"last", "10"},
             {u"name", "N"},
             {u"symbol", "ABC"},
             {u"traded", "5"}},
            u"N \u00b7 ABC\nSeneste 10   +1% i dag\nOmsætning i dag 5"},
        // Parameter names are the base table's (order, pct), whatever the wording.
        Row{u"floor.cancelFailedOne", {{u"order", "#7"}, {u"reason", "r"}}, u"#7 (r)"},
        Row{u"quote.change", {{u"change", "+2"}, {u"pct", "1%"}}, u"+2 (1%)"},
        Row{u"studies.alma.inputs.length", {}, u"Vinduesstørrelse"},
        Row{u"studies.kc.choices.bandsStyle.Range", {}, u"Interval"},
        Row{u"studies.kc.choices.bandsStyle.Average True Range", {}, u"Average True Range"},
        Row{u"studies.fisher.bands.l075", {}, u"0.75"}, Row{u"studies.sources.close", {}, u"Luk"}));

// The two keys that wait for the first account snapshot give one text.
INSTANTIATE_TEST_SUITE_P(
    Trading, DanishText,
    ::testing::Values(
        Row{u"bottomPane.waitingForAccount", {}, u"Venter på det første kontoøjebliksbillede"},
        Row{u"accountStrip.waiting", {}, u"Venter på det første kontoøjebliksbillede"}));

TEST(DanishTexts, TypedAccessorsServeTheDanishTable) {
    const Translations& t = danish();
    EXPECT_EQ(t.meta().locale, AppLocale::da);
    EXPECT_EQ(t.common.ok(), u"OK");
    EXPECT_EQ(t.errors.order.noPosition({.symbol = u"ABC"}), u"ingen ABC-position");
    EXPECT_EQ(t.ticket.contractCount({.count = "1", .n = 1}), u"1 kontrakt");
    EXPECT_EQ(t.ticket.contractCount({.count = "2", .n = 2}), u"2 kontrakter");
    const StudyTextMap studies = t.studies();
    const StudyTexts* rsi = studies.find(u"rsi");
    ASSERT_TRUE(rsi);
    EXPECT_EQ(rsi->name, u"Relativ styrkeindeks");
}

TEST(DanishTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::da),
                                     {u"common.cancel", u"ticket.contractCount"});
    const Translations partial(AppLocale::da, without.get());
    EXPECT_EQ(partial.common.cancel(), u"Cancel");
    EXPECT_EQ(partial[u"common.cancel"]->text(), u"Cancel");
    EXPECT_EQ(partial.common.close(), u"Luk");
    // The English forms keep the English rule.
    EXPECT_EQ(partial.ticket.contractCount({.count = "2", .n = 2}), u"2 contracts");
    EXPECT_EQ(partial.trades.count({.count = "2", .n = 2}), u"2 handler");
}

}  // namespace
}  // namespace pm::app::i18n
