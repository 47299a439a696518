#pragma once

// Readers shared by the saved chart style, its profile object and the footprint object. Every
// number read from a document goes through one saturating conversion, so no out-of-range
// double is ever cast to an integer.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json.h"

namespace pm::chart::style_json {

using core::Json;

// The member `key` of `object`, or nullptr when it is missing or null (or `object` is no
// object).
const Json* member(const Json& object, std::string_view key);

// `object` itself when it is an object, else the shared empty object.
const Json& objectOr(const Json* value);

// A JSON number truncated toward zero and clamped to low..high (NaN gives low).
std::int64_t saturate(const Json& number, std::int64_t low, std::int64_t high);

inline constexpr std::int64_t kColorMax = 0xFFFFFFFFLL;
inline constexpr std::int64_t kIntMin = INT32_MIN;
inline constexpr std::int64_t kIntMax = INT32_MAX;

// Strict readers: missing or null gives the fallback; a value of another JSON type throws
// core::JsonFormatError naming the key.
std::optional<std::uint32_t> strictColor(const Json& object, std::string_view key);
int strictInt(const Json& object, std::string_view key, int fallback);
double strictDouble(const Json& object, std::string_view key, double fallback);
bool strictBool(const Json& object, std::string_view key, bool fallback);

// Lenient readers: anything but the expected JSON type gives the fallback.
int lenientInt(const Json& object, std::string_view key, int fallback);
std::uint32_t lenientColor(const Json& object, std::string_view key, std::uint32_t fallback);
double lenientDouble(const Json& object, std::string_view key, double fallback);
bool lenientBool(const Json& object, std::string_view key, bool fallback);

// The first of `values` (in value order) whose name equals the string exactly; a missing value,
// another JSON type or an unknown name gives the fallback. Never throws.
template <typename Enum, std::size_t N, typename NameOf>
Enum pick(const std::array<Enum, N>& values, NameOf nameOf, const Json* raw, Enum fallback) {
    if (raw == nullptr || !raw->is_string()) {
        return fallback;
    }
    const auto& text = raw->get_ref<const std::string&>();
    for (const Enum value : values) {
        if (nameOf(value) == text) {
            return value;
        }
    }
    return fallback;
}

// Writes a colour as the unsigned integer the document holds.
inline Json colorJson(std::uint32_t color) {
    return Json(static_cast<std::uint64_t>(color));
}

// Writes a double so that it always carries a fraction ("2.0").
inline Json doubleJson(double value) {
    return Json(value);
}

}  // namespace pm::chart::style_json
