// Telling rows of the Spanish texts: plural forms by ICU's Spanish rule (one for exactly 1, many
// for millions, other for 0 and the rest), the handle moved before the date, quotation marks,
// a multi-line text, study labels, and the fallback to English per key.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& spanish() {
    return test::languageTree<AppLocale::es>();
}

class SpanishText : public ::testing::TestWithParam<Row> {};

TEST_P(SpanishText, ReadsAsWritten) {
    test::expectRow(spanish(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Plurals, SpanishText,
    ::testing::Values(
        Row{u"alerts.ordersPlaced", {{u"n", 0}, {u"count", "0"}}, u"0 \u00f3rdenes enviadas"},
        Row{u"alerts.ordersPlaced", {{u"n", 1}, {u"count", "1"}}, u"1 orden enviada"},
        Row{u"alerts.ordersPlaced", {{u"n", 1.5}, {u"count", "1,5"}}, u"1,5 \u00f3rdenes enviadas"},
        Row{u"alerts.ordersPlaced",
            {{u"n", 1000000}, {u"count", "1.000.000"}},
            u"1.000.000 de \u00f3rdenes enviadas"},
        Row{u"strategy.rules.pickTop",
            {{u"n", 1}, {u"count", "1"}},
            u"Mantiene el contrato mejor clasificado"},
        Row{u"chart.interval.minutes", {{u"n", 1440}}, u"1440 minutos"}));

INSTANTIATE_TEST_SUITE_P(
    Telling, SpanishText,
    ::testing::Values(
        // The handle comes first although it is the second parameter in alphabetical order.
        Row{u"settings.admin.changedBy",
            {{u"date", "3 mar"}, {u"handle", "ada"}, {u"time", "10:15"}},
            u"\u00daltimo cambio por ada, 3 mar 10:15."},
        Row{u"search.noMatch",
            {{u"query", "xyz"}},
            u"Ning\u00fan s\u00edmbolo coincide con \"xyz\"."},
        Row{u"strategy.rules.strategy", {{u"name", "Momentum"}}, u"Se llama \u00abMomentum\u00bb"},
        Row{u"heatmap.tooltip",
            {{u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"last", "12,3"},
             {u"change", "+1,2 %"},
             {u"traded", "9 k"}},
            u"Rust \u00b7 RUST\n\u00daltimo 12,3   +1,2 % hoy\nValor negociado hoy 9 k"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Act\u00edvalas en Ajustes del Sistema \u203a Notificaciones \u203a PloverMint."},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + Bandas de Bollinger"},
        Row{u"studies.vpfr.choices.volume.Up/Down", {}, u"Alza/Baja"},
        Row{u"studies.kc.choices.bandsStyle.Average True Range", {}, u"Rango verdadero medio"}));

// The chart's order chips name the action.
INSTANTIATE_TEST_SUITE_P(Trading, SpanishText,
                         ::testing::Values(Row{u"chart.buyChip", {}, u"COMPRAR"},
                                           Row{u"chart.sellChip", {}, u"VENDER"}));

TEST(SpanishTexts, TypedAccessorsGiveTheTableText) {
    const Translations& t = spanish();
    EXPECT_EQ(t.locale(), AppLocale::es);
    EXPECT_EQ(t.common.save(), u"Guardar");
    EXPECT_EQ(t.appearance.theme.hint({.dark = "Tinta", .light = "Papel"}),
              u"Tinta en oscuro, Papel en claro.");
    EXPECT_EQ(t.search.symbolCount({.count = "0", .n = 0}), u"0 s\u00edmbolos");
    const StudyTextMap studies = t.studies();
    const StudyTexts* stoch = studies.find(u"stoch");
    ASSERT_TRUE(stoch);
    EXPECT_EQ(stoch->shortName, u"Estoc.");
    const StudyTexts* rsi = studies.find(u"rsi");
    ASSERT_TRUE(rsi);
    EXPECT_EQ(rsi->shortName, u"RSI");
}

TEST(SpanishTexts, EveryKeyIsAnsweredByTheOwnTable) {
    const LocaleTexts& texts = spanish().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(SpanishTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::es), {u"settings.title"});
    const Translations gap(AppLocale::es, without.get());
    EXPECT_FALSE(gap.texts().isTranslated(*findKey(u"settings.title")));
    EXPECT_EQ(gap.settings.title(), u"Settings");
    EXPECT_EQ(gap[u"settings.title"]->text(), u"Settings");
    EXPECT_EQ(gap.common.save(), u"Guardar");
}

}  // namespace
}  // namespace pm::app::i18n
