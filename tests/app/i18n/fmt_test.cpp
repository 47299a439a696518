#include "app/i18n/fmt.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <cmath>
#include <limits>

namespace pm::app::i18n {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

// Whether every digit of the text is one of 0-9.
bool onlyLatinDigits(const QString& text) {
    for (const QChar c : text) {
        if (c.isDigit() && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

TEST(Fmt, LocaleDataNamesAndDirection) {
    for (const AppLocale locale : allAppLocales()) {
        const Fmt& fmt = Fmt::forLocale(locale);
        SCOPED_TRACE(languageTag(locale).toStdString());
        EXPECT_EQ(&fmt, &Fmt::forLocale(locale)) << "built once and cached";
        EXPECT_EQ(fmt.locale(), locale);
        const QString expected = locale == AppLocale::zhHans   ? QStringLiteral("zh")
                                 : locale == AppLocale::zhHant ? QStringLiteral("zh_TW")
                                                               : languageCode(locale);
        EXPECT_EQ(fmt.localeName(), expected);
        EXPECT_EQ(fmt.rtl(), locale == AppLocale::ar || locale == AppLocale::he);
    }
}

TEST(Fmt, GroupsFollowTheLocalePattern) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.primaryGroupSize(), 3);
    EXPECT_EQ(en.secondaryGroupSize(), 3);
    EXPECT_EQ(en.number(1234567.891), u"1,234,567.89");

    const Fmt& hi = Fmt::forLocale(AppLocale::hi);
    EXPECT_EQ(hi.primaryGroupSize(), 3);
    EXPECT_EQ(hi.secondaryGroupSize(), 2);
    const QString g = hi.groupSeparator();
    const QString d = hi.decimalSeparator();
    EXPECT_EQ(hi.number(1234567.891), QStringLiteral("12") + g + QStringLiteral("34") + g +
                                          QStringLiteral("567") + d + QStringLiteral("89"));
    EXPECT_EQ(hi.number(123.0, 0), u"123");
    EXPECT_EQ(hi.number(1234.0, 0), QStringLiteral("1") + g + QStringLiteral("234"));
}

TEST(Fmt, NumberRoundsSignsAndSpecialValues) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    const QString minus = en.minusSign();
    struct Row {
        double value;
        int decimals;
        QString text;
    };
    const Row rows[] = {
        {-0.004, 2, QStringLiteral("0.00")},
        {-0.006, 2, minus + QStringLiteral("0.01")},
        {-0.0, 2, QStringLiteral("0.00")},
        {0.125, 2, QStringLiteral("0.13")},  // an exact tie rounds away from zero
        {1.005, 2, QStringLiteral("1.00")},  // 1.005 is 1.00499999... in binary
        {2.5, 0, QStringLiteral("3")},
        {1234.5, 0, QStringLiteral("1,235")},
        {999.999, 2, QStringLiteral("1,000.00")},
        {-1234567.0, 1, minus + QStringLiteral("1,234,567.0")},
        {kNaN, 2, QStringLiteral("--")},
        {kInf, 2, QStringLiteral("∞")},
        {-kInf, 2, minus + QStringLiteral("∞")},
        {1e21, 0, QStringLiteral("1,000,000,000,000,000,000,000")},
        {5.0, 25, QStringLiteral("5.00000000000000000000")},  // decimals clamp to 20
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(en.number(row.value, row.decimals), row.text);
    }
    EXPECT_FALSE(en.number(12.0, 0).contains(en.decimalSeparator()));
}

TEST(Fmt, NumberUsesTheLocaleSymbolsAndLatinDigits) {
    for (const AppLocale locale : allAppLocales()) {
        const Fmt& fmt = Fmt::forLocale(locale);
        SCOPED_TRACE(languageTag(locale).toStdString());
        const QString text = fmt.number(-1234.5, 2);
        EXPECT_EQ(text,
                  fmt.ltr(fmt.minusSign() + QStringLiteral("1") + fmt.groupSeparator() +
                          QStringLiteral("234") + fmt.decimalSeparator() + QStringLiteral("50")));
        EXPECT_TRUE(onlyLatinDigits(fmt.percent(-12.5))) << fmt.percent(-12.5).toStdString();
        EXPECT_TRUE(onlyLatinDigits(fmt.compact(1234567)));
        EXPECT_TRUE(onlyLatinDigits(fmt.date(QDateTime::currentDateTimeUtc())));
        EXPECT_EQ(fmt.parse(text), -1234.5) << "a number's own text reads back";
    }
}

TEST(Fmt, SignedPutsPlusOnlyBeforeValuesAboveZero) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.signed_(0.004, 2), u"0.00");
    EXPECT_EQ(en.signed_(2.3, 2), en.plusSign() + QStringLiteral("2.30"));
    EXPECT_EQ(en.signed_(-2.3, 2), en.minusSign() + QStringLiteral("2.30"));
    EXPECT_EQ(en.signed_(0.0, 0), u"0");
    EXPECT_EQ(en.signed_(kNaN, 2), u"--");
    EXPECT_EQ(en.signed_(kInf, 2), en.plusSign() + QStringLiteral("∞"));
}

TEST(Fmt, MoneyIsIsolatedOnlyInRightToLeftLocales) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.zld(1234.5), u"1,234.50 ZLD");
    EXPECT_EQ(en.zld(3.0, {.decimals = 0, .signed_ = true}),
              en.plusSign() + QStringLiteral("3 ZLD"));

    const Fmt& ar = Fmt::forLocale(AppLocale::ar);
    EXPECT_EQ(ar.zld(12.5), kLri + ar.number(12.5) + QStringLiteral(" ZLD") + kPdi);
    EXPECT_EQ(ar.zld(-12.5, {.signed_ = true}),
              kLri + ar.minusSign() + QStringLiteral("12.50 ZLD") + kPdi);
    EXPECT_EQ(ar.ltr(QStringLiteral("BTC")), kLri + QStringLiteral("BTC") + kPdi);
    EXPECT_EQ(Fmt::forLocale(AppLocale::he).ltr(QStringLiteral("x")),
              kLri + QStringLiteral("x") + kPdi);
    EXPECT_EQ(en.ltr(QStringLiteral("BTC")), u"BTC");
}

// Every signed figure of a language in one form, whichever call writes it: the locale's sign
// before the digits, and in Arabic and Hebrew the whole figure one left-to-right isolate, so that
// the words around it never take its sign to the far end ("66.59-" where a card reads
// "-172.99"). Figures without a sign stay as they are.
TEST(Fmt, EverySignedFigureOfALanguageIsWrittenOneWay) {
    const QString lrm = QStringLiteral("\u200E");
    struct Row {
        AppLocale locale;
        QString minus, plus;  // the locale's signs
        bool isolated;
    };
    const Row rows[] = {
        {AppLocale::en, QStringLiteral("-"), QStringLiteral("+"), false},
        {AppLocale::de, QStringLiteral("-"), QStringLiteral("+"), false},
        {AppLocale::ar, lrm + QStringLiteral("-"), lrm + QStringLiteral("+"), true},
        {AppLocale::he, lrm + QStringLiteral("-"), lrm + QStringLiteral("+"), true},
    };
    for (const Row& row : rows) {
        const Fmt& fmt = Fmt::forLocale(row.locale);
        SCOPED_TRACE(languageTag(row.locale).toStdString());
        ASSERT_EQ(fmt.minusSign(), row.minus);
        ASSERT_EQ(fmt.plusSign(), row.plus);
        const QString d = fmt.decimalSeparator();
        const auto figure = [&](const QString& sign, const QString& digits) {
            const QString text = sign + digits;
            return row.isolated && !sign.isEmpty() ? kLri + text + kPdi : text;
        };
        const QString loss = QStringLiteral("66") + d + QStringLiteral("59");
        // The journal's cards and its day line, a table's net and the quote's change.
        EXPECT_EQ(fmt.number(-66.59), figure(row.minus, loss));
        EXPECT_EQ(fmt.signed_(-66.59, 2), figure(row.minus, loss));
        EXPECT_EQ(fmt.withSign(-1, loss), figure(row.minus, loss));
        EXPECT_EQ(fmt.signed_(66.59, 2), figure(row.plus, loss));
        EXPECT_EQ(fmt.withSign(1, loss), figure(row.plus, loss));
        EXPECT_EQ(fmt.number(-kInf), figure(row.minus, QStringLiteral("∞")));
        // Money takes its currency into the one run; a percentage its percent sign.
        EXPECT_EQ(fmt.zld(-66.59, {.signed_ = true}),
                  fmt.ltr(row.minus + loss + QStringLiteral(" ZLD")));
        EXPECT_EQ(fmt.zld(-66.59), fmt.zld(-66.59, {.signed_ = true}));
        const QString percent = fmt.percent(-12.5);
        EXPECT_EQ(percent, figure(row.minus, fmt.percent(12.5)));
        EXPECT_EQ(fmt.percent(12.5, {.signed_ = true}), figure(row.plus, fmt.percent(12.5)));
        // Without a sign nothing is added: zero, a value that shows as zero, an unsigned gain.
        EXPECT_EQ(fmt.number(66.59), loss);
        EXPECT_EQ(fmt.number(-0.004), QStringLiteral("0") + d + QStringLiteral("00"));
        EXPECT_EQ(fmt.signed_(-0.004, 2), fmt.number(0));
        EXPECT_EQ(fmt.withSign(0, loss), loss);
        EXPECT_EQ(fmt.percent(-0.001), fmt.percent(0));
        // Each reads back.
        EXPECT_EQ(fmt.parse(fmt.number(-66.59)), -66.59);
        EXPECT_EQ(fmt.parse(fmt.signed_(66.59, 2)), 66.59);
    }
}

TEST(Fmt, PercentRoundsHalfAwayFromZeroAndSignsLikeNumber) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.percent(12.5), u"12.50%");
    EXPECT_EQ(en.percent(0.125), u"0.13%");  // half to even would give 0.12
    EXPECT_EQ(en.percent(-0.125), en.minusSign() + QStringLiteral("0.13%"));
    EXPECT_EQ(en.percent(7.0, {.decimals = 0}), u"7%");
    EXPECT_EQ(en.percent(2.3, {.signed_ = true}), en.plusSign() + QStringLiteral("2.30%"));
    EXPECT_EQ(en.percent(0.004, {.signed_ = true}), u"0.00%");
    EXPECT_EQ(en.percent(-2.3, {.signed_ = true}), en.minusSign() + QStringLiteral("2.30%"));
}

TEST(Fmt, AFigureThatShowsAsZeroHasNoSign) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    const struct {
        QString shown;
        QString wanted;
    } figures[] = {
        {en.number(-0.004, 2), "0.00"},
        {en.signed_(-0.004, 2), "0.00"},
        {en.signed_(0.35, 0), "0"},
        {en.signed_(-0.35, 0), "0"},
        {en.zld(-0.004, {.signed_ = true}), "0.00 ZLD"},
        {en.percent(-0.004), "0.00%"},
        {en.percent(-0.004, {.signed_ = true}), "0.00%"},
        {en.percent(-0.4, {.decimals = 0, .signed_ = true}), "0%"},
        {en.percent(-0.005), en.minusSign() + "0.01%"},
    };
    for (const auto& f : figures) {
        EXPECT_EQ(f.shown, f.wanted);
    }
    for (const AppLocale locale : allAppLocales()) {
        const Fmt& fmt = Fmt::forLocale(locale);
        EXPECT_EQ(fmt.percent(-0.001, {.signed_ = true}), fmt.percent(0.0))
            << languageTag(locale).toStdString();
    }

    // The sign a figure shows, which views tone it by.
    const struct {
        double value;
        int decimals;
        int sign;
    } signs[] = {
        {0.004, 2, 0},  {-0.004, 2, 0}, {-0.005, 2, -1}, {0.005, 2, 1},
        {-0.35, 0, 0},  {-0.5, 0, -1},  {-0.0, 2, 0},    {kNaN, 2, 0},
        {-kInf, 2, -1}, {1234.5, 0, 1}, {-1e-12, 8, 0},  {-1e-7, 8, -1},
    };
    for (const auto& s : signs) {
        EXPECT_EQ(Fmt::shownSign(s.value, s.decimals), s.sign) << s.value << " at " << s.decimals;
    }
}

TEST(Fmt, CompactAbbreviatesOnlyLargeCounts) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.compact(0), QStringLiteral("0"));
    EXPECT_EQ(en.compact(999), QStringLiteral("999"));
    EXPECT_LT(en.compact(1'500'000).size(), 7);
    EXPECT_NE(en.compact(1'500'000), en.compact(1'500'000'000));
    EXPECT_TRUE(en.compact(-2'000'000).startsWith(en.minusSign()));
}

TEST(Fmt, ParseInGermanReadsTheLocaleSeparators) {
    const Fmt& de = Fmt::forLocale(AppLocale::de);
    ASSERT_EQ(de.decimalSeparator(), u",");
    ASSERT_EQ(de.groupSeparator(), u".");
    struct Row {
        QString text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {QStringLiteral("1.234,5"), 1234.5},
        {QStringLiteral("1.5"), 1.5},  // without a comma the point is the decimal point
        {QStringLiteral("1\u00A0234,5"), 1234.5},
        {QStringLiteral("1\u202F234\u00A0567,25"), 1234567.25},
        {QStringLiteral("  -3,25 "), -3.25},
        {QStringLiteral("\u200E-3,25"), -3.25},
        {QStringLiteral("+2"), 2.0},
        {QStringLiteral(",5"), 0.5},
        {QStringLiteral("1e3"), 1000.0},
        {QStringLiteral("1e-999"), 0.0},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("12abc"), std::nullopt},
        {QStringLiteral("NaN"), std::nullopt},
        {QStringLiteral("Infinity"), std::nullopt},
        {QStringLiteral("-Infinity"), std::nullopt},
        {QStringLiteral("0x1A"), std::nullopt},
        {QStringLiteral("1e999"), std::nullopt},
        {QStringLiteral("1,2,3"), std::nullopt},
        {QStringLiteral("--5"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("١٢"), std::nullopt},  // only the digits 0-9 are read
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(de.parse(row.text), row.value);
    }
}

TEST(Fmt, ParseInEnglishDropsGroups) {
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_EQ(en.parse(u"1,234.5"), 1234.5);
    EXPECT_EQ(en.parse(u"1,5"), 15.0);
    EXPECT_EQ(en.parse(u"-0.25"), -0.25);
    EXPECT_EQ(en.parse(u".5"), 0.5);
    EXPECT_EQ(en.parse(u"5."), 5.0);
    EXPECT_EQ(en.parse(u"1.2.3"), std::nullopt);
}

TEST(Fmt, TimesAreInTheZoneOfTheValue) {
    const QDateTime utc(QDate(2026, 12, 17), QTime(3, 4, 5), Qt::UTC);
    const QDateTime plusOne = utc.toOffsetFromUtc(3600);
    for (const AppLocale locale : {AppLocale::en, AppLocale::ar, AppLocale::hi, AppLocale::ja}) {
        const Fmt& fmt = Fmt::forLocale(locale);
        SCOPED_TRACE(languageTag(locale).toStdString());
        EXPECT_EQ(fmt.time(utc), u"03:04");
        EXPECT_EQ(fmt.timeSeconds(utc), u"03:04:05");
        EXPECT_EQ(fmt.time(plusOne), u"04:04");
    }
    const Fmt& en = Fmt::forLocale(AppLocale::en);
    EXPECT_TRUE(en.date(utc).contains(u"2026"));
    EXPECT_TRUE(en.date(utc).contains(u"17"));
    EXPECT_TRUE(en.monthYearLong(utc).contains(u"December"));
    EXPECT_EQ(en.month(utc), u"Dec");
    EXPECT_EQ(en.weekday(utc), u"Thu");
    EXPECT_EQ(en.monthInDate(utc), u"December");
    // The day before in UTC is the 17th at +1 only after midnight UTC.
    const QDateTime lateUtc(QDate(2026, 12, 16), QTime(23, 30), Qt::UTC);
    EXPECT_TRUE(en.dayMonth(lateUtc.toOffsetFromUtc(3600)).contains(u"17"));
    EXPECT_TRUE(en.dayMonth(lateUtc).contains(u"16"));
    EXPECT_EQ(en.time(QDateTime()), QString());
}

TEST(Fmt, MonthInDateIsTheInflectedOrNumberedMonth) {
    const QDateTime utc(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    // The genitive ("format") month name of ICU's Russian data, not the standalone one.
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale("ru"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    int32_t count = 0;
    const icu::UnicodeString* format =
        symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    const icu::UnicodeString* standalone =
        symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
    ASSERT_EQ(count, 12);
    const QString ru = Fmt::forLocale(AppLocale::ru).monthInDate(utc);
    EXPECT_EQ(ru, fromIcu(format[11]));
    EXPECT_NE(ru, fromIcu(standalone[11]));

    for (const AppLocale locale : {AppLocale::ja, AppLocale::zhHans, AppLocale::zhHant}) {
        const Fmt& fmt = Fmt::forLocale(locale);
        SCOPED_TRACE(languageTag(locale).toStdString());
        EXPECT_EQ(fmt.monthInDate(utc), fmt.month(utc));
        EXPECT_TRUE(fmt.monthInDate(utc).contains(u"12"));
    }
    // Day 1: the first "1" is the day, not part of the month.
    const QDateTime first(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(Fmt::forLocale(AppLocale::en).monthInDate(first), u"January");
    EXPECT_FALSE(Fmt::forLocale(AppLocale::ar).monthInDate(first).contains(u"1"));
}

TEST(Fmt, CurrentStartsEnglishAndTellsItsSwitches) {
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::en));
    int changes = 0;
    const auto handle = Fmt::currentChanges().addListener([&changes] { ++changes; });
    Fmt::setCurrent(Fmt::forLocale(AppLocale::de));
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::de));
    Fmt::setCurrent(Fmt::forLocale(AppLocale::de));
    Fmt::setCurrent(Fmt::forLocale(AppLocale::en));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(&Fmt::current(), &Fmt::forLocale(AppLocale::en));
}

}  // namespace
}  // namespace pm::app::i18n
