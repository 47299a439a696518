#include "chart/style_json.h"

#include <cmath>
#include <string>

namespace pm::chart::style_json {

namespace {

[[noreturn]] void wrongType(std::string_view key, const char* expected) {
    throw core::JsonFormatError("chart style: \"" + std::string(key) + "\" must be " + expected);
}

std::int64_t clampInt(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json& objectOr(const Json* value) {
    static const Json empty = Json::object();
    return value != nullptr && value->is_object() ? *value : empty;
}

std::int64_t saturate(const Json& number, std::int64_t low, std::int64_t high) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(high)
                   ? high
                   : clampInt(static_cast<std::int64_t>(value), low, high);
    }
    if (number.is_number_integer()) {
        return clampInt(number.get<std::int64_t>(), low, high);
    }
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value) || value <= static_cast<double>(low)) {
        return low;
    }
    if (value >= static_cast<double>(high)) {
        return high;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::uint32_t> strictColor(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        wrongType(key, "a number");
    }
    return static_cast<std::uint32_t>(saturate(*value, 0, kColorMax));
}

int strictInt(const Json& object, std::string_view key, int fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_number()) {
        wrongType(key, "a number");
    }
    return static_cast<int>(saturate(*value, kIntMin, kIntMax));
}

double strictDouble(const Json& object, std::string_view key, double fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_number()) {
        wrongType(key, "a number");
    }
    return value->get<double>();
}

bool strictBool(const Json& object, std::string_view key, bool fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongType(key, "a boolean");
    }
    return value->get<bool>();
}

int lenientInt(const Json& object, std::string_view key, int fallback) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_number()
               ? static_cast<int>(saturate(*value, kIntMin, kIntMax))
               : fallback;
}

std::uint32_t lenientColor(const Json& object, std::string_view key, std::uint32_t fallback) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_number()
               ? static_cast<std::uint32_t>(saturate(*value, 0, kColorMax))
               : fallback;
}

double lenientDouble(const Json& object, std::string_view key, double fallback) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

bool lenientBool(const Json& object, std::string_view key, bool fallback) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

}  // namespace pm::chart::style_json
