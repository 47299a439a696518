// Telling rows of the Portuguese (Brazil) table: plural forms by ICU's rule for pt, texts whose
// exact characters matter, a study label, and the fallback to English for keys the table lacks.
// Expected texts are written out by hand.

#include "language_texts_test_support.h"

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& portuguese() {
    return test::languageTree<AppLocale::pt>();
}

class PortugueseText : public ::testing::TestWithParam<Row> {};

TEST_P(PortugueseText, ReadsAsWritten) {
    test::expectRow(portuguese(), GetParam());
}

// Portuguese by ICU's CLDR rule: one for a whole part of 0 or 1 (0, 1, 1.5), many for a million
// and its multiples, other for the rest (2, 2.5).
INSTANTIATE_TEST_SUITE_P(
    Plural, PortugueseText,
    ::testing::Values(
        Row{u"trades.count", {{u"count", "1"}, {u"n", 1}}, u"1 operação"},
        Row{u"trades.count", {{u"count", "0"}, {u"n", 0}}, u"0 operação"},
        Row{u"trades.count", {{u"count", "1,5"}, {u"n", 1.5}}, u"1,5 operação"},
        Row{u"trades.count", {{u"count", "2"}, {u"n", 2}}, u"2 operações"},
        Row{u"trades.count", {{u"count", "2,5"}, {u"n", 2.5}}, u"2,5 operações"},
        Row{u"trades.count", {{u"count", "1.000.000"}, {u"n", 1000000}}, u"1.000.000 de operações"},
        Row{u"orders.workingCount", {{u"count", "3"}, {u"n", 3}}, u"3 pendentes"},
        Row{u"orders.workingCount", {{u"count", "1"}, {u"n", 1}}, u"1 pendente"}));

INSTANTIATE_TEST_SUITE_P(
    Exact, PortugueseText,
    ::testing::Values(
        Row{u"common.cancel", {}, u"Cancelar"},
        Row{u"errors.order.positionLimit",
            {{u"limit", "10"}, {u"symbol", "ABC"}},
            u"limite de posição: máx. 10 ABC"},
        // Parameters written {1}, {2} in the Parts, in alphabetical order of their names.
        Row{u"alerts.symbolPosition",
            {{u"position", "comprado 2"}, {u"symbol", "ABC"}},
            u"ABC comprado 2"},
        Row{u"journal.greenOf", {{u"green", "3"}, {u"total", "5"}}, u"3 de 5"},
        Row{u"signIn.agreeBetween", {}, u" e a "},
        Row{u"macWindow.title", {{u"symbol", "ABC"}}, u"ABC \u2014 PloverMint"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Ative em Ajustes do Sistema \u203a Notificações \u203a PloverMint."},
        Row{u"search.noMatch", {{u"query", "xyz"}}, u"Nenhum ativo corresponde a \"xyz\"."},
        Row{u"heatmap.tooltip",
            {{u"change", "+1%"},
             {u"last", "10"},
             {u"name", "N"},
             {u"symbol", "ABC"},
             {u"traded", "5"}},
            u"N \u00b7 ABC\nÚltimo 10   +1% hoje\nVolume financeiro hoje 5"},
        Row{u"positions.trailOn",
            {{u"note", ""}, {u"plan", "P"}, {u"state", "S"}, {u"summary", "Y"}},
            u"S\nP (Y) - clique para desligar\n"},
        Row{u"studies.advdec.inputs.length", {}, u"Período"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + Bandas de Bollinger"},
        Row{u"studies.kc.choices.bandsStyle.Range", {}, u"Range"},
        Row{u"studies.sources.close", {}, u"Fechamento"}));

// Bracket distances, a refused cancel, the tab count, a leg title and study plot labels kept as
// abbreviations.
INSTANTIATE_TEST_SUITE_P(
    Trading, PortugueseText,
    ::testing::Values(
        Row{u"ticket.bracketInTicks",
            {{u"count", "1"}, {u"label", "Stop"}, {u"n", 1}},
            u"Stop em 1 tick"},
        Row{u"ticket.bracketInTicks",
            {{u"count", "8"}, {u"label", "Stop"}, {u"n", 8}},
            u"Stop em 8 ticks"},
        Row{u"floor.cancelFailed",
            {{u"details", "d"}, {u"failed", "1"}, {u"total", "1"}, {u"n", 1}},
            u"Cancelamento rejeitado para 1 de 1 ordem: d"},
        Row{u"bottomPane.tabCount", {{u"count", "3"}, {u"label", "Ordens"}}, u"Ordens 3"},
        // A colon after the symbol, where English has a blank alone.
        Row{u"phone.orders.legTitle",
            {{u"leg", "stop loss"}, {u"symbol", "ABC"}},
            u"ABC: stop loss"},
        Row{u"studies.atr.plots.atr", {}, u"ATR"}, Row{u"studies.rsi.plots.rsi", {}, u"RSI"},
        Row{u"studies.stdev.plots.stdev", {}, u"Gráfico"}));

TEST(PortugueseTexts, TypedAccessorsServeThePortugueseTable) {
    const Translations& t = portuguese();
    EXPECT_EQ(t.meta().locale, AppLocale::pt);
    EXPECT_EQ(t.strategyChat.proposal.save({.version = 4}), u"Salvar v4");
    EXPECT_EQ(t.ticket.contractCount({.count = "2", .n = 2}), u"2 contratos");
    const StudyTextMap studies = t.studies();
    const StudyTexts* sma = studies.find(u"sma");
    ASSERT_TRUE(sma);
    EXPECT_EQ(sma->shortName, u"MM");
}

TEST(PortugueseTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::pt),
                                     {u"common.cancel", u"ticket.contractCount"});
    const Translations partial(AppLocale::pt, without.get());
    EXPECT_EQ(partial.common.cancel(), u"Cancel");
    EXPECT_EQ(partial[u"common.cancel"]->text(), u"Cancel");
    EXPECT_EQ(partial.common.close(), u"Fechar");
    // The English forms keep the English rule: 0 is other in English.
    EXPECT_EQ(partial.ticket.contractCount({.count = "0", .n = 0}), u"0 contracts");
    EXPECT_EQ(partial.trades.count({.count = "0", .n = 0}), u"0 operação");
}

}  // namespace
}  // namespace pm::app::i18n
