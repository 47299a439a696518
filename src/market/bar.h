#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include <QString>

namespace pm::market {

// One price bar: open time in epoch milliseconds (UTC) and its prices and volume.
struct Bar {
    std::int64_t timeMs = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;

    // Field-wise and floating-point: a bar with a NaN field is unequal even to itself.
    friend bool operator==(const Bar&, const Bar&) = default;
};

// "Bar(<timeMs>, o=<open>, h=<high>, l=<low>, c=<close>, v=<volume>)", doubles written in
// their shortest round-trip form with ".0" for whole values.
QString toString(const Bar& bar);

// Combines hashes the way the rest of the market layer does, so value types hash alike.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
inline void hashCombineValue(std::size_t& seed, const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        // 0.0 and -0.0 compare equal, so they must hash alike.
        hashCombine(seed, std::hash<T>{}(value == 0 ? T(0) : value));
    } else {
        hashCombine(seed, std::hash<T>{}(value));
    }
}

}  // namespace pm::market

template <>
struct std::hash<pm::market::Bar> {
    std::size_t operator()(const pm::market::Bar& b) const noexcept {
        std::size_t seed = 0;
        pm::market::hashCombineValue(seed, b.timeMs);
        pm::market::hashCombineValue(seed, b.open);
        pm::market::hashCombineValue(seed, b.high);
        pm::market::hashCombineValue(seed, b.low);
        pm::market::hashCombineValue(seed, b.close);
        pm::market::hashCombineValue(seed, b.volume);
        return seed;
    }
};
