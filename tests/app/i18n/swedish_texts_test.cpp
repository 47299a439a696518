// Telling rows of the Swedish table: plural forms by ICU's rule for sv, texts whose exact
// characters matter, a study label, and the fallback to English for keys the table lacks.
// Expected texts are written out by hand.

#include "language_texts_test_support.h"

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& swedish() {
    return test::languageTree<AppLocale::sv>();
}

class SwedishText : public ::testing::TestWithParam<Row> {};

TEST_P(SwedishText, ReadsAsWritten) {
    test::expectRow(swedish(), GetParam());
}

// Swedish by ICU's CLDR rule: one only for a whole 1; 0, 2 and fractions take other.
INSTANTIATE_TEST_SUITE_P(
    Plural, SwedishText,
    ::testing::Values(Row{u"trades.count", {{u"count", "1"}, {u"n", 1}}, u"1 affär"},
                      Row{u"trades.count", {{u"count", "0"}, {u"n", 0}}, u"0 affärer"},
                      Row{u"trades.count", {{u"count", "2"}, {u"n", 2}}, u"2 affärer"},
                      Row{u"trades.count", {{u"count", "1,5"}, {u"n", 1.5}}, u"1,5 affärer"},
                      Row{u"orders.workingCount", {{u"count", "1"}, {u"n", 1}}, u"1 aktiv"},
                      Row{u"orders.workingCount", {{u"count", "4"}, {u"n", 4}}, u"4 aktiva"},
                      // One text for both forms, and no tail after the fourteen days.
                      Row{u"chat.event.graduated",
                          {{u"count", "1"}, {u"n", 1}, {u"symbol", "ABC"}},
                          u"ABC är nu fast listad: 1 handlare handlade den på 14 dagar"},
                      Row{u"chat.event.graduated",
                          {{u"count", "12"}, {u"n", 12}, {u"symbol", "ABC"}},
                          u"ABC är nu fast listad: 12 handlare handlade den på 14 dagar"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, SwedishText,
    ::testing::Values(
        Row{u"common.cancel", {}, u"Avbryt"},
        Row{u"errors.order.positionLimit",
            {{u"limit", "10"}, {u"symbol", "ABC"}},
            u"positionsgräns: högst 10 ABC"},
        Row{u"listing.delistTitle", {{u"symbol", "ABC"}}, u"Avnotera ABC?"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Slå på dem i Systeminställningar \u203a Notiser \u203a PloverMint."},
        Row{u"errors.order.stopCrossed",
            {},
            u"stoppriset är redan passerat \u2014 använd en marknadsorder"},
        Row{u"username.status.rules", {}, u"3\u201320 bokstäver, siffror, - eller _."},
        Row{u"strategyChat.tooManySteps",
            {},
            u"AI:n tog för många steg utan att svara. Fråga igen, enklare."},
        Row{u"heatmap.tooltip",
            {{u"change", "+1 %"},
             {u"last", "10"},
             {u"name", "N"},
             {u"symbol", "ABC"},
             {u"traded", "5"}},
            u"N \u00b7 ABC\nSenast 10   +1 % idag\nOmsättning idag 5"},
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "P"}, {u"state", "S"}, {u"summary", "Y"}},
            u"S\nP (Y) \u2013 klicka för att stänga av\n"},
        Row{u"studies.corrlog.name", {}, u"Korrelation \u2013 log"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + bollingerband"},
        Row{u"studies.sma.inputs.length", {}, u"Längd"},
        Row{u"studies.sources.close", {}, u"Stängning"}));

// Bracket counts, a refused cancel, the range interval and the texts kept in English.
INSTANTIATE_TEST_SUITE_P(
    Trading, SwedishText,
    ::testing::Values(
        Row{u"orders.stopsFor", {{u"count", "2"}, {u"size", "3"}, {u"n", 2}}, u"2 stop för 3"},
        Row{u"floor.cancelFailed",
            {{u"details", "d"}, {u"failed", "2"}, {u"total", "3"}, {u"n", 3}},
            u"Makulering nekades för 2 av 3 order: d"},
        Row{u"chart.interval.ranges", {{u"n", 10}}, u"10 range"},
        Row{u"chart.interval.sections.ranges", {}, u"Range"},
        Row{u"strategy.rules.target",
            {{u"expr", "2 %"}, {u"tf", "1h"}},
            u"Take profit på resten 2 % över ingången (1h-staplar)"},
        Row{u"category.runtimes", {}, u"Runtimes"},
        Row{u"bottomPane.tabCount", {{u"count", "3"}, {u"label", "Order"}}, u"Order 3"}));

TEST(SwedishTexts, TypedAccessorsServeTheSwedishTable) {
    const Translations& t = swedish();
    EXPECT_EQ(t.meta().locale, AppLocale::sv);
    // The typed rule sentences keep the base table's signature: the caller passes expr.
    EXPECT_EQ(t.strategy.rules.skipOwnBars({.expr = u"\u0001"}), u"Utesluter kontrakt där \u0001");
    EXPECT_EQ(t.strategyChat.settings.limitDaily({.limit = "5", .remaining = "2"}),
              u"2 kvar av 5 i dag");
    const StudyTextMap studies = t.studies();
    const StudyTexts* zigzag = studies.find(u"zigzag");
    ASSERT_TRUE(zigzag);
    EXPECT_EQ(zigzag->shortName, u"Sicksack");
}

TEST(SwedishTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::sv),
                                     {u"common.cancel", u"ticket.contractCount"});
    const Translations partial(AppLocale::sv, without.get());
    EXPECT_EQ(partial.common.cancel(), u"Cancel");
    EXPECT_EQ(partial[u"common.cancel"]->text(), u"Cancel");
    EXPECT_EQ(partial.common.close(), u"Stäng");
    EXPECT_EQ(partial.ticket.contractCount({.count = "2", .n = 2}), u"2 contracts");
    EXPECT_EQ(partial.trades.count({.count = "2", .n = 2}), u"2 affärer");
}

}  // namespace
}  // namespace pm::app::i18n
