#pragma once

#include "app/i18n/app_locale.h"
#include "core/observable.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class Calendar;
class CompactDecimalFormat;
class DateTimePatternGenerator;
class DecimalFormatSymbols;
class NumberFormat;
class SimpleDateFormat;
U_NAMESPACE_END

namespace pm::app::i18n {

struct ZldOptions {
    int decimals = 2;
    bool signed_ = false;
};

struct PercentOptions {
    int decimals = 2;
    bool signed_ = false;
};

// Numbers, money, percentages, counts and dates as text in one interface locale, and typed
// numbers back. One per AppLocale, built on first use and kept for the process; every ICU object
// it needs is made once, on first use, and kept. Main thread only.
//
// number, signed_ and zld are built from the fixed-point text of the value, never from ICU's
// rounding or grouping, so they always use the digits 0-9; percent, compact and date texts are
// made with the Latin numbering system so that one screen never mixes two sets of digits.
class Fmt {
  public:
    // The cached formatter of a locale.
    static const Fmt& forLocale(AppLocale locale);
    // The formatter of code without a view: English until the language service switches it.
    static const Fmt& current();
    // Only the language service calls this. Tells currentChanges() when the formatter differs.
    static void setCurrent(const Fmt& fmt);
    // Emits changed() after every switch of current().
    static core::ChangeNotifier& currentChanges();
    // The start-up step before the first locale is applied. ICU's data is built in, so there is
    // nothing to load; it completes at once.
    static QCoro::Task<void> load();

    Fmt(const Fmt&) = delete;
    Fmt& operator=(const Fmt&) = delete;
    ~Fmt();

    AppLocale locale() const { return locale_; }
    // The locale data name: "zh" for Simplified and "zh_TW" for Traditional Chinese, else the
    // language code.
    const QString& localeName() const { return localeName_; }
    bool rtl() const { return rtl_; }
    const icu::DecimalFormatSymbols& symbols() const { return *symbols_; }
    const QString& decimalSeparator() const { return decimal_; }
    const QString& groupSeparator() const { return group_; }
    const QString& plusSign() const { return plus_; }
    const QString& minusSign() const { return minus_; }
    int primaryGroupSize() const { return primary_; }
    int secondaryGroupSize() const { return secondary_; }

    // A figure with a sign is written one way in every view: the locale's plus or minus sign
    // before its digits, and in a right-to-left locale the whole figure one isolated
    // left-to-right run (U+2066 ... U+2069), so that the text around it never carries its sign
    // to the other end ("66.59-"). number, signed_, zld and percent write their signs so, and
    // withSign does it for a figure a view puts together itself.

    // Fixed decimals (0 to 20; others are clamped) with the locale's separators: "--" for NaN,
    // "∞" for infinity; a negative value that rounds to zero has no sign.
    QString number(double value, int decimals = 2) const;
    // number with the locale's plus sign before a value above zero whose text is not zero's.
    QString signed_(double value, int decimals) const;
    // Money: number (or signed_) followed by " ZLD", the whole isolated left-to-right.
    QString zld(double value, ZldOptions options = {}) const;
    // A value in percent units (12.5 is 12.5 %), ties rounded away from zero like number; a
    // negative value that rounds to zero has no sign.
    QString percent(double value, PercentOptions options = {}) const;
    // A figure's text (digits, or digits with a unit the view adds) with the locale's plus before
    // it for a sign above zero, its minus for one below, nothing for 0.
    QString withSign(int sign, const QString& magnitude) const;
    // The sign a figure shows with that many decimals: 1 or -1, and 0 for a value whose text
    // reads as zero (or NaN). A figure that shows as zero carries no sign, and takes the colour
    // of zero, never that of a gain or a loss: views tone their figures by this.
    static int shownSign(double value, int decimals);
    // A count in the locale's short compact form ("1.2K").
    QString compact(std::int64_t count) const;
    // A typed number: white space, direction marks and isolates dropped (a figure's own text
    // reads back), the locale's separators and minus read. None for text that is no finite decimal
    // number (no "NaN", "Infinity" or hexadecimal).
    std::optional<double> parse(QStringView text) const;
    // The text between U+2066 and U+2069, its own direction controls balanced, in a right-to-left
    // locale; unchanged otherwise.
    QString ltr(const QString& text) const;

    // Dates and times in the zone of the value (UTC or local time).
    QString time(const QDateTime& at) const;
    QString timeSeconds(const QDateTime& at) const;
    QString date(const QDateTime& at) const;
    QString dayMonth(const QDateTime& at) const;
    QString weekday(const QDateTime& at) const;
    // The weekday's full name ("Friday", "Freitag").
    QString weekdayLong(const QDateTime& at) const;
    QString month(const QDateTime& at) const;
    QString monthYearLong(const QDateTime& at) const;
    // The month name as it stands inside a date (genitive where the language inflects it); the
    // numbered month in Chinese and Japanese.
    QString monthInDate(const QDateTime& at) const;

  private:
    enum class DatePattern {
        time,
        timeSeconds,
        date,
        dayMonth,
        weekday,
        month,
        monthYearLong,
        dayLongMonth,
        weekdayLong,
    };
    static constexpr std::size_t kDatePatterns = 9;
    struct DateFormat;

    explicit Fmt(AppLocale locale);

    // The sign and digits of number and signed_, never isolated: what zld isolates with its
    // currency.
    QString numberText(double value, int decimals) const;
    QString signedText(double value, int decimals) const;
    static QString isolated(QString text);
    QString formatDate(DatePattern pattern, const QDateTime& at) const;
    const icu::NumberFormat& percentFormat(int decimals) const;

    AppLocale locale_;
    QString localeName_;
    std::string icuName_;  // with "@numbers=latn"
    bool rtl_ = false;
    int primary_ = 3;
    int secondary_ = 3;
    std::unique_ptr<icu::DecimalFormatSymbols> symbols_;
    QString decimal_;
    QString group_;
    QString plus_;
    QString minus_;

    mutable std::map<int, std::unique_ptr<icu::NumberFormat>> percentFormats_;
    mutable std::unique_ptr<icu::CompactDecimalFormat> compactFormat_;
    mutable std::unique_ptr<icu::DateTimePatternGenerator> patternGenerator_;
    mutable std::array<std::unique_ptr<DateFormat>, kDatePatterns> dateFormats_;
};

}  // namespace pm::app::i18n
