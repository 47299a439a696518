#include "api/runtime/pb_values.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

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

QDateTime pbDateTime(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

int64_t pbMillis(const QDateTime& time) {
    return time.toMSecsSinceEpoch();
}

QString isoTimeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

namespace {

// The code point at `i`, advancing `i` past it.
char32_t nextCodePoint(QStringView text, qsizetype& i) {
    const char16_t unit = text[i++].unicode();
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size()) {
        const char16_t low = text[i].unicode();
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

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

Json finiteForText(Json json) {
    if (json.is_number_float() && !std::isfinite(json.get<double>())) {
        return core::dartDoubleToString(json.get<double>());
    }
    if (json.is_structured()) {
        for (auto& element : json) {
            element = finiteForText(std::move(element));
        }
    }
    return json;
}

}  // namespace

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
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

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

QUuid jsonUuid(const Json& value) {
    if (value.is_array() && value.size() == 16) {
        QByteArray bytes;
        for (const Json& element : value) {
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

QDateTime jsonDateTime(const Json& value) {
    if (value.is_number_integer()) {
        return pbDateTime(value.get<int64_t>());
    }
    if (!value.is_string()) {
        throw JsonFormatError("Expected a date-time text, got " +
                              jsonTypeName(value).toStdString());
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        throw JsonFormatError("Invalid date format " + text.toStdString());
    }
    return time.toUTC();
}

Json toJsonText(const QString& text) {
    return text.toStdString();
}

Json toJsonBytes(const QByteArray& bytes) {
    Json array = Json::array();
    for (const char byte : bytes) {
        array.push_back(static_cast<uint8_t>(byte));
    }
    return array;
}

QString jsonText(const Json& value, std::string_view what) {
    return QString::fromStdString(core::asString(value, what));
}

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

QString jsonTextForm(Json json) {
    return core::writeJsonQString(finiteForText(std::move(json)));
}

}  // namespace pm::api
