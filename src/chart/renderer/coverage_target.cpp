#include "chart/renderer/coverage_target.h"

#include <QPaintEngine>
#include <QRegion>
#include <QTransform>
#include <cmath>
#include <cstring>

namespace pm::chart::coverage {

namespace {

// The device rectangle a fill may touch: the image, cut by the clip when there is one. A rect
// clip lands on whole device pixels, as the raster engine rounds it.
std::optional<QRect> writableArea(const QPainter& canvas, const QImage& image) {
    QRect area = image.rect();
    if (canvas.hasClipping()) {
        const QRegion region = canvas.clipRegion();
        if (region.rectCount() > 1) {
            return std::nullopt;
        }
        const QRectF clip = canvas.deviceTransform().mapRect(canvas.clipBoundingRect());
        const QRect rounded(QPoint(qRound(clip.left()), qRound(clip.top())),
                            QPoint(qRound(clip.right()) - 1, qRound(clip.bottom()) - 1));
        area &= rounded;
    }
    return area;
}

// Copies `count` pixels from `from` to `to`. A frame's copy is several times the size of a core's
// cache and is not read again here, so its stores go straight to memory: that saves reading each
// target line into the cache only to overwrite it. Its reads are asked for 4 KB ahead, which the
// processor's own prefetch does not reach: the copy of a full-HD frame takes about an eighth less.
void copyPixels(std::uint32_t* to, const std::uint32_t* from, std::size_t count, bool streamed) {
#if defined(__SSE2__)
    if (streamed) {
        // Pixels ahead (1 KB ahead saved less, and a hint to keep the lines out of the cache less
        // still).
        constexpr std::size_t kAhead = 1024;
        std::size_t k = 0;
        for (; k < count && (reinterpret_cast<std::uintptr_t>(to + k) & 15) != 0; ++k) {
            to[k] = from[k];
        }
        // A cache line (16 pixels) a step, then what is left four at a time.
        const auto copyFour = [&](std::size_t at) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + at), four);
        };
        for (; k + 16 <= count; k += 16) {
            // A hint only, which never faults whatever lies there (the address is made as a number,
            // not by stepping a pointer out of its array).
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(from + k) +
                                                       kAhead * sizeof(std::uint32_t)),
                         _MM_HINT_T0);
            copyFour(k);
            copyFour(k + 4);
            copyFour(k + 8);
            copyFour(k + 12);
        }
        for (; k + 4 <= count; k += 4) {
            copyFour(k);
        }
        for (; k < count; ++k) {
            to[k] = from[k];
        }
        return;
    }
#endif
    std::memcpy(to, from, count * 4);
}

bool plainScale(const QPainter& canvas, double ratio) {
    const QTransform& t = canvas.deviceTransform();
    return t.type() <= QTransform::TxScale && t.m11() == ratio && t.m22() == ratio && t.dx() == 0 &&
           t.dy() == 0;
}

}  // namespace

std::optional<Target> targetOf(QPainter& canvas, double ratio) {
    QPaintDevice* device = canvas.device();
    QPaintEngine* engine = canvas.paintEngine();
    if (device == nullptr || engine == nullptr || device->devType() != QInternal::Image ||
        engine->type() != QPaintEngine::Raster) {
        return std::nullopt;
    }
    auto& image = *static_cast<QImage*>(device);
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached() ||
        !(ratio > 0) || !plainScale(canvas, ratio) || canvas.opacity() != 1 ||
        canvas.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return std::nullopt;
    }
    const std::optional<QRect> area = writableArea(canvas, image);
    if (!area) {
        return std::nullopt;
    }
    return Target{.image = &image, .area = *area};
}

bool copyOpaque(QPainter& canvas, const QImage& picture) {
    QPaintDevice* device = canvas.device();
    QPaintEngine* engine = canvas.paintEngine();
    if (device == nullptr || engine == nullptr || device->devType() != QInternal::Image ||
        engine->type() != QPaintEngine::Raster || picture.isNull() ||
        picture.format() != QImage::Format_ARGB32_Premultiplied || canvas.opacity() != 1) {
        return false;
    }
    auto& image = *static_cast<QImage*>(device);
    const QImage::Format format = image.format();
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32 &&
         format != QImage::Format_ARGB32) ||
        !image.isDetached()) {
        return false;
    }
    const QTransform& t = canvas.deviceTransform();
    const double ratio = picture.devicePixelRatio();
    const auto whole = [](double v) { return std::isfinite(v) && v == std::round(v); };
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio || !whole(t.dx()) ||
        !whole(t.dy())) {
        return false;
    }
    const QRect placed(QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy())), picture.size());
    QRegion area(placed & image.rect());
    // The region the engine is limited to (a widget's exposed part of its window's image).
    if (const QRegion system = engine->systemClip(); !system.isEmpty()) {
        area &= system;
    }
    if (canvas.hasClipping()) {
        const QRegion region = canvas.clipRegion();
        if (region.rectCount() <= 1) {
            // A rect clip lands on whole device pixels, as the raster engine rounds it.
            if (const std::optional<QRect> clip = writableArea(canvas, image)) {
                area &= *clip;
            }
        } else {
            QRegion clip;
            for (const QRect& r : region) {
                const QRectF d = t.mapRect(QRectF(r));
                if (!whole(d.left()) || !whole(d.top()) || !whole(d.right()) ||
                    !whole(d.bottom())) {
                    return false;
                }
                clip |= d.toRect();
            }
            area &= clip;
        }
    }
    // Beyond about a core's cache the copy streams past it.
    constexpr qsizetype kStreamedPixels = 256 * 1024;
    qsizetype pixels = 0;
    for (const QRect& r : area) {
        pixels += static_cast<qsizetype>(r.width()) * r.height();
    }
    const bool streamed = pixels >= kStreamedPixels;
    const auto* const source = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    const qsizetype sourceStride = picture.bytesPerLine() / 4;
    // The caller made sure the image is not shared, so bits() does not copy it.
    auto* const target = reinterpret_cast<std::uint32_t*>(image.bits());
    const qsizetype targetStride = image.bytesPerLine() / 4;
    for (const QRect& r : area) {
        const auto count = static_cast<std::size_t>(r.width());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::uint32_t* from =
                source + (y - placed.top()) * sourceStride + (r.left() - placed.left());
            copyPixels(target + y * targetStride + r.left(), from, count, streamed);
        }
    }
#if defined(__SSE2__)
    if (streamed) {
        _mm_sfence();
    }
#endif
    return true;
}

}  // namespace pm::chart::coverage
