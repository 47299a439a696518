// Telling rows of the French texts: plural forms by ICU's French rule (one for 0 and 1, many for
// millions), narrow no-break spaces before signs and inside guillemets, parameters moved against
// the English order, a multi-line text, study labels, and the fallback to English per key.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::i18n {

namespace {

using test::Row;

const Translations& french() {
    return test::languageTree<AppLocale::fr>();
}

class FrenchText : public ::testing::TestWithParam<Row> {};

TEST_P(FrenchText, ReadsAsWritten) {
    test::expectRow(french(), GetParam());
}

// 0 and 1 (and any n whose whole part is 1) take one; a multiple of a million takes many; the
// figure is the shown count.
INSTANTIATE_TEST_SUITE_P(
    Plurals, FrenchText,
    ::testing::Values(Row{u"trail.ticks", {{u"n", 0}, {u"count", "0"}}, u"0 tick"},
                      Row{u"trail.ticks", {{u"n", 1}, {u"count", "1"}}, u"1 tick"},
                      Row{u"trail.ticks", {{u"n", 1.5}, {u"count", "1,5"}}, u"1,5 tick"},
                      Row{u"trail.ticks", {{u"n", 2}, {u"count", "2"}}, u"2 ticks"},
                      Row{u"ticket.contractCount",
                          {{u"n", 1000000}, {u"count", "1\u202f000\u202f000"}},
                          u"1\u202f000\u202f000 de contrats"},
                      Row{u"ticket.contractCount",
                          {{u"n", 1000001}, {u"count", "1\u202f000\u202f001"}},
                          u"1\u202f000\u202f001 contrats"},
                      Row{u"chart.interval.months", {{u"n", 2}}, u"2 mois"}));

INSTANTIATE_TEST_SUITE_P(
    Telling, FrenchText,
    ::testing::Values(
        // The provider moves into the sentence, where the English text begins with it.
        Row{u"signIn.cancelled", {{u"provider", "GitHub"}}, u"Connexion GitHub annul\u00e9e."},
        Row{u"settings.admin.changedAt",
            {{u"date", "3 mars"}, {u"time", "10:15"}},
            u"Derni\u00e8re modification\u202f: 3 mars 10:15."},
        Row{u"search.noMatch",
            {{u"query", "rust"}},
            u"Aucun symbole ne correspond \u00e0 \u00ab\u202frust\u202f\u00bb."},
        Row{u"trail.paused", {{u"reason", ""}}, u"En pause\u202f: "},
        Row{u"trail.armedWhen",
            {{u"ticks", "1"}, {u"when", "d\u00e9marre \u00e0 100"}},
            u"Arm\u00e9\u202f: d\u00e9marre \u00e0 100 (+1 ticks)"},
        Row{u"settings.notifications.rankHint",
            {},
            u"Vous \u00eates entr\u00e9 dans le top 10 du jour, en \u00eates sorti ou \u00eates "
            u"pass\u00e9 n\u00b0\u00a01."},
        Row{u"positions.trailOn",
            {{u"state", "Arm\u00e9"},
             {u"plan", "ATR"},
             {u"summary", "d\u00e9part 2"},
             {u"note", "N"}},
            u"Arm\u00e9\nATR (d\u00e9part 2) - cliquez pour d\u00e9sactiver\nN"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + bandes de Bollinger"},
        Row{u"studies.vwap.inputs.show2", {}, u"Multiplicateur bandes n\u00b0 2"},
        Row{u"studies.cmo.short", {}, u"ChandeMO"}));

// The indicator settings and a suggestion chip in French.
INSTANTIATE_TEST_SUITE_P(
    Trading, FrenchText,
    ::testing::Values(Row{u"chart.indicators.settings", {}, u"Paramètres"},
                      Row{u"strategyChat.chips.contractsText", {}, u"Trader "}));

TEST(FrenchTexts, TypedAccessorsGiveTheTableText) {
    const Translations& t = french();
    EXPECT_EQ(t.locale(), AppLocale::fr);
    EXPECT_EQ(t.settings.title(), u"R\u00e9glages");
    EXPECT_EQ(t.ticket.lossAtStop({.fees = "2", .risk = "40"}),
              u"Perte au stop \u2248 40 (dont 2 de frais)");
    EXPECT_EQ(t.trail.ticks({.count = "0", .n = 0}), u"0 tick");
    const StudyTextMap studies = t.studies();
    const StudyTexts* trendStrength = studies.find(u"trendstrength");
    ASSERT_TRUE(trendStrength);
    EXPECT_EQ(trendStrength->shortName, u"TSI");
    const QString* close = studies.sources.value(u"close");
    ASSERT_TRUE(close);
    EXPECT_EQ(*close, u"Cl\u00f4ture");
}

TEST(FrenchTexts, EveryKeyIsAnsweredByTheOwnTable) {
    const LocaleTexts& texts = french().texts();
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        EXPECT_TRUE(texts.isTranslated(key)) << keyPath(key).toString().toStdString();
    }
}

TEST(FrenchTexts, AKeyTheTableLacksFallsBackToEnglish) {
    const test::TableWithout without(builtInTable(AppLocale::fr), {u"settings.title"});
    const Translations gap(AppLocale::fr, without.get());
    EXPECT_FALSE(gap.texts().isTranslated(*findKey(u"settings.title")));
    EXPECT_EQ(gap.settings.title(), u"Settings");
    EXPECT_EQ(gap[u"settings.title"]->text(), u"Settings");
    EXPECT_EQ(gap.common.cancel(), u"Annuler");
    // French plural forms keep the French rule beside an English fallback.
    EXPECT_EQ(gap.trail.ticks({.count = "0", .n = 0}), u"0 tick");
}

}  // namespace
}  // namespace pm::app::i18n
