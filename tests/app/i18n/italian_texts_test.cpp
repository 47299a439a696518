// Telling rows of the Italian texts: plural forms by ICU's Italian rule (one for exactly 1, many
// for millions, other for 0, fractions and the rest), a parameter moved against the English
// order, edge blanks, a multi-line text, study labels, and the fallback to English per key.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& italian() {
    return test::languageTree<AppLocale::it>();
}

class ItalianText : public ::testing::TestWithParam<Row> {};

TEST_P(ItalianText, ReadsAsWritten) {
    test::expectRow(italian(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Plurals, ItalianText,
    ::testing::Values(Row{u"chart.interval.days", {{u"n", 1}}, u"1 giorno"},
                      Row{u"chart.interval.days", {{u"n", 0}}, u"0 giorni"},
                      Row{u"chart.interval.days", {{u"n", 1.5}}, u"1.5 giorni"},
                      Row{u"chart.interval.days", {{u"n", 1000000}}, u"1000000 di giorni"},
                      Row{u"trail.ticks", {{u"n", 1}, {u"count", "1"}}, u"1 tick"},
                      Row{u"trail.ticks", {{u"n", 3}, {u"count", "3"}}, u"3 tick"},
                      Row{u"orders.cancelAllTitle",
                          {{u"n", 1}, {u"count", "1"}},
                          u"Annullare 1 ordine in corso?"}));

INSTANTIATE_TEST_SUITE_P(
    Telling, ItalianText,
    ::testing::Values(
        // The order type comes before the symbol, where the English text names the symbol first.
        Row{u"orders.cancelOrderTooltip",
            {{u"price", "7"}, {u"symbol", "CLD"}, {u"type", "limite"}},
            u"Annulla l'ordine limite su CLD a 7"},
        Row{u"errors.generic", {{u"code", "timeout"}}, u"Operazione non riuscita (timeout)"},
        Row{u"signIn.agreeBetween", {}, u" e l'"},
        Row{u"heatmap.tooltip",
            {{u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"last", "12,3"},
             {u"change", "+1,2%"},
             {u"traded", "9k"}},
            u"Rust \u00b7 RUST\nUltimo 12,3   +1,2% oggi\nControvalore oggi 9k"},
        Row{u"update.body",
            {},
            u"Questa versione di plovermint non \u00e8 pi\u00f9 supportata. Aggiorna l\u2019app "
            u"per "
            u"continuare a fare trading."},
        Row{u"rivals.sql", {}, u"Database SQL"},
        Row{u"studies.hl52.name", {}, u"Massimo/minimo 52 settimane"},
        Row{u"studies.vwap.inputs.show2", {}, u"Moltiplicatore bande #2"},
        Row{u"studies.bb.choices.maType.SMMA (RMA)", {}, u"SMMA (RMA)"}));

// A closed round trip, without an article.
INSTANTIATE_TEST_SUITE_P(Trading, ItalianText,
                         ::testing::Values(Row{u"alerts.roundTripClosed",
                                               {{u"pnl", ", +5 $"}},
                                               u"Posizione aperta e chiusa, +5 $"}));

TEST(ItalianTexts, TypedAccessorsGiveTheTableText) {
    const Translations& t = italian();
    EXPECT_EQ(t.locale(), AppLocale::it);
    EXPECT_EQ(t.common.cancel(), u"Annulla");
    EXPECT_EQ(t.common.ok(), u"OK");
    EXPECT_EQ(t.quote.bidLabel(), u"Denaro ");
    const StudyTextMap studies = t.studies();
    const StudyTexts* macd = studies.find(u"macd");
    ASSERT_TRUE(macd);
    EXPECT_EQ(macd->name, u"MACD");
    const QString* close = studies.sources.value(u"close");
    ASSERT_TRUE(close);
    EXPECT_EQ(*close, u"Chiusura");
}

TEST(ItalianTexts, EveryKeyIsAnsweredByTheOwnTable) {
    const LocaleTexts& texts = italian().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(ItalianTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::it), {u"settings.title"});
    const Translations gap(AppLocale::it, without.get());
    EXPECT_FALSE(gap.texts().isTranslated(*findKey(u"settings.title")));
    EXPECT_EQ(gap.settings.title(), u"Settings");
    EXPECT_EQ(gap[u"settings.title"]->text(), u"Settings");
    EXPECT_EQ(gap.common.cancel(), u"Annulla");
}

}  // namespace
}  // namespace pm::app::i18n
