// Telling rows of the Finnish table: plural forms by ICU's Finnish rule, texts whose exact
// characters matter, a study label, and the fallback to English for keys the table lacks.
// Expected texts are written out by hand.

#include "language_texts_test_support.h"

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& finnish() {
    return test::languageTree<AppLocale::fi>();
}

class FinnishText : public ::testing::TestWithParam<Row> {};

TEST_P(FinnishText, ReadsAsWritten) {
    test::expectRow(finnish(), GetParam());
}

// Finnish by ICU's CLDR rule: one only for a whole 1; 0, 2 and fractions take other. A form may
// leave the count out.
INSTANTIATE_TEST_SUITE_P(
    Plural, FinnishText,
    ::testing::Values(Row{u"journal.fillCount", {{u"count", "1"}, {u"n", 1}}, u"1 toteutus"},
                      Row{u"journal.fillCount", {{u"count", "0"}, {u"n", 0}}, u"0 toteutusta"},
                      Row{u"journal.fillCount", {{u"count", "2"}, {u"n", 2}}, u"2 toteutusta"},
                      Row{u"ranks.trades", {{u"count", "1 250"}, {u"n", 1250}}, u"1 250 kauppaa"},
                      Row{u"ranks.trades", {{u"count", "1,5"}, {u"n", 1.5}}, u"1,5 kauppaa"},
                      Row{u"strategy.rules.pickTop",
                          {{u"count", "1"}, {u"n", 1}},
                          u"Pitää parhaaksi sijoittuneen sopimuksen"},
                      Row{u"strategy.rules.pickTop",
                          {{u"count", "3"}, {u"n", 3}},
                          u"Pitää 3 parhaaksi sijoittunutta sopimusta"},
                      Row{u"orders.workingCount", {{u"count", "3"}, {u"n", 3}}, u"3 voimassa"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, FinnishText,
    ::testing::Values(
        Row{u"common.cancel", {}, u"Peruuta"}, Row{u"update.action", {}, u"Päivitä"},
        // Finnish order: the symbol before "enintään" and the limit.
        Row{u"errors.order.positionLimit",
            {{u"limit", "10"}, {u"symbol", "ABC"}},
            u"positioraja: ABC enintään 10"},
        // A word joined to a value by a hyphen.
        Row{u"signIn.cancelled", {{u"provider", "Google"}}, u"Google-kirjautuminen peruttiin."},
        // The leading blank stays.
        Row{u"signIn.agreeAfter",
            {{u"age", "16"}},
            u" ja vahvistat olevasi vähintään 16-vuotias (huoltajan luvalla, jos olet "
            u"asuinmaassasi alaikäinen)."},
        Row{u"settings.notifications.macSettings",
            {},
            u"Ota ne käyttöön kohdassa Järjestelmäasetukset \u203a Ilmoitukset \u203a "
            u"PloverMint."},
        Row{u"strategy.rules.killAtDrawdown",
            {{u"percent", "20"}},
            u"Sulkee kaiken ja pitää tauon 20 %:n laskun jälkeen"},
        Row{u"search.noMatch", {{u"query", "xyz"}}, u"Haulla \"xyz\" ei löytynyt symboleja."},
        Row{u"heatmap.tooltip",
            {{u"change", "+1 %"},
             {u"last", "10"},
             {u"name", "N"},
             {u"symbol", "ABC"},
             {u"traded", "5"}},
            u"N \u00b7 ABC\nViimeisin 10   tänään +1 %\nVaihto tänään 5"},
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "P"}, {u"state", "S"}, {u"summary", "Y"}},
            u"S\nP (Y) \u2013 klikkaa kytkeäksesi pois\n"},
        Row{u"studies.volcc.name", {}, u"Volatiliteetti päätös\u2013päätös"},
        Row{u"studies.kc.choices.bandsStyle.Range", {}, u"Vaihteluväli"},
        Row{u"studies.kc.choices.bandsStyle.True Range", {}, u"True Range"},
        Row{u"studies.fisher.bands.m150", {}, u"-1.5"}));

// Order labels and steps that traders read most; the quantity keys share one word.
INSTANTIATE_TEST_SUITE_P(
    Trading, FinnishText,
    ::testing::Values(Row{u"ticket.units", {}, u"Määrä"},
                      Row{u"ticket.quickQty.quantity", {}, u"Määrä"},
                      Row{u"chart.axisBuyLimit", {{u"price", "101,5"}}, u"OSTA RAJA 101,5"},
                      Row{u"chart.axisSellLimit", {{u"price", "101,5"}}, u"MYY RAJA 101,5"},
                      Row{u"phone.sheets.tickLower", {{u"field", "Stop"}}, u"Stop tickin alemmas"},
                      Row{u"phone.sheets.tickHigher", {{u"field", "Stop"}}, u"Stop tickin ylemmäs"},
                      Row{u"ticket.bracketInTicks",
                          {{u"count", "1"}, {u"label", "Stop"}, {u"n", 1}},
                          u"Stop: 1 tick"},
                      Row{u"ticket.bracketInTicks",
                          {{u"count", "8"}, {u"label", "Stop"}, {u"n", 8}},
                          u"Stop: 8 tickiä"},
                      Row{u"trail.trailBy", {}, u"Etäisyys"},
                      Row{u"alerts.takeProfitHit",
                          {{u"price", "101,5"}, {u"what", "W"}},
                          u"Voitonotto laukesi: W n. hinnassa 101,5"}));

TEST(FinnishTexts, TypedAccessorsServeTheFinnishTable) {
    const Translations& t = finnish();
    EXPECT_EQ(t.meta().locale, AppLocale::fi);
    EXPECT_EQ(t.settings.account.floorNameGithub({.signedInWith = u"Kirjautunut GitHubilla"}),
              u"Kirjautunut GitHubilla. GitHub-käyttäjänimesi on nimesi pörssisalissa.");
    EXPECT_EQ(t.shell.deleteTypeToConfirm({.word = t.shell.deleteConfirmWord()}),
              u"Vahvista kirjoittamalla: poista");
    const StudyTextMap studies = t.studies();
    const StudyTexts* bb = studies.find(u"bb");
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->name, u"Bollingerin kaistat");
}

TEST(FinnishTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::fi),
                                     {u"common.cancel", u"journal.tradeCount"});
    const Translations partial(AppLocale::fi, without.get());
    EXPECT_EQ(partial.common.cancel(), u"Cancel");
    EXPECT_EQ(partial[u"common.cancel"]->text(), u"Cancel");
    EXPECT_EQ(partial.common.close(), u"Sulje");
    EXPECT_EQ(partial.journal.tradeCount({.count = "2", .n = 2}), u"2 trades");
    EXPECT_EQ(partial.trades.count({.count = "2", .n = 2}), u"2 kauppaa");
}

}  // namespace
}  // namespace pm::app::i18n
