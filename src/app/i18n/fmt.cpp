/*
 * Builds the texts of numbers, money, percentages, counts and dates for one locale, and reads
 * typed numbers back. The constructor settles the separators, signs, group sizes and text
 * direction once; plain figures are then assembled by hand from fixed-point digits, while
 * percentages, compact counts and dates go through ICU formatters that are created on first use
 * and kept in mutable members. Signed figures get one isolate in a right-to-left locale, added in
 * the outer methods so that money can wrap amount and currency together. The instances live in a
 * static cache, and a static pointer into it marks the current one; switching it tells the
 * listeners. Neither the cache nor the lazy members are locked, so the code relies on being called
 * from one thread.
 */
#include "app/i18n/fmt.h"

#include "app/i18n/direction_controls.h"
#include "core/number_text.h"

#include <unicode/calendar.h>
#include <unicode/compactdecimalformat.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace pm::app::i18n {

namespace {

// Copies the UTF-16 units by explicit length, because getBuffer() promises no terminating null.
// The result does not depend on the lifetime of `text`.
QString fromUnicode(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString dataName(AppLocale locale) {
    switch (locale) {
        case AppLocale::zhHans:
            return QStringLiteral("zh");
        case AppLocale::zhHant:
            return QStringLiteral("zh_TW");
        default:
            return languageCode(locale);
    }
}

QString symbol(const icu::DecimalFormatSymbols& symbols,
               icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
    return fromUnicode(symbols.getConstSymbol(which));
}

// Digits per group, counted from the decimal separator: `primary` is the group next to it,
// `secondary` each further one. With 3 and 2, 1234567 is written 12,34,567.
struct GroupSizes {
    int primary = 3;
    int secondary = 3;
};

// From the positive part's integer part of a decimal pattern: "#,##0.###" is 3 and 3,
// "#,##,##0.###" 3 and 2.
GroupSizes groupSizesOf(const QString& pattern) {
    const QString integerPart = pattern.section(u';', 0, 0).section(u'.', 0, 0);
    const QStringList pieces = integerPart.split(u',');
    GroupSizes sizes;
    // A pattern without a comma has one piece and keeps the default of 3. With two pieces only the
    // primary size is known, and the secondary one below repeats it.
    if (pieces.size() >= 2)
        sizes.primary = static_cast<int>(pieces.last().size());
    sizes.secondary =
        pieces.size() >= 3 ? static_cast<int>(pieces[pieces.size() - 2].size()) : sizes.primary;
    return sizes;
}

QString decimalPattern(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    // createInstance returns the base class, and only DecimalFormat has a pattern to give. A
    // failed creation leaves a null pointer, which the cast passes on as null, so one test covers
    // both cases and the usual grouping by three is used.
    const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get());
    if (U_FAILURE(status) || decimal == nullptr)
        return QStringLiteral("#,##0.###");
    icu::UnicodeString pattern;
    decimal->toPattern(pattern);
    return fromUnicode(pattern);
}

// The exact fixed-point text of a magnitude of 1e21 or more, where doubleToFixedString switches
// to an exponent: such a double is an integer, so nothing is rounded.
std::string largeFixed(double magnitude, int decimals) {
    // The largest double has 309 integer digits; with a point and the 20 decimals numberText
    // allows at most, that is 330 characters, so the buffer always suffices and the error code
    // need not be read.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Works on the rounded text, not on the value: 0.004 with two decimals gives "0.00" and counts as
// zero, 0.006 gives "0.01" and does not.
bool readsAsZero(std::string_view fixed) {
    return std::all_of(fixed.begin(), fixed.end(), [](char c) { return c == '0' || c == '.'; });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "-"? digits with at most one "." and at least one digit, then an optional exponent.
bool isPlainDecimal(std::string_view text) {
    // Accepts "12", ".5", "5." and "-1.5e-3"; refuses "-", "1e" and "1.2.3", where the second
    // point ends the loop and is no exponent mark. A plus is not accepted anywhere.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    ++i;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t exponentStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i > exponentStart && i == text.size();
}

// Whether a plain decimal that the reader found out of range lies below the smallest double
// (it then reads as zero) rather than above the largest.
bool underflows(std::string_view text) {
    // Without an exponent find_first_of gives npos, and substr(0, npos) is then the whole text.
    // The text must already have passed isPlainDecimal, since the loop below takes each character
    // of the exponent for a digit.
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        const std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        const std::string_view magnitude = negative ? digits.substr(1) : digits;
        // The cap keeps an exponent of any length from overflowing: `value` never exceeds 1e9, so
        // the next product stays far inside a long long.
        long long value = 0;
        for (const char c : magnitude)
            value = std::min<long long>(value * 10 + (c - '0'), 1'000'000'000LL);
        exponent = negative ? -value : value;
    }
    // The decimal exponent of the first significant digit.
    const std::size_t point = mantissa.find('.');
    const std::size_t integerEnd = point == std::string_view::npos ? mantissa.size() : point;
    // Leading zeros are skipped, so the size is judged by the first digit that counts. A mantissa
    // of zeros alone is zero whatever its exponent.
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return true;
    // "123" gives 3 and "0.001" gives -2, the power of ten when the number is written as 0.1…
    // times it. Only the sign of the sum matters, because the caller has already found the number
    // out of range: "1e-400" gives 1 - 400, below zero, and "1e400" gives 401.
    const long long position = first < integerEnd ? static_cast<long long>(integerEnd - first)
                                                  : -static_cast<long long>(first - integerEnd) + 1;
    return position + exponent < 0;
}

// tell() lets setCurrent send the notification, while currentChanges() hands out the same object
// as its base class, which does not show tell().
class CurrentNotifier final : public core::ChangeNotifier {
  public:
    void tell() { notifyListeners(); }
};

CurrentNotifier& currentNotifier() {
    static CurrentNotifier notifier;
    return notifier;
}

// Returns a reference to the pointer itself, so that setCurrent can replace it. The English
// formatter is built when this is first called, not at program start.
const Fmt*& currentFmt() {
    static const Fmt* fmt = &Fmt::forLocale(AppLocale::en);
    return fmt;
}

}  // namespace

// The two belong together: the calendar is a copy of the format's own, so that formatDate can set
// a time on it while the format stays as it was made.
struct Fmt::DateFormat {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::Calendar> calendar;  // UTC; given each value's wall-clock time
};

const Fmt& Fmt::forLocale(AppLocale locale) {
    static std::array<std::unique_ptr<Fmt>, kAppLocaleCount> cache;
    // Entries are filled once and never replaced, so a returned reference stays valid and two
    // references to one locale have the same address. setCurrent compares addresses on that
    // ground. The enum's value is the index and must stay below kAppLocaleCount.
    std::unique_ptr<Fmt>& entry = cache[static_cast<std::size_t>(locale)];
    if (!entry)
        entry.reset(new Fmt(locale));
    return *entry;
}

const Fmt& Fmt::current() {
    return *currentFmt();
}

void Fmt::setCurrent(const Fmt& fmt) {
    if (currentFmt() == &fmt)
        return;
    // The pointer changes before the listeners are told, so a listener that calls current()
    // already gets the new formatter.
    currentFmt() = &fmt;
    currentNotifier().tell();
}

core::ChangeNotifier& Fmt::currentChanges() {
    return currentNotifier();
}

QCoro::Task<void> Fmt::load() {
    co_return;
}

// icuName_ is built from localeName_, which works because the header declares localeName_ first:
// members are initialised in the order of their declaration, not of this list.
Fmt::Fmt(AppLocale locale)
    : locale_(locale),
      localeName_(dataName(locale)),
      icuName_(localeName_.toStdString() + "@numbers=latn") {
    const icu::Locale icuLocale(icuName_.c_str());
    rtl_ = icu::Locale(localeName_.toStdString().c_str()).isRightToLeft();

    UErrorCode status = U_ZERO_ERROR;
    symbols_ = std::make_unique<icu::DecimalFormatSymbols>(icuLocale, status);
    if (U_FAILURE(status)) {
        // ICU functions do nothing when handed a status that already holds a failure, so it is
        // reset before the English fallback.
        status = U_ZERO_ERROR;
        symbols_ = std::make_unique<icu::DecimalFormatSymbols>(icu::Locale("en"), status);
    }
    decimal_ = symbol(*symbols_, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    group_ = symbol(*symbols_, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    plus_ = symbol(*symbols_, icu::DecimalFormatSymbols::kPlusSignSymbol);
    minus_ = symbol(*symbols_, icu::DecimalFormatSymbols::kMinusSignSymbol);

    const GroupSizes sizes = groupSizesOf(decimalPattern(icuLocale));
    // The sizes are used as a subtrahend and a divisor in numberText; at least 1 keeps its modulo
    // and division from dividing by zero.
    primary_ = std::max(sizes.primary, 1);
    secondary_ = std::max(sizes.secondary, 1);
}

// Defined here and not in the header, where DateFormat and the ICU classes are only declared: the
// unique_ptr members need the complete types to delete them.
Fmt::~Fmt() = default;

QString Fmt::number(double value, int decimals) const {
    // The sign of the value alone is not enough: -0.001 with two decimals reads "0.00", has no
    // minus and so gets no isolate. Hence the second test, on the text itself.
    const bool minus = value < 0;
    QString text = numberText(value, decimals);
    return minus && rtl_ && text.startsWith(minus_) ? isolated(std::move(text)) : text;
}

QString Fmt::numberText(double value, int decimals) const {
    if (std::isnan(value))
        return QStringLiteral("--");
    if (std::isinf(value))
        return value < 0 ? minus_ + u'∞' : QStringLiteral("∞");
    decimals = std::clamp(decimals, 0, 20);
    // The digits are made from the magnitude and the sign is added afterwards, in the locale's own
    // form and only if a digit other than zero is left after rounding.
    const double magnitude = std::fabs(value);
    const std::string fixed = magnitude < 1e21 ? core::doubleToFixedString(magnitude, decimals)
                                               : largeFixed(magnitude, decimals);
    const std::size_t point = fixed.find('.');
    const std::size_t integerDigits = point == std::string::npos ? fixed.size() : point;

    // Written into a buffer sized up front: tables format many figures per frame.
    const bool minus = value < 0 && !readsAsZero(fixed);
    const std::size_t primary = static_cast<std::size_t>(primary_);
    const std::size_t secondary = static_cast<std::size_t>(secondary_);
    // One separator for each started group beyond the primary one. Seven digits with sizes 3 and 2
    // give (7 - 3 - 1) / 2 + 1 = 2; exactly three digits give none.
    const std::size_t groups =
        integerDigits > primary ? (integerDigits - primary - 1) / secondary + 1 : 0;
    const std::size_t fraction = point == std::string::npos ? 0 : fixed.size() - point - 1;
    const qsizetype length = static_cast<qsizetype>(
        (minus ? minus_.size() : 0) + integerDigits + groups * group_.size() +
        (point == std::string::npos ? 0 : decimal_.size() + fraction));
    // The buffer starts uninitialised, so `length` must equal exactly what the code below writes.
    // A change to what is written, or to the test for a separator, needs the same change in the
    // sum above.
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](const QString& piece) {
        out = std::copy(piece.cbegin(), piece.cend(), out);
    };
    if (minus)
        put(minus_);
    for (std::size_t i = 0; i < integerDigits; ++i) {
        const std::size_t remaining = integerDigits - i;
        // `remaining` counts the digits still to write, this one included. For 1234567 with sizes
        // 3 and 2, separators fall at 5 and 3 remaining: 12,34,567. The test of i keeps one from
        // standing before the first digit, where 7 remaining would also match.
        if (i > 0 && remaining >= primary && (remaining - primary) % secondary == 0)
            put(group_);
        *out++ = QLatin1Char(fixed[i]);
    }
    if (point != std::string::npos) {
        put(decimal_);
        for (std::size_t i = point + 1; i < fixed.size(); ++i)
            *out++ = QLatin1Char(fixed[i]);
    }
    return text;
}

int Fmt::shownSign(double value, int decimals) {
    return core::shownSign(value, decimals);
}

QString Fmt::signedText(double value, int decimals) const {
    QString text = numberText(value, decimals);
    // Only the plus is added here, as numberText has already written a minus. The rounded sign
    // decides, so 0.001 with two decimals stays "0.00" without a plus.
    if (shownSign(value, decimals) > 0)
        text.prepend(plus_);
    return text;
}

QString Fmt::signed_(double value, int decimals) const {
    const int sign = shownSign(value, decimals);
    QString text = signedText(value, decimals);
    return sign != 0 && rtl_ ? isolated(std::move(text)) : text;
}

QString Fmt::withSign(int sign, const QString& magnitude) const {
    if (sign == 0)
        return magnitude;
    QString text = (sign > 0 ? plus_ : minus_) + magnitude;
    return rtl_ ? isolated(std::move(text)) : text;
}

QString Fmt::isolated(QString text) {
    // The figure's own texts hold no direction control that reaches past them: the isolate is
    // put around them as they are.
    text.prepend(QChar(kLeftToRightIsolate));
    text.append(QChar(kPopIsolate));
    return text;
}

// Takes the texts that are not yet isolated, so that amount and currency share a single isolate in
// a right-to-left locale instead of nesting one inside another.
QString Fmt::zld(double value, ZldOptions options) const {
    const QString amount =
        options.signed_ ? signedText(value, options.decimals) : numberText(value, options.decimals);
    return ltr(amount + QStringLiteral(" ZLD"));
}

const icu::NumberFormat& Fmt::percentFormat(int decimals) const {
    // One formatter per number of decimals, because the number of digits is set on the formatter
    // itself. percent clamps before it calls, so the map holds 21 entries at most.
    std::unique_ptr<icu::NumberFormat>& format = percentFormats_[decimals];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(
            icu::NumberFormat::createPercentInstance(icu::Locale(icuName_.c_str()), status));
        if (U_FAILURE(status) || !format) {
            status = U_ZERO_ERROR;
            format.reset(icu::NumberFormat::createPercentInstance(icu::Locale("en"), status));
        }
        format->setMinimumFractionDigits(decimals);
        format->setMaximumFractionDigits(decimals);
        // ICU rounds half to even by default; the program's figures round half away from zero.
        format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    }
    return *format;
}

QString Fmt::percent(double value, PercentOptions options) const {
    const int decimals = std::clamp(options.decimals, 0, 20);
    // Taken from the value in percent units with the clamped decimals, the same precision the text
    // is given. -0.001 with two decimals has sign 0 and reads as plain zero percent.
    const int sign = shownSign(value, decimals);
    icu::UnicodeString out;
    // Of the magnitude: the sign is the locale's, written as every figure's is (ICU would also
    // keep the minus of a negative value that rounds to zero, "-0.00%").
    percentFormat(decimals).format(std::isnan(value) ? value : std::fabs(value) / 100.0, out);
    // A minus is always passed on, a plus only when the options ask for it; with 0 withSign
    // returns the magnitude unchanged and without an isolate.
    return withSign(sign < 0 || (options.signed_ && sign > 0) ? sign : 0, fromUnicode(out));
}

QString Fmt::compact(std::int64_t count) const {
    if (!compactFormat_) {
        UErrorCode status = U_ZERO_ERROR;
        compactFormat_.reset(icu::CompactDecimalFormat::createInstance(
            icu::Locale(icuName_.c_str()), UNUM_SHORT, status));
        if (U_FAILURE(status) || !compactFormat_) {
            status = U_ZERO_ERROR;
            compactFormat_.reset(
                icu::CompactDecimalFormat::createInstance(icu::Locale("en"), UNUM_SHORT, status));
        }
    }
    icu::UnicodeString out;
    // Called through the base class for its overload that takes a 64-bit count and a string; the
    // object's own compact formatting still applies.
    static_cast<const icu::NumberFormat&>(*compactFormat_).format(static_cast<int64_t>(count), out);
    return fromUnicode(out);
}

std::optional<double> Fmt::parse(QStringView typed) const {
    QString text;
    text.reserve(typed.size());
    // Spaces inside the number go too, which also removes the group separator of locales that
    // group with a space. The isolates and marks listed are those a copied figure may carry.
    for (const QChar c : typed.trimmed()) {
        if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x200E) ||
            c == QChar(0x200F) || c == QChar(0xFEFF) || (c >= QChar(0x2066) && c <= QChar(0x2069)))
            continue;
        text += c;
    }
    if (text.isEmpty())
        return std::nullopt;
    if (decimal_ != u"." && text.contains(decimal_)) {
        // The group separator must go before the decimal one becomes a point. German "1.234,5"
        // turns into "1234,5" and then "1234.5"; in the other order the new point would be removed
        // as a group separator.
        text.remove(group_);
        text.replace(decimal_, QStringLiteral("."));
    } else if (group_ != u".") {
        text.remove(group_);
    }
    const QString minus = minus_.trimmed();
    if (!minus.isEmpty())
        text.replace(minus, QStringLiteral("-"));
    text.remove(u'+');

    const QByteArray latin = text.toLatin1();
    const std::string_view plain(latin.constData(), static_cast<std::size_t>(latin.size()));
    // This check comes before std::from_chars because that function would itself accept "inf" and
    // "nan".
    if (latin.size() != text.size() || !isPlainDecimal(plain))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // std::from_chars reports too large and too small with the same error and leaves `value`
    // untouched, so underflows tells them apart: "1e-400" reads as zero, keeping its minus as
    // -0.0, and "1e400" gives none.
    if (error == std::errc::result_out_of_range) {
        if (!underflows(plain))
            return std::nullopt;
        return plain.front() == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Fmt::ltr(const QString& text) const {
    if (!rtl_)
        return text;
    return leftToRightIsolate(text);
}

QString Fmt::formatDate(DatePattern pattern, const QDateTime& at) const {
    if (!at.isValid())
        return {};
    // Indexed by the enum, as are both tables below: a new DatePattern needs its entry at the same
    // position in each, and kDatePatterns raised.
    std::unique_ptr<DateFormat>& entry = dateFormats_[static_cast<std::size_t>(pattern)];
    if (!entry) {
        // Skeletons are localised; the fixed 24-hour times and "d MMMM" are used as written.
        static constexpr std::array<const char16_t*, kDatePatterns> patterns = {
            u"HH:mm", u"HH:mm:ss", u"yMMMd", u"MMMd", u"E", u"MMM", u"yMMMM", u"d MMMM", u"EEEE"};
        static constexpr std::array<bool, kDatePatterns> skeleton = {
            false, false, true, true, true, true, true, false, false};
        const auto index = static_cast<std::size_t>(pattern);
        const icu::Locale icuLocale(icuName_.c_str());
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString localised(patterns[index]);
        if (skeleton[index]) {
            // The generator is shared by all skeletons of this locale and made for the first one
            // that needs it.
            if (!patternGenerator_)
                patternGenerator_.reset(
                    icu::DateTimePatternGenerator::createInstance(icuLocale, status));
            if (U_SUCCESS(status) && patternGenerator_) {
                const icu::UnicodeString best =
                    patternGenerator_->getBestPattern(localised, status);
                if (U_SUCCESS(status))
                    localised = best;
            }
            // Clears a failure of the generator, so that the format is still made, from the
            // skeleton's letters as they stand.
            status = U_ZERO_ERROR;
        }
        auto made = std::make_unique<DateFormat>();
        made->format = std::make_unique<icu::SimpleDateFormat>(localised, icuLocale, status);
        // The entry stays empty on failure, so the next call tries again.
        if (U_FAILURE(status))
            return {};
        // adoptTimeZone takes ownership, while getGMT() returns an object ICU keeps, so a clone is
        // handed over. The zone is set before the calendar is copied, so the copy is in GMT too.
        made->format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        made->calendar.reset(made->format->getCalendar()->clone());
        entry = std::move(made);
    }
    // The value's wall-clock time, formatted as if it were UTC, is its time in its own zone.
    const double wallClockMs =
        static_cast<double>(at.toMSecsSinceEpoch()) + at.offsetFromUtc() * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    // For 12:00 at UTC+2 the epoch value stands for 10:00 UTC; the offset of 7200 seconds adds
    // 7,200,000 ms, and the GMT calendar then shows 12:00.
    entry->calendar->setTime(wallClockMs, status);
    icu::UnicodeString out;
    icu::FieldPosition position;
    entry->format->format(*entry->calendar, out, position);
    return fromUnicode(out);
}

QString Fmt::time(const QDateTime& at) const {
    return formatDate(DatePattern::time, at);
}

QString Fmt::timeSeconds(const QDateTime& at) const {
    return formatDate(DatePattern::timeSeconds, at);
}

QString Fmt::date(const QDateTime& at) const {
    return formatDate(DatePattern::date, at);
}

QString Fmt::dayMonth(const QDateTime& at) const {
    return formatDate(DatePattern::dayMonth, at);
}

QString Fmt::weekday(const QDateTime& at) const {
    return formatDate(DatePattern::weekday, at);
}

QString Fmt::weekdayLong(const QDateTime& at) const {
    return formatDate(DatePattern::weekdayLong, at);
}

QString Fmt::month(const QDateTime& at) const {
    return formatDate(DatePattern::month, at);
}

QString Fmt::monthYearLong(const QDateTime& at) const {
    return formatDate(DatePattern::monthYearLong, at);
}

QString Fmt::monthInDate(const QDateTime& at) const {
    if (localeName_.startsWith(u"zh") || localeName_.startsWith(u"ja"))
        return month(at);
    // Formats day and month together, because the name takes its in-date form only there, and then
    // cuts the day out: "5 March" becomes "March". The pattern starts with the day, so the first
    // match is the day, and the formatter's Latin digits match those of QString::number.
    QString text = formatDate(DatePattern::dayLongMonth, at);
    const QString day = QString::number(at.date().day());  // the day in the value's own zone
    const qsizetype index = text.indexOf(day);
    if (index >= 0)
        text.remove(index, day.size());
    return text.trimmed();
}

}  // namespace pm::app::i18n
