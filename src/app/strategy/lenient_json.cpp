#include "app/strategy/lenient_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/int_math.h"

namespace pm::app::strategy::lenient {

core::Json parseObject(const QString& text) {
    try {
        core::Json parsed = core::parseJson(text);
        if (parsed.is_object())
            return parsed;
    } catch (const core::JsonFormatError&) {
        // An object is all these texts may hold; anything else reads as an empty one.
    }
    return core::Json::object();
}

const core::Json& member(const core::Json& object, std::string_view key) {
    static const core::Json absent;
    if (!object.is_object())
        return absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

std::optional<QString> text(const core::Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const std::string& utf8 = value.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString quoted(const core::Json& value) {
    if (std::optional<QString> string = text(value))
        return *string;
    return core::writeJsonQString(value);
}

std::optional<std::int64_t> whole(const core::Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        constexpr auto kLargest =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(number, kLargest));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return core::saturatingToInt(value.get<double>());
    return std::nullopt;
}

bool isTrue(const core::Json& value) {
    return value.is_boolean() && value.get<bool>();
}

}  // namespace pm::app::strategy::lenient
