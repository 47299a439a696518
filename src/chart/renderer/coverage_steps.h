#pragma once

// Steps the exact-coverage sweeps share: a device coordinate's whole rows and columns, and the
// sort of a column's few items.

#include <cstddef>

namespace pm::chart::coverage {

// The whole numbers at or below and at or above a device coordinate (finite, within an image),
// as std::floor and std::ceil give them, without their rounding-mode steps.
inline int floorToInt(double v) {
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v ? 1 : 0);
}
inline int ceilToInt(double v) {
    const int i = static_cast<int>(v);
    return i + (static_cast<double>(i) < v ? 1 : 0);
}

// Sorts a few items in place by `less`, keeping the order of equal ones: the insertion sort
// std::sort itself runs on so few, without its call. Fastest on a range mostly in order.
template <typename T, typename Less>
void sortFew(T* items, std::size_t n, const Less& less) {
    for (std::size_t i = 1; i < n; ++i) {
        const T item = items[i];
        std::size_t j = i;
        for (; j > 0 && less(item, items[j - 1]); --j) {
            items[j] = items[j - 1];
        }
        items[j] = item;
    }
}

}  // namespace pm::chart::coverage
