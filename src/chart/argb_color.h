#pragma once

// A theme's colour, held as 0xAARRGGBB, as a Qt colour: one definition for the model's object
// painters and the renderer's.

#include <QColor>
#include <cstdint>

namespace pm::chart {

inline QColor colorOf(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

}  // namespace pm::chart
