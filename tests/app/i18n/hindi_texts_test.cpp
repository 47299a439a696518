// Telling rows of the Hindi texts: the plural forms of the Hindi rule, texts with reordered
// parameters, decomposed nukta letters, the danda and line breaks, study labels, and the fallback
// to English.

#include "app/i18n/translations.h"
#include "language_texts_test_support.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

using test::Row;

const Translations& hindi() {
    return test::languageTree<AppLocale::hi>();
}

class HindiText : public ::testing::TestWithParam<Row> {};

TEST_P(HindiText, ReadsAsWritten) {
    test::expectRow(hindi(), GetParam());
}

// one for 1 and for every number whose whole part is 0 (ICU's rule for hi, so 0 takes it too),
// other for the rest.
INSTANTIATE_TEST_SUITE_P(
    Plurals, HindiText,
    ::testing::Values(
        Row{u"chart.interval.hours", {{u"n", 1}}, u"1 घंटा"},
        Row{u"chart.interval.hours", {{u"n", 0}}, u"0 घंटा"},
        Row{u"chart.interval.hours", {{u"n", 2}}, u"2 घंटे"},
        Row{u"chart.interval.hours", {{u"n", 11}}, u"11 घंटे"},
        Row{u"alerts.ordersPlaced", {{u"count", "1"}, {u"n", 1}}, u"1 ऑर्डर भेजा गया"},
        Row{u"alerts.ordersPlaced", {{u"count", "5"}, {u"n", 5}}, u"5 ऑर्डर भेजे गए"},
        Row{u"orders.contracts", {{u"count", "0.5"}, {u"n", 0.5}}, u"0.5 कॉन्ट्रैक्ट"},
        Row{u"listing.starsGained", {{u"count", "1.5"}, {u"n", 1.5}}, u"7 दिनों में 1.5 नए स्टार"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, HindiText,
    ::testing::Values(
        Row{u"common.zld", {}, u"ZLD"}, Row{u"macStatus.open", {}, u"PloverMint खोलें"},
        // The word a user types to confirm deleting the account stays English.
        Row{u"shell.deleteConfirmWord", {}, u"delete"},
        // Verb last: the price comes first.
        Row{u"orders.cancelOrderTooltip",
            {{u"price", "12.5"}, {u"symbol", "RUST"}, {u"type", "लिमिट"}},
            u"12.5 पर RUST लिमिट ऑर्डर रद्द करें"},
        // The nukta is its own code point after the base letter; sentences end in the danda.
        Row{u"bottomPane.positions", {}, u"प\u094b\u091c\u093c\u093fशन"},
        Row{u"settings.language.hint", {}, u"ऐप की भाषा। सिस्टम आपके डिवाइस की भाषा अपनाता है।"},
        Row{u"positions.trailOn",
            {{u"note", "N"}, {u"plan", "ATR"}, {u"state", "S"}, {u"summary", "2"}},
            u"S\nATR (2) - बंद करने के लिए क्लिक करें\nN"},
        Row{u"quote.bidLabel", {}, u"बिड "}, Row{u"studies.rsi.name", {}, u"रिलेटिव स्ट्रेंथ इंडेक्स"},
        Row{u"studies.obv.choices.maType.SMA + Bollinger Bands", {}, u"SMA + बोलिंजर बैंड्स"},
        Row{u"studies.sources.hlcc4", {}, u"HLCC4"}));

// The glossary's terms as it spells them, each nukta letter the base letter and U+093C; a question
// mark where the English text has one.
INSTANTIATE_TEST_SUITE_P(
    Glossary, HindiText,
    ::testing::Values(
        Row{u"positions.takeProfit", {}, u"टेक प्रॉफ\u093cिट"},
        Row{u"chat.title", {}, u"फ\u093c्लोर चैट"},
        Row{u"settings.notifications.fills", {}, u"ऑर्डर एक्ज\u093cीक्यूशन"},
        Row{u"journal.columns.exit", {}, u"एग्ज\u093cिट"},
        Row{u"strategy.versions.title", {}, u"वर्ज\u093cन"},
        Row{u"username.label", {}, u"यूज\u093cरनेम"},
        Row{u"strategy.panel.waiting", {}, u"एंट्री का इंतज\u093cार"},
        Row{u"listing.repoLabel", {}, u"GitHub रिपॉज\u093cिटरी"},
        Row{u"trail.onBarCloseLower", {}, u"बार क्लोज\u093c पर"},
        Row{u"journal.week", {}, u"हफ\u093c्ता"}, Row{u"profile.when.week", {}, u"इस हफ\u093c्ते"},
        Row{u"appearance.font.label", {}, u"फ\u093cॉन्ट"},
        Row{u"settings.notifications.macSettings",
            {},
            u"इन्हें सिस्टम सेटिंग्ज\u093c › सूचनाएँ › PloverMint में चालू करें।"},
        Row{u"listing.lastActivity", {{u"date", "3 मार्च"}}, u"आख\u093cिरी गतिविधि 3 मार्च"},
        Row{u"shell.deleteTitle", {}, u"अपना अकाउंट डिलीट करें?"},
        Row{u"strategy.saveNote", {}, u"यह बदलाव क्यों? (वैकल्पिक)"}));

// A chart-type name in Devanagari and the voice line for a lost feed.
INSTANTIATE_TEST_SUITE_P(Trading, HindiText,
                         ::testing::Values(Row{u"chart.types.renko", {}, u"रेंको"},
                                           Row{u"voice.lines.feedLost", {}, u"कनेक्शन टूट गया"}));

TEST(HindiTexts, TypedAccessorsAndStudyMapGiveTheTableTexts) {
    const Translations& hi = hindi();
    EXPECT_EQ(hi.locale(), AppLocale::hi);
    EXPECT_EQ(hi.chart.interval.hours({.n = 3}), u"3 घंटे");
    const StudyTextMap studies = hi.studies();
    const StudyTexts* rsi = studies.find(u"rsi");
    ASSERT_TRUE(rsi);
    EXPECT_EQ(rsi->name, u"रिलेटिव स्ट्रेंथ इंडेक्स");
}

TEST(HindiTexts, AKeyMissingFromTheTableFallsBackToEnglish) {
    const test::TableWithout gaps(builtInTable(AppLocale::hi),
                                  {u"macStatus.open", u"chart.interval.hours"});
    const Translations hi(AppLocale::hi, gaps.get());
    EXPECT_EQ(hi.macStatus.open(), u"Open PloverMint");
    EXPECT_EQ(hi[u"macStatus.open"]->text(), u"Open PloverMint");
    // An English plural text keeps the English rule: 0 is "other" there.
    EXPECT_EQ(hi.chart.interval.hours({.n = 0}), u"0 hours");
    EXPECT_EQ(hi.common.zld(), u"ZLD");
}

}  // namespace
}  // namespace pm::app::i18n
