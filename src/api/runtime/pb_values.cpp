/*
 * Turns UUIDs, UTC times, texts and byte lists into their wire, text and JSON forms and back.
 * Times pass through as signed 64-bit millisecond counts: isoTimeText formats the count by hand,
 * and jsonDateTime tries the matching strict parser before it falls back to Qt. The JSON readers
 * check type and range before they narrow a value, and throw JsonFormatError on a mismatch. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "api/runtime/pb_values.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/calendar.h"
#include "core/number_text.h"

namespace pm::api {

using core::JsonFormatError;

QUuid pbUuid(const QString& text) {
    if (text.isEmpty()) {
        return QUuid();
    }
    return QUuid::fromString(text.toLower());
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces);
}

// Qt::UTC matters: without it the result would be the same instant but with its date and clock
// fields in local time.
QDateTime pbDateTime(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Depends on the instant alone, so a time held in another zone gives the same count, and
// isoTimeText prints it in UTC.
int64_t pbMillis(const QDateTime& time) {
    return time.toMSecsSinceEpoch();
}

QString isoTimeText(const QDateTime& time) {
    // Written by hand: Qt gives no text outside the years 1 to 9999, and the wire carries any
    // 64-bit millisecond count. Years outside 0..9999 take a sign and at least six digits.
    const core::UtcDateTime t = core::utcFromMilliseconds(pbMillis(time));
    // The width is a minimum: rightJustified does not cut by default, so a nine-digit year keeps
    // all its digits.
    const auto pad = [](int64_t value, int width) {
        return QString::number(value).rightJustified(width, u'0');
    };
    // The sign is joined after padding, so the zeros follow it: year 12345 gives +012345 and year
    // -1 gives -000001. parseIsoUtc relies on the sign to find a year of more than four digits.
    const QString year = t.year >= 0 && t.year <= 9999
                             ? pad(t.year, 4)
                             : (t.year < 0 ? u'-' : u'+') + pad(t.year < 0 ? -t.year : t.year, 6);
    return year + u'-' + pad(t.month, 2) + u'-' + pad(t.day, 2) + u'T' + pad(t.hour, 2) + u':' +
           pad(t.minute, 2) + u':' + pad(t.second, 2) + u'.' + pad(t.millisecond, 3) + u'Z';
}

namespace {

// The code point at `i`, advancing `i` past it.
char32_t nextCodePoint(QStringView text, qsizetype& i) {
    // The caller must ensure that i is below the size; at least one unit is consumed on every
    // call, so loops over a text end.
    const char16_t unit = text[i++].unicode();
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size()) {
        const char16_t low = text[i].unicode();
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

// Accepts lower-case hex only, so the caller lower-cases first. Forms that QUuid::fromString would
// also take, such as one in braces, are refused.
bool isUuidText(const QString& text) {
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

// Walks arrays and objects depth first and replaces each element in place; object keys, finite
// numbers and other scalars stay as they are.
Json finiteForText(Json json) {
    if (json.is_number_float() && !std::isfinite(json.get<double>())) {
        return core::doubleToShortestString(json.get<double>());
    }
    if (json.is_structured()) {
        for (auto& element : json) {
            element = finiteForText(std::move(element));
        }
    }
    return json;
}

}  // namespace

// Only the sign of the result has meaning. U+FF5E sorts before U+1F600 here, although its UTF-16
// unit is above the leading surrogate D83D.
int compareCodePoints(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextCodePoint(a, i);
        const char32_t y = nextCodePoint(b, j);
        if (x != y) {
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
    // All shared code points were equal, so the text with units left over is the longer one, and a
    // prefix sorts first.
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

// Duplicates are kept. Texts that compare equal are identical unit for unit, so the unstable sort
// cannot show.
std::vector<QString> pbSortedKeys(std::vector<QString> keys) {
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; });
    return keys;
}

QString jsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return QStringLiteral("Null");
        case Json::value_t::object:
            return QStringLiteral("Map");
        case Json::value_t::array:
            return QStringLiteral("List");
        case Json::value_t::string:
            return QStringLiteral("String");
        case Json::value_t::boolean:
            return QStringLiteral("bool");
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return QStringLiteral("int");
        case Json::value_t::number_float:
            return QStringLiteral("double");
        default:
            return QStringLiteral("Object");
    }
}

// The numbers 0 and 1 count only as integers: 1.0 is a float and ends at the last throw.
bool jsonBool(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer()) {
        if (value == 1) {
            return true;
        }
        if (value == 0) {
            return false;
        }
        throw JsonFormatError("Expected int to be 0 or 1, but got " + value.dump());
    }
    throw JsonFormatError("Expected a bool, got " + jsonTypeName(value).toStdString());
}

// Stricter than pbUuid: empty or misspelled text throws instead of giving the nil UUID. A list of
// any size but 16 falls through to the text check and is reported as "List".
QUuid jsonUuid(const Json& value) {
    if (value.is_array() && value.size() == 16) {
        QByteArray bytes;
        for (const Json& element : value) {
            // The range is tested before the narrowing below, so 256 is refused and not stored as
            // 0.
            if (!element.is_number_integer() || element < 0 || element > 255) {
                throw JsonFormatError("Expected a UUID of 16 bytes, got " + value.dump());
            }
            bytes.append(static_cast<char>(element.get<int>()));
        }
        return QUuid::fromRfc4122(bytes);
    }
    if (!value.is_string()) {
        throw JsonFormatError("Expected a UUID text, got " + jsonTypeName(value).toStdString());
    }
    const QString text = QString::fromStdString(value.get<std::string>()).toLower();
    if (!isUuidText(text)) {
        throw JsonFormatError("Invalid UUID text: " + text.toStdString());
    }
    return QUuid::fromString(text);
}

namespace {

// The form isoTimeText writes, for every year: [+-]YYYYYY or YYYY, "-MM-DDTHH:MM:SS", an
// optional fraction of one to three digits, "Z". None for any other text, or a time that lies
// beyond 64-bit milliseconds.
std::optional<int64_t> parseIsoUtc(const std::string& text) {
    // The cursor is shared by both lambdas below, which move it as they read.
    std::size_t i = 0;
    const auto digits = [&](std::size_t count) -> std::optional<int64_t> {
        if (i + count > text.size()) {
            return std::nullopt;
        }
        int64_t value = 0;
        for (std::size_t end = i + count; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // Steps past the character even when it does not match, so a failed call must end the parse.
    const auto literal = [&](char c) { return i < text.size() && text[i++] == c; };
    int64_t sign = 1;
    std::size_t yearDigits = 4;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        // The year's digits run up to the next dash: in "+012345-01" that dash is at index 7,
        // giving 6 digits. No dash gives 0, which the range test refuses.
        yearDigits = text.find('-', 1) == std::string::npos ? 0 : text.find('-', 1) - 1;
        // Twelve digits at most keep the accumulation in digits() far from 64-bit overflow.
        if (yearDigits < 6 || yearDigits > 12) {
            return std::nullopt;
        }
        i = 1;
    }
    const auto year = digits(yearDigits);
    if (!year || !literal('-')) {
        return std::nullopt;
    }
    const auto month = digits(2);
    if (!month || !literal('-')) {
        return std::nullopt;
    }
    const auto day = digits(2);
    if (!day || !literal('T')) {
        return std::nullopt;
    }
    const auto hour = digits(2);
    if (!hour || !literal(':')) {
        return std::nullopt;
    }
    const auto minute = digits(2);
    if (!minute || !literal(':')) {
        return std::nullopt;
    }
    const auto second = digits(2);
    if (!second) {
        return std::nullopt;
    }
    int64_t millisecond = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t start = i;
        // Stops after three digits; a fourth then fails the 'Z' test, which leaves such text to Qt
        // in jsonDateTime.
        while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9') {
            millisecond = millisecond * 10 + (text[i++] - '0');
        }
        if (i == start) {
            return std::nullopt;
        }
        // Scales a short fraction to milliseconds: ".5" reads 5 and becomes 500, ".05" also reads
        // 5 but becomes 50.
        for (std::size_t n = i - start; n < 3; ++n) {
            millisecond *= 10;
        }
    }
    if (!literal('Z') || i != text.size()) {
        return std::nullopt;
    }
    const int64_t y = sign * *year;
    // The month is tested first because daysInMonth is called with it; the short circuit keeps an
    // out-of-range month away from that call.
    if (*month < 1 || *month > 12 || *day < 1 ||
        *day > core::daysInMonth(y, static_cast<int>(*month)) || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    // A twelve-digit year comes to about 3e22 milliseconds, past 64 bits, so the sum is made in
    // 128 bits and range-checked before it is narrowed.
    const __int128 ms = static_cast<__int128>(core::daysFromCivil(y, static_cast<int>(*month),
                                                                  static_cast<int>(*day))) *
                            core::millisecondsPerDay +
                        *hour * core::millisecondsPerHour + *minute * core::millisecondsPerMinute +
                        *second * core::millisecondsPerSecond + millisecond;
    if (ms > std::numeric_limits<int64_t>::max() || ms < std::numeric_limits<int64_t>::min()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(ms);
}

}  // namespace

QDateTime jsonDateTime(const Json& value) {
    if (value.is_number_integer()) {
        // Refused past the signed 64-bit range like every other integer, rather than wrapped.
        return pbDateTime(core::asInt(value, "date-time"));
    }
    if (!value.is_string()) {
        throw JsonFormatError("Expected a date-time text, got " +
                              jsonTypeName(value).toStdString());
    }
    // The form this program writes first, for the years Qt cannot read; then any ISO-8601 text.
    if (const auto ms = parseIsoUtc(value.get<std::string>())) {
        return pbDateTime(*ms);
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        throw JsonFormatError("Invalid date format " + text.toStdString());
    }
    // An offset in the text is folded into UTC here; Qt takes text without a zone as local time,
    // so its result depends on the host's time zone.
    return time.toUTC();
}

Json toJsonText(const QString& text) {
    return text.toStdString();
}

Json toJsonBytes(const QByteArray& bytes) {
    Json array = Json::array();
    for (const char byte : bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed: 0xFF is stored as 255,
        // the range jsonBytes accepts.
        array.push_back(static_cast<uint8_t>(byte));
    }
    return array;
}

QString jsonText(const Json& value, std::string_view what) {
    return QString::fromStdString(core::asString(value, what));
}

// The inverse of toJsonBytes; an empty list gives empty bytes, and one bad element rejects the
// whole list.
QByteArray jsonBytes(const Json& value, std::string_view what) {
    if (!value.is_array()) {
        throw JsonFormatError("Expected " + std::string(what) + " to be a list of bytes");
    }
    QByteArray bytes;
    for (const Json& element : value) {
        const int64_t byte = core::asInt(element, what);
        if (byte < 0 || byte > 255) {
            throw JsonFormatError("Expected " + std::string(what) + " to hold bytes");
        }
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

// The replacement has to run before the writer, so that no NaN or infinity reaches it.
QString jsonTextForm(Json json) {
    return core::writeJsonQString(finiteForText(std::move(json)));
}

}  // namespace pm::api
