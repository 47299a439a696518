// Telling rows of the German texts: plural forms by ICU's German rule, parameters in German order,
// marked characters and line breaks, study labels, and the fallback to English per key.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& german() {
    return test::languageTree<AppLocale::de>();
}

class GermanText : public ::testing::TestWithParam<Row> {};

TEST_P(GermanText, ReadsAsWritten) {
    test::expectRow(german(), GetParam());
}

// German has the categories one (exactly 1) and other (0 included); the form follows n, the
// figure the shown count.
INSTANTIATE_TEST_SUITE_P(
    Plurals, GermanText,
    ::testing::Values(
        Row{u"chart.interval.minutes", {{u"n", 1}}, u"1 Minute"},
        Row{u"chart.interval.minutes", {{u"n", 0}}, u"0 Minuten"},
        Row{u"chart.interval.minutes", {{u"n", 2}}, u"2 Minuten"},
        Row{u"strategyTrading.botOrdersKept",
            {{u"n", 1}, {u"count", "1"}},
            u"Die Order deines Bots bleibt aktiv."},
        Row{u"strategyTrading.botOrdersKept",
            {{u"n", 3}, {u"count", "3"}},
            u"Die 3 Orders deines Bots bleiben aktiv."},
        Row{u"ticket.contractCount", {{u"n", 1000}, {u"count", "1.000"}}, u"1.000 Kontrakte"},
        Row{u"ticket.bracketInTicks",
            {{u"n", 1}, {u"count", "1"}, {u"label", "Take-Profit, Preis"}},
            u"Take-Profit, Preis in 1 Tick"}));

INSTANTIATE_TEST_SUITE_P(
    Telling, GermanText,
    ::testing::Values(
        // The font and theme names open their German sentences, where the base texts put them
        // last.
        Row{u"settings.admin.changedBy",
            {{u"date", "3. März"}, {u"handle", "ada"}, {u"time", "10:15"}},
            u"Zuletzt geändert von ada, 3. März 10:15."},
        Row{u"appearance.font.loadFailed",
            {{u"font", "Inter"}},
            u"Inter konnte nicht geladen werden."},
        Row{u"appearance.theme.useNamed", {{u"name", "Nord"}}, u"Nord verwenden"},
        Row{u"settings.notifications.macSettings",
            {},
            u"Schalte sie ein unter Systemeinstellungen \u203a Mitteilungen \u203a PloverMint."},
        // On Linux the desktop names its settings and their page in its own words.
        Row{u"settings.notifications.linuxSettings",
            {{u"page", "Benachrichtigungen"}, {u"settings", "Einstellungen"}},
            u"Schalte sie ein unter Einstellungen \u203a Benachrichtigungen \u203a PloverMint."},
        Row{u"ticket.lossAtStop",
            {{u"risk", "40"}, {u"fees", "2"}},
            u"Verlust beim Stop \u2248 40 (inkl. 2 Geb\u00fchren)"},
        Row{u"ticket.closing", {}, u"Schlie\u00dfe\u2026"},
        Row{u"heatmap.tooltip",
            {{u"name", "Rust"},
             {u"symbol", "RUST"},
             {u"last", "12,3"},
             {u"change", "+1,2 %"},
             {u"traded", "9 Tsd."}},
            u"Rust \u00b7 RUST\nLetzter 12,3   +1,2 % heute\nUmsatz heute 9 Tsd."},
        Row{u"studies.hl52.name", {}, u"52-Wochen-Hoch/Tief"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands",
            {},
            u"SMA + Bollinger-B\u00e4nder"},
        Row{u"studies.fisher.bands.l150", {}, u"1.5"}));

// The phone's order words: the label and the in-sentence form are one capitalised noun.
INSTANTIATE_TEST_SUITE_P(Trading, GermanText,
                         ::testing::Values(Row{u"phone.order.buy", {}, u"Kauf"},
                                           Row{u"phone.order.sell", {}, u"Verkauf"},
                                           Row{u"phone.order.buyLower", {}, u"Kauf"},
                                           Row{u"phone.trade.book", {}, u"Buch"},
                                           Row{u"positions.lastPrice", {}, u"Letzter"}));

TEST(GermanTexts, TypedAccessorsGiveTheTableText) {
    const Translations& t = german();
    EXPECT_EQ(t.locale(), AppLocale::de);
    EXPECT_EQ(t.settings.title(), u"Einstellungen");
    EXPECT_EQ(t.settings.admin.changedBy({.date = "3. März", .handle = "ada", .time = "10:15"}),
              german()[u"settings.admin.changedBy"]->call(std::vector<NamedArg>{
                  {u"date", "3. März"}, {u"handle", "ada"}, {u"time", "10:15"}}));
    EXPECT_EQ(t.ticket.contractCount({.count = "1", .n = 1}), u"1 Kontrakt");
    // Equal to the base text, yet answered by the German table.
    EXPECT_EQ(t.common.ok(), u"OK");
    const StudyTextMap studies = t.studies();
    const StudyTexts* rsi = studies.find(u"rsi");
    ASSERT_TRUE(rsi);
    EXPECT_EQ(rsi->shortName, u"RSI");
    const QString* close = studies.sources.value(u"close");
    ASSERT_TRUE(close);
    EXPECT_EQ(*close, u"Schluss");
}

TEST(GermanTexts, EveryKeyIsAnsweredByTheOwnTable) {
    const LocaleTexts& texts = german().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(GermanTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::de), {u"settings.title"});
    const Translations gap(AppLocale::de, without.get());
    EXPECT_FALSE(gap.texts().isTranslated(*findKey(u"settings.title")));
    EXPECT_EQ(gap.settings.title(), u"Settings");
    EXPECT_EQ(gap[u"settings.title"]->text(), u"Settings");
    EXPECT_EQ(gap.settings.savedOnDevice(), german().settings.savedOnDevice());
    EXPECT_EQ(gap.common.cancel(), u"Abbrechen");
}

}  // namespace
}  // namespace pm::app::i18n
