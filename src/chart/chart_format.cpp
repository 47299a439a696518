/*
 * Turns doubles into the number texts the chart shows. The fixed writer or an integer conversion
 * first gives plain ASCII digits, which are trimmed or grouped, and localize then swaps in the
 * format's own symbols, so rounding is settled before any language-specific symbol appears.
 * Whether a small value gets a sign depends on the rounded text, not on the double, so digits that
 * read as zero do not carry a minus. The methods here keep no state between calls; the one shared
 * object is the default format.
 */
#include "chart/chart_format.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/number_text.h"

namespace pm::chart {

namespace {

constexpr int kMaxDecimals = 20;

// Forces the wanted decimals into 0..20, so -1 writes none and 25 writes 20.
int clampDecimals(int decimals) {
    return std::clamp(decimals, 0, kMaxDecimals);
}

// Works on the written digits: "-0.00" passes and "-0.01" does not. Letters fail the test, so an
// infinity or an exponent form does not count as zero.
bool isZeroText(const std::string& digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return c == '0' || c == '.' || c == '-'; });
}

// Inserts "," before the last three integer digits of an unsigned fixed text and before every
// `secondary` digits to their left (3 in most languages, 2 in Hindi: 12,34,567).
void appendGrouped(std::string& out, const char* digits, std::size_t length,
                   std::size_t secondary) {
    std::size_t integerDigits = 0;
    while (integerDigits < length && digits[integerDigits] != '.') {
        ++integerDigits;
    }
    for (std::size_t i = 0; i < integerDigits; ++i) {
        // `right` is the number of integer digits from this one to the point. For 1234567 with
        // `secondary` 2, commas go in at right 5 and right 3, giving 12,34,567; right 7 would
        // match too, but i > 0 prevents a leading comma.
        const std::size_t right = integerDigits - i;
        if (i > 0 && (right == 3 || (right > 3 && (right - 3) % secondary == 0))) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    out.append(digits + integerDigits, length - integerDigits);
}

std::string groupedText(int decimals, double x, int secondary = 3) {
    if (std::isnan(x)) {
        return "--";
    }
    if (std::isinf(x)) {
        return x > 0 ? "inf" : "-inf";
    }
    const std::string fixed = core::doubleToFixedString(x, clampDecimals(decimals));
    if (fixed.find_first_of("eE") != std::string::npos) {
        return fixed;  // beyond 1e21 the fixed writer gives an exponent form
    }
    // The sign is cut off before grouping because appendGrouped counts characters: "-123" would
    // otherwise come out as "-,123".
    const bool negative = fixed.front() == '-';
    const char* digits = fixed.data() + (negative ? 1 : 0);
    const std::size_t length = fixed.size() - (negative ? 1 : 0);
    std::string out;
    out.reserve(fixed.size() + fixed.size() / 3 + 1);
    // The minus returns only if a nonzero digit is left, so -0.001 with 2 decimals reads "0.00".
    if (negative && !isZeroText(fixed)) {
        out.push_back('-');
    }
    // A group size below 1 is raised to 1, since appendGrouped takes a remainder by it.
    appendGrouped(out, digits, length, static_cast<std::size_t>(std::max(secondary, 1)));
    return out;
}

QString asciiText(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Rounds through decimal text: two decimals in scientific form are three significant digits, so
// 1234.5 becomes "1.23e+03" and is read back as 1230. Zero and non-finite values come back as they
// are.
double roundToSignificant3(double v) {
    if (v == 0 || !std::isfinite(v)) {
        return v;
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 2);
    double rounded = v;
    std::from_chars(buffer, result.ptr, rounded);
    return rounded;
}

QString infinityText(const ChartFormat& format, double x) {
    return x > 0 ? QStringLiteral("inf") : format.minus + QStringLiteral("inf");
}

}  // namespace

// Built on the first call and then shared by all callers; the initialization of a local static is
// thread-safe.
const ChartFormatPtr& ChartFormat::defaults() {
    static const ChartFormatPtr format = std::make_shared<const ChartFormat>();
    return format;
}

bool ChartFormat::isAscii() const {
    return group == QLatin1String(",") && decimal == QLatin1String(".") &&
           minus == QLatin1String("-") && plus == QLatin1String("+");
}

QString ChartFormat::localize(const QString& ascii) const {
    if (isAscii()) {
        return ascii;
    }
    QString out;
    out.reserve(ascii.size());
    for (const QChar c : ascii) {
        switch (c.unicode()) {
            case '+':
                out += plus;
                break;
            case ',':
                out += group;
                break;
            case '-':
                out += minus;
                break;
            case '.':
                out += decimal;
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString ChartFormat::fixed(int decimals, double x) const {
    std::string text = core::doubleToFixedString(x, clampDecimals(decimals));
    if (text.size() > 1 && text.front() == '-' && isZeroText(text)) {
        text.erase(0, 1);  // a value that shows as zero has no sign
    }
    return localize(asciiText(text));
}

QString ChartFormat::number(int decimals, double x) const {
    return localize(asciiText(groupedText(decimals, x, secondaryGroupSize)));
}

QString ChartFormat::change(int decimals, double x) const {
    // A rise too small to show still reads as one ("+0.00"); a fall that rounds to zero reads as
    // the plain zero `number` writes.
    const QString text = number(decimals, x);
    return x > 0 ? plus + text : text;
}

QString ChartFormat::signedPercent(double x) const {
    if (std::isnan(x)) {
        return QStringLiteral("--");
    }
    // The magnitude is written without its sign so that the sign can stand before the percent
    // prefix. A value such as -0.001 rounds to "0.00" and gets no sign at all.
    const std::string text = core::doubleToFixedString(std::fabs(x), 2);
    const bool zero = isZeroText(text);
    const QString sign = zero ? QString() : (x >= 0 ? plus : minus);
    return sign + percentPrefix + localize(asciiText(text)) + percentSuffix;
}

QString ChartFormat::compact(double x) const {
    if (std::isnan(x)) {
        return QStringLiteral("--");
    }
    if (std::isinf(x)) {
        return infinityText(*this, x);
    }
    const double a = std::fabs(x);
    // The rounded whole number decides whether a suffix is needed: 999.4 shows as 999, while 999.6
    // counts as 1000 and becomes 1.00K.
    const double whole = std::round(a);
    const QString sign = x < 0 && whole > 0 ? minus : QString();  // -0.4 shows as 0
    if (whole < 1000 || compactSuffixes.isEmpty()) {
        return sign + asciiText(core::doubleToFixedString(whole, 0));
    }
    double v = a / 1000;
    qsizetype index = 0;
    const qsizetype last = compactSuffixes.size() - 1;
    // Tests the value as it will be shown, so 999600 moves on to 1.00M instead of reading 1000K.
    // At the last suffix the loop stops and the number just grows.
    while (roundToSignificant3(v) >= 1000 && index < last) {
        v /= 1000;
        ++index;
    }
    const double c = roundToSignificant3(v);
    // Fills up to three significant digits: 1.23, 12.3, 123.
    const int decimals = c >= 100 ? 0 : (c >= 10 ? 1 : 2);
    return sign + localize(asciiText(core::doubleToFixedString(c, decimals))) +
           compactSuffixes[index];
}

QString ChartFormat::quantity(double x) const {
    if (std::isinf(x)) {
        return infinityText(*this, x);
    }
    std::string text;
    // NaN is unequal to itself and so takes the other branch. The size limit also keeps the cast
    // to long long in range.
    if (x == std::round(x)) {
        constexpr double kExactInt = 9.0e15;  // every integer up to here has an exact double
        text = std::fabs(x) < kExactInt ? std::to_string(static_cast<long long>(x))
                                        : core::doubleToFixedString(x, 0);
    } else {
        text = core::doubleToFixedString(x, 8);
        // Zeros are cut only behind a decimal point, or 100 would turn into 1. The point stops the
        // loop and is then dropped itself: "0.25000000" gives 0.25 and "3.00000000" gives 3.
        if (text.find('.') != std::string::npos && text.find_first_of("eEN") == std::string::npos) {
            while (text.back() == '0') {
                text.pop_back();
            }
            if (text.back() == '.') {
                text.pop_back();
            }
        }
        if (text == "-0") {
            text = "0";  // a tiny negative size has no sign to show
        }
    }
    return localize(asciiText(text));
}

QString ChartFormat::signedMoney(double x, const QString& symbol) const {
    if (std::isnan(x)) {
        return QStringLiteral("--");
    }
    // Checks the same two decimals that number() writes below, so sign and digits agree: -0.004
    // shows as a plain $0.00.
    const bool zero = isZeroText(core::doubleToFixedString(std::fabs(x), 2));
    const QString sign = zero ? QString() : (x >= 0 ? plus : minus);
    return sign + symbol + number(2, std::fabs(x));
}

bool operator==(const ChartFormat& a, const ChartFormat& b) {
    return a.group == b.group && a.decimal == b.decimal && a.minus == b.minus && a.plus == b.plus &&
           a.percentPrefix == b.percentPrefix && a.percentSuffix == b.percentSuffix &&
           a.compactSuffixes == b.compactSuffixes && a.secondaryGroupSize == b.secondaryGroupSize;
}

// Covers the fields operator== compares, so equal formats hash alike; a field added to one must be
// added to the other. The suffixes are mixed in one after another, so their order counts.
std::size_t ChartFormat::hash() const {
    std::size_t seed = qHashMulti(0, group, decimal, minus, plus, percentPrefix, percentSuffix,
                                  secondaryGroupSize);
    for (const auto& suffix : compactSuffixes) {
        seed = qHashMulti(seed, suffix);
    }
    return seed;
}

// Groups by three whatever the trader's format is, because secondaryGroupSize is not passed on.
QString groupedAscii(int decimals, double x) {
    return asciiText(groupedText(decimals, x));
}

}  // namespace pm::chart
