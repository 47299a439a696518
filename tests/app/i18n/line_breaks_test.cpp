#include "app/i18n/line_breaks.h"

#include <gtest/gtest.h>

#include "app/i18n/fmt.h"

namespace pm::app::i18n {
namespace {

// The text with a bar at each place it may break.
QString broken(const QString& text, AppLocale locale) {
    QString out;
    qsizetype from = 0;
    for (const qsizetype at : lineBreaks(text, locale)) {
        out += text.mid(from, at - from) + u'|';
        from = at;
    }
    return out + text.mid(from);
}

// Headers break between words, in Japanese by phrase and in Chinese between the words of its
// dictionary, never leaving one letter on a line of its own.
TEST(LineBreaks, FallBetweenWordsAndNeverLeaveACharacterAlone) {
    const struct {
        AppLocale locale;
        const char16_t* text;
        const char16_t* breaks;
    } rows[] = {
        {AppLocale::en, u"Unrealized PnL", u"Unrealized |PnL"},
        {AppLocale::en, u"Avg fill price", u"Avg |fill |price"},
        {AppLocale::en, u"Symbol", u"Symbol"},
        {AppLocale::de, u"Take-Profit", u"Take-|Profit"},
        {AppLocale::de, u"Ø Preis", u"Ø Preis"},
        {AppLocale::fi, u"Keskim. toteutushinta", u"Keskim. |toteutushinta"},
        {AppLocale::he, u"רווח/הפסד לא ממומש", u"רווח/הפסד |לא |ממומש"},
        {AppLocale::ja, u"利確", u"利確"},
        {AppLocale::ja, u"損切り", u"損切り"},
        {AppLocale::ja, u"評価損益%", u"評価|損益%"},
        {AppLocale::ja, u"平均約定価格", u"平均|約定|価格"},
        {AppLocale::ja, u"現在値", u"現在値"},
        {AppLocale::zhHans, u"止盈", u"止盈"},
        {AppLocale::zhHans, u"浮动 %", u"浮动 |%"},
        {AppLocale::zhHant, u"未實現損益", u"未實現|損益"},
        {AppLocale::zhHant, u"平均成交價", u"平均|成交價"},
        {AppLocale::ko, u"평균 체결가", u"평균 |체결가"},
        {AppLocale::ko, u"평가손익 %", u"평가손익 |%"},
        {AppLocale::fi, u"Realisoitumaton %", u"Realisoitumaton |%"},
        // A compound of kanji keeps its one-character word (金, 損), and kana stay with the word
        // they follow.
        {AppLocale::ja, u"利用可能な証拠金", u"利用|可能な|証拠金"},
        {AppLocale::ja, u"必要証拠金", u"必要|証拠金"},
        {AppLocale::ja, u"損切り時の損失", u"損切り|時の|損失"},
        {AppLocale::zhHans, u"可用保证金", u"可用|保证金"},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(broken(text, row.locale), QString::fromUtf16(row.breaks))
            << languageTag(row.locale).toStdString() << ": " << text.toStdString();
    }
}

// A wrapping line never parts a figure from its unit nor a sign from its figure, in either
// direction and through the isolates of a right-to-left sentence, nor a figure's word from the
// word its hyphen joins; other spaces and hyphens stay breakable.
TEST(LineBreaks, FiguresKeepTheirUnitsAndSigns) {
    const QString nb(QChar(0x00A0));
    const Fmt& he = Fmt::forLocale(AppLocale::he);
    const struct {
        QString text;
        QString kept;
    } rows[] = {
        {QStringLiteral("Loss at the stop ≈ 12.00 ZLD (incl. 0.80 ZLD fees)"),
         "Loss at the stop ≈" + nb + "12.00" + nb + "ZLD (incl. 0.80" + nb + "ZLD fees)"},
        {QStringLiteral("20 ticks = 5.00 pts = 5.00 ZLD"),
         "20" + nb + "ticks = 5.00" + nb + "pts = 5.00" + nb + "ZLD"},
        {QStringLiteral("from - 3 to + 4, or ±2"),
         "from -" + nb + "3" + nb + "to +" + nb + "4, or ±2"},
        {QStringLiteral("Kurs 12,5 % höher"), "Kurs 12,5" + nb + "% höher"},
        {QStringLiteral("a - b and 3 - 4"), QStringLiteral("a - b and 3 - 4")},
        {QStringLiteral("Symbol CLD, long"), QStringLiteral("Symbol CLD, long")},
        {QStringLiteral("Lässt Kontrakte aus (1h-Bars), 20-Tage-Hoch"),
         QStringLiteral("Lässt Kontrakte aus (1h-") + QChar(0x2060) + "Bars), 20-" + QChar(0x2060) +
             "Tage-Hoch"},
        {QStringLiteral("E-Mail, Kurs-Ziel, 3-4"), QStringLiteral("E-Mail, Kurs-Ziel, 3-4")},
        {QStringLiteral("הפסד בסטופ ≈ ") + he.zld(12) + QStringLiteral(" (כולל ") + he.zld(0.8) +
             QStringLiteral(" עמלות)"),
         QStringLiteral("הפסד בסטופ ≈") + nb + QChar(0x2066) + "12.00" + nb + "ZLD" +
             QChar(0x2069) + QStringLiteral(" (כולל ") + QChar(0x2066) + "0.80" + nb + "ZLD" +
             QChar(0x2069) + QStringLiteral(" עמלות)")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(figuresKeptWhole(row.text), row.kept) << row.text.toStdString();
    }
}

// A label's text keeps its words whole where Qt breaks between any two characters: a word joiner
// between the letters (and a figure and its word: "71日") of a word in Japanese, Chinese and
// Korean, and nowhere else; a text of other scripts comes back as it was.
TEST(LineBreaks, LabelsKeepTheirWordsWhole) {
    const QString j(QChar(0x2060));
    const struct {
        AppLocale locale;
        QString text;
        QString kept;
    } rows[] = {
        {AppLocale::ja, QStringLiteral("利用可能な証拠金"),
         "利" + j + "用可" + j + "能" + j + "な証" + j + "拠" + j + "金"},
        {AppLocale::zhHans, QStringLiteral("可用保证金不足"),
         "可" + j + "用保" + j + "证" + j + "金" + j + "不" + j + "足"},
        {AppLocale::ko, QStringLiteral("사용 가능 증거금"),
         "사" + j + "용 가" + j + "능 증" + j + "거" + j + "금"},
        {AppLocale::ja, QStringLiteral("（手数料0.40を含む）"),
         "（手" + j + "数" + j + "料0.40" + j + "を含" + j + "む）"},
        {AppLocale::ja, QStringLiteral("71日後に"), "71" + j + "日" + j + "後" + j + "に"},
        {AppLocale::en, QStringLiteral("Available margin"), QStringLiteral("Available margin")},
        {AppLocale::de, QStringLiteral("Verfügbare Margin (1h-Bars)"),
         QStringLiteral("Verfügbare Margin (1h-Bars)")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wordsKeptWhole(row.text, row.locale), row.kept)
            << languageTag(row.locale).toStdString() << ": " << row.text.toStdString();
    }
}

}  // namespace
}  // namespace pm::app::i18n
