/*
 * Copies a frame's 32-bit pixels into one flat buffer, rectangle by rectangle and row by row, and
 * writes them back in the same order.
 */
#include "chart/renderer/pixels_under.h"

#include <cstring>

namespace pm::chart {

void PixelsUnder::keep(const QImage& frame, const QRegion& region) {
    rects_.clear();
    pixels_.clear();
    // Clipping keeps the row reads inside the image; a region wholly outside it keeps zero pixels
    // but still sets kept_.
    const QRegion inside = region & frame.rect();
    for (const QRect& r : inside) {
        rects_.push_back(r);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(frame.constScanLine(y));
            // QRect's right() is inclusive: left 2 and width 3 give right 4, so + 1 takes in pixel
            // 4.
            pixels_.insert(pixels_.end(), row + r.left(), row + r.right() + 1);
        }
    }
    kept_ = true;
}

void PixelsUnder::lift(QImage& frame) {
    if (!kept_) {
        return;
    }
    kept_ = false;
    const std::uint32_t* from = pixels_.data();
    for (const QRect& r : rects_) {
        if (!frame.rect().contains(r)) {
            return;
        }
        const auto width = static_cast<std::size_t>(r.width());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(frame.scanLine(y));
            std::memcpy(row + r.left(), from, width * sizeof(std::uint32_t));
            from += width;
        }
    }
}

void PixelsUnder::forget() {
    kept_ = false;
    rects_.clear();
    pixels_.clear();
}

}  // namespace pm::chart
