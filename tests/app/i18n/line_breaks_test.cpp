#include "app/i18n/line_breaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace pm::app::i18n {
namespace {

// The text with a bar at each place a line may end between words, and a broken bar at each place
// inside a word (after its hyphen or slash) where a line may end only when the word is wider than
// a line.
QString broken(const QString& text, AppLocale locale) {
    const std::shared_ptr<const LineBreaks> breaks = lineBreaksOf(text, locale);
    std::vector<std::pair<qsizetype, QChar>> marks;
    for (const qsizetype at : breaks->between) {
        marks.emplace_back(at, u'|');
    }
    for (const qsizetype at : breaks->inside) {
        marks.emplace_back(at, QChar(0x00A6));
    }
    std::sort(marks.begin(), marks.end());
    QString out;
    qsizetype from = 0;
    for (const auto& [at, mark] : marks) {
        out += text.mid(from, at - from) + mark;
        from = at;
    }
    return out + text.mid(from);
}

// The labels of every kind that wraps, in each language, with where their lines may end: between
// words (in Japanese by phrase, in Chinese between the words of its dictionary, in Korean at its
// spaces), never leaving one letter on a line of its own, never inside a compound of four
// ideographs or fewer, a figure with its unit or a name (where a hyphen or slash is a last
// resort). The words the issue found parted ("プ / ライバシーポリシー", "未 / 成年", "隐私政 / 策",
// "一時 / 停止", "終 / 値", "sim- / coin.") are among them.
TEST(LineBreaks, FallBetweenWordsAndKeepWordsFiguresAndNamesWhole) {
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const struct {
        AppLocale locale;
        QString text;
        QString breaks;
    } rows[] = {
        {AppLocale::en, QStringLiteral("Unrealized PnL"), QStringLiteral("Unrealized |PnL")},
        {AppLocale::en, QStringLiteral("Avg fill price"), QStringLiteral("Avg |fill |price")},
        {AppLocale::en, QStringLiteral("Symbol"), QStringLiteral("Symbol")},
        {AppLocale::de, QStringLiteral("Take-Profit"), u"Take-\u00A6Profit"_qs},
        {AppLocale::de, QStringLiteral("Ø Preis"), QStringLiteral("Ø Preis")},
        {AppLocale::fi, QStringLiteral("Keskim. toteutushinta"),
         QStringLiteral("Keskim. |toteutushinta")},
        {AppLocale::fi, QStringLiteral("Realisoitumaton %"), QStringLiteral("Realisoitumaton |%")},
        {AppLocale::he, QStringLiteral("רווח/הפסד לא ממומש"),
         QStringLiteral("רווח/הפסד |לא |ממומש")},
        // A name stays whole: its hyphen is a last resort, in a right-to-left sentence too.
        {AppLocale::en, QStringLiteral("Signed in with GitHub as sim-coin."),
         u"Signed |in |with |GitHub |as |sim-\u00A6coin."_qs},
        {AppLocale::ar, u"سجّلت الدخول باسم "_qs + lri + "sim-coin" + pdi + ".",
         u"سجّلت |الدخول |باسم |"_qs + lri + u"sim-\u00A6coin"_qs + pdi + "."},
        {AppLocale::en, QStringLiteral("Open owner/repo-name"),
         u"Open |owner/\u00A6repo-\u00A6name"_qs},
        // Figures keep their units and signs, their words their hyphen's word.
        {AppLocale::en, QStringLiteral("Loss at the stop ≈ 12.00 ZLD (incl. 0.80 ZLD fees)"),
         QStringLiteral("Loss |at |the |stop |≈ 12.00 ZLD |(incl. |0.80 ZLD |fees)")},
        {AppLocale::en, QStringLiteral("from - 3 to + 4, or ±2"),
         QStringLiteral("from |- 3 to |+ 4, |or |±2")},
        {AppLocale::de, QStringLiteral("Kurs 12,5 % höher"), QStringLiteral("Kurs |12,5 % |höher")},
        {AppLocale::de, QStringLiteral("Lässt Kontrakte aus (1h-Bars), 20-Tage-Hoch"),
         u"Lässt |Kontrakte |aus |(1h-Bars), |20-Tage-\u00A6Hoch"_qs},
        {AppLocale::he,
         u"הפסד בסטופ ≈ "_qs + lri + "12.00 ZLD" + pdi + " (כולל " + lri + "0.80 ZLD" + pdi +
             " עמלות)",
         u"הפסד |בסטופ |≈ "_qs + lri + "12.00 ZLD" + pdi + " |(כולל |" + lri + "0.80 ZLD" + pdi +
             " |עמלות)"},
        // Japanese by phrase; a compound of kanji keeps its one-character word (金, 損), kana
        // stay with the word they follow, four ideographs or fewer are one word.
        {AppLocale::ja, QStringLiteral("利確"), QStringLiteral("利確")},
        {AppLocale::ja, QStringLiteral("損切り"), QStringLiteral("損切り")},
        {AppLocale::ja, QStringLiteral("現在値"), QStringLiteral("現在値")},
        {AppLocale::ja, QStringLiteral("評価損益%"), QStringLiteral("評価損益%")},
        {AppLocale::ja, QStringLiteral("平均約定価格"), QStringLiteral("平均|約定|価格")},
        {AppLocale::ja, QStringLiteral("利用可能な証拠金"), QStringLiteral("利用可能な|証拠金")},
        {AppLocale::ja, QStringLiteral("必要証拠金"), QStringLiteral("必要|証拠金")},
        {AppLocale::ja, QStringLiteral("損切り時の損失"), QStringLiteral("損切り|時の|損失")},
        {AppLocale::ja, QStringLiteral("一時停止"), QStringLiteral("一時停止")},
        {AppLocale::ja, QStringLiteral("ボットを一時停止しました"),
         QStringLiteral("ボットを|一時停止しました")},
        {AppLocale::ja, QStringLiteral("プライバシーポリシー"),
         QStringLiteral("プライバシーポリシー")},
        {AppLocale::ja, QStringLiteral("お住まいの地域で未成年の場合は"),
         QStringLiteral("お住まいの|地域で|未成年の|場合は")},
        {AppLocale::ja, QStringLiteral("終値 74.10"), QStringLiteral("終値 |74.10")},
        {AppLocale::ja, QStringLiteral("（手数料0.40を含む）71日後"),
         QStringLiteral("（手数料0.40を|含む）|71日後")},
        // Chinese between its dictionary's words.
        {AppLocale::zhHans, QStringLiteral("止盈"), QStringLiteral("止盈")},
        {AppLocale::zhHans, QStringLiteral("浮动 %"), QStringLiteral("浮动 |%")},
        {AppLocale::zhHans, QStringLiteral("可用保证金"), QStringLiteral("可用|保证金")},
        {AppLocale::zhHans, QStringLiteral("隐私政策"), QStringLiteral("隐私政策")},
        {AppLocale::zhHant, QStringLiteral("未實現損益"), QStringLiteral("未實現|損益")},
        {AppLocale::zhHant, QStringLiteral("平均成交價"), QStringLiteral("平均|成交價")},
        // Korean at its spaces.
        {AppLocale::ko, QStringLiteral("평균 체결가"), QStringLiteral("평균 |체결가")},
        {AppLocale::ko, QStringLiteral("평가손익 %"), QStringLiteral("평가손익 |%")},
        {AppLocale::ko, QStringLiteral("사용 가능 증거금이 부족합니다"),
         QStringLiteral("사용 |가능 |증거금이 |부족합니다")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(broken(row.text, row.locale).toStdString(), row.breaks.toStdString())
            << languageTag(row.locale).toStdString();
    }
}

// A text's breaks are kept for its language: asked again, the same breaks come back, and the
// same text in another language has that language's.
TEST(LineBreaks, AreKeptForEachTextAndLanguage) {
    const QString text = QStringLiteral("평균 체결가");
    const auto first = lineBreaksOf(text, AppLocale::ko);
    EXPECT_EQ(lineBreaksOf(text, AppLocale::ko), first);
    EXPECT_EQ(lineBreaks(text, AppLocale::ko), std::vector<qsizetype>{3});
    EXPECT_NE(lineBreaksOf(text, AppLocale::ja), first);
}

}  // namespace
}  // namespace pm::app::i18n
