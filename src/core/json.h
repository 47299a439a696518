#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace pm::core {

// JSON documents keep their key order and tell integers from doubles (5 is not 5.0), which
// QJsonObject does not.
using Json = nlohmann::ordered_json;

// A document that is not valid JSON, or a value of the wrong type where a reader expected
// another. The message names the key and what was expected.
class JsonFormatError : public FormatError {
  public:
    using FormatError::FormatError;
};

// The deepest nesting of arrays and objects that is read or written: far more than any stored
// form needs, and little enough that no walk over a document can exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// Parses UTF-8 JSON text; throws JsonFormatError on malformed input and on text nested deeper
// than kMaxJsonDepth.
Json parseJson(std::string_view text);
Json parseJson(const QString& text);
Json parseJson(const QByteArray& utf8);
inline Json parseJson(const char* text) {
    return parseJson(std::string_view(text));
}

// Writes compact JSON: doubles in doubleToShortestString form ("100.0",
// "1e-7"), non-ASCII text unescaped, invalid UTF-8 replaced by U+FFFD. Throws JsonFormatError for
// NaN and infinity, which JSON cannot hold, and for a value nested deeper than kMaxJsonDepth.
std::string writeJson(const Json& value);
QString writeJsonQString(const Json& value);

// Strict readers of one member of an object. Each throws JsonFormatError when `object` is not an
// object, when the key is missing or null (the `Optional` forms give std::nullopt for those), or
// when the value has another type. readInt rejects 5.0; readDouble accepts 5 and gives 5.0.
std::int64_t readInt(const Json& object, std::string_view key);
double readDouble(const Json& object, std::string_view key);
bool readBool(const Json& object, std::string_view key);
std::string readString(const Json& object, std::string_view key);
QString readQString(const Json& object, std::string_view key);
const Json& readObject(const Json& object, std::string_view key);
const Json& readArray(const Json& object, std::string_view key);

std::optional<std::int64_t> readOptionalInt(const Json& object, std::string_view key);
std::optional<double> readOptionalDouble(const Json& object, std::string_view key);
std::optional<bool> readOptionalBool(const Json& object, std::string_view key);
std::optional<std::string> readOptionalString(const Json& object, std::string_view key);
std::optional<QString> readOptionalQString(const Json& object, std::string_view key);

// The same checks for a value itself (an array element); `what` names it in the error.
std::int64_t asInt(const Json& value, std::string_view what);
double asDouble(const Json& value, std::string_view what);
bool asBool(const Json& value, std::string_view what);
std::string asString(const Json& value, std::string_view what);

}  // namespace pm::core
