#include "app/i18n/line_breaks.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(broken(text, row.locale), QString::fromUtf16(row.breaks))
            << languageTag(row.locale).toStdString() << ": " << text.toStdString();
    }
}

}  // namespace
}  // namespace pm::app::i18n
