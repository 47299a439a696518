#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pm::api {

// Every generated enum specialises this with its name, value names, wire numbers and fallback.
// The wire number of a value is its position + 1 unless the enum lists its own numbers; a number
// that names no value reads as the fallback.
template <class E>
struct PbEnum;

template <class E>
constexpr std::size_t enumIndex(E value) {
    return static_cast<std::size_t>(value);
}

template <class E>
constexpr std::string_view enumName(E value) {
    return PbEnum<E>::names[enumIndex(value)];
}

template <class E>
constexpr int32_t enumToWire(E value) {
    return PbEnum<E>::wire[enumIndex(value)];
}

template <class E>
constexpr E enumFromWire(int32_t number) {
    constexpr auto& wire = PbEnum<E>::wire;
    if constexpr (PbEnum<E>::positional) {
        if (number >= 1 && static_cast<std::size_t>(number) <= wire.size()) {
            return static_cast<E>(number - 1);
        }
        return PbEnum<E>::fallback;
    }
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == number) {
            return static_cast<E>(i);
        }
    }
    return PbEnum<E>::fallback;
}

template <class E>
constexpr std::optional<E> enumFromName(std::string_view name) {
    constexpr auto& names = PbEnum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// "OrderRejection.unknownSymbol": the text form of an enum value.
template <class E>
QString enumText(E value) {
    const std::string_view type = PbEnum<E>::typeName;
    const std::string_view name = enumName(value);
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())) + u'.' +
           QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace pm::api
