#include "core/json.h"

#include <cmath>
#include <limits>

#include "core/number_text.h"

namespace pm::core {
namespace {

[[noreturn]] void failTooDeep() {
    throw JsonFormatError("JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

// Refuses text nested deeper than the limit before the parser or any recursive walk sees it.
// Only brackets outside strings count; anything else malformed is left to the parser.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                failTooDeep();
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// The parser's message without the text it quotes ("...; last read: '<text>'", "number
// overflow parsing '<text>'"): what a document says is never repeated in an error, which a log
// may show, and a document cut short may end inside a secret. The parser's own words (what it
// expected) are kept where it quotes nothing.
std::string withoutQuotedText(std::string message) {
    const std::size_t lastRead = message.find("; last read:");
    if (lastRead != std::string::npos) {
        message.erase(lastRead);
        return message;
    }
    if (message.starts_with("[json.exception.parse_error")) {
        return message;
    }
    const std::size_t quote = message.find('\'');
    if (quote != std::string::npos) {
        message.erase(quote);
        while (!message.empty() && message.back() == ' ') {
            message.pop_back();
        }
    }
    return message;
}

[[noreturn]] void fail(std::string_view what, std::string_view expected, const Json& value) {
    throw JsonFormatError("JSON: expected " + std::string(expected) + " at \"" + std::string(what) +
                          "\", got " + value.type_name());
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw JsonFormatError("JSON: expected an object holding \"" + std::string(key) +
                              "\", got " + object.type_name());
    }
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json& required(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        throw JsonFormatError("JSON: missing \"" + std::string(key) + "\"");
    }
    return *value;
}

void writeValue(const Json& value, std::string& out, int depth) {
    switch (value.type()) {
        case Json::value_t::object: {
            if (depth >= kMaxJsonDepth) {
                failTooDeep();
            }
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += ':';
                writeValue(item, out, depth + 1);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (depth >= kMaxJsonDepth) {
                failTooDeep();
            }
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) {
                    out += ',';
                }
                first = false;
                writeValue(item, out, depth + 1);
            }
            out += ']';
            return;
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number)) {
                throw JsonFormatError("JSON: cannot write " + doubleToShortestString(number));
            }
            out += doubleToShortestString(number);
            return;
        }
        default:
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
    }
}

}  // namespace

Json parseJson(std::string_view text) {
    checkDepth(text);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw JsonFormatError("JSON: " + withoutQuotedText(error.what()));
    }
}

Json parseJson(const QByteArray& utf8) {
    return parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Json parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

std::string writeJson(const Json& value) {
    std::string out;
    writeValue(value, out, 0);
    return out;
}

QString writeJsonQString(const Json& value) {
    return QString::fromStdString(writeJson(value));
}

std::int64_t asInt(const Json& value, std::string_view what) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
        throw JsonFormatError("JSON: integer out of range at \"" + std::string(what) + "\"");
    }
    fail(what, "an integer", value);
}

double asDouble(const Json& value, std::string_view what) {
    if (value.is_number()) {
        return value.get<double>();
    }
    fail(what, "a number", value);
}

bool asBool(const Json& value, std::string_view what) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    fail(what, "a boolean", value);
}

std::string asString(const Json& value, std::string_view what) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    fail(what, "a string", value);
}

std::int64_t readInt(const Json& object, std::string_view key) {
    return asInt(required(object, key), key);
}
double readDouble(const Json& object, std::string_view key) {
    return asDouble(required(object, key), key);
}
bool readBool(const Json& object, std::string_view key) {
    return asBool(required(object, key), key);
}
std::string readString(const Json& object, std::string_view key) {
    return asString(required(object, key), key);
}
QString readQString(const Json& object, std::string_view key) {
    return QString::fromStdString(readString(object, key));
}

const Json& readObject(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_object()) {
        fail(key, "an object", value);
    }
    return value;
}

const Json& readArray(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_array()) {
        fail(key, "an array", value);
    }
    return value;
}

std::optional<std::int64_t> readOptionalInt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? std::optional(asInt(*value, key)) : std::nullopt;
}
std::optional<double> readOptionalDouble(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? std::optional(asDouble(*value, key)) : std::nullopt;
}
std::optional<bool> readOptionalBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? std::optional(asBool(*value, key)) : std::nullopt;
}
std::optional<std::string> readOptionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? std::optional(asString(*value, key)) : std::nullopt;
}
std::optional<QString> readOptionalQString(const Json& object, std::string_view key) {
    const auto text = readOptionalString(object, key);
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

}  // namespace pm::core
