#pragma once

// Shapes written straight into a painter's raster image by their coverage: whether the canvas
// allows it, the device pixels it may touch, and the source-over blend of one colour at a
// coverage, rounded as Qt's raster engine rounds it.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pm::chart::coverage {

// The image under a canvas and the device pixels a fill may touch in it.
struct Target {
    QImage* image = nullptr;
    QRect area;
};

// The target when the canvas is a raster painter on an unshared premultiplied image under a
// plain scale by `ratio`, at full opacity, source-over, clipped by at most a rectangle (which
// lands on whole device pixels, as the raster engine rounds it); none otherwise.
std::optional<Target> targetOf(QPainter& canvas, double ratio);

// Copies an opaque premultiplied `picture` (device pixels at its own ratio) into the canvas's
// image at the canvas's origin, cut to its clip and the engine's system clip, when the canvas is a
// raster painter on an unshared 32-bit image under a scale by the picture's ratio and a shift by
// whole device pixels, at full opacity, with a clip that lands on whole device pixels. Returns
// false, copying nothing, otherwise. Qt draws such an image through its scaling path at a ratio
// other than 1, and hands that to its thread pool row block by row block.
bool copyOpaque(QPainter& canvas, const QImage& picture);

// Premultiplied `pixel` scaled by a (0..255), rounded as the raster engine's byte multiply.
inline std::uint32_t byteMul(std::uint32_t pixel, std::uint32_t a) {
    std::uint32_t t = (pixel & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    std::uint32_t x = ((pixel >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Coverage (0..1) as the byte the blend uses.
inline int coverageByte(double coverage) {
    const double scaled = coverage * 255 + 0.5;
    return scaled >= 255 ? 255 : (scaled >= 1 ? static_cast<int>(scaled) : 0);
}

// Source-over of one colour at a coverage that changes little from pixel to pixel: the scaled
// colour and its inverse alpha are worked out once per coverage byte.
class Blend {
  public:
    explicit Blend(std::uint32_t premultiplied) : color_(premultiplied) {}

    // `rows` pixels down from `dst`, `stride` apart, all at `coverage`.
    void blend(std::uint32_t* dst, int rows, qsizetype stride, double coverage) {
        blendByte(dst, rows, stride, coverageByte(coverage));
    }

    // The one pixel `dst` at `coverage`: the same result as blend() over one row, without the
    // setup of a run (a column's end rows are single pixels at coverages of their own).
    void blendPixel(std::uint32_t* dst, double coverage) {
        const int c = coverageByte(coverage);
        if (c == 0) {
            return;
        }
        select(c);
        const std::uint32_t d = *dst;
        if (!underValid_ || d != under_) {
            under_ = d;
            over_ = src_ + byteMul(d, inverse_);
            underValid_ = true;
        }
        *dst = over_;
    }

    void blendByte(std::uint32_t* dst, int rows, qsizetype stride, int c) {
        if (c == 0) {
            return;
        }
        select(c);
        const std::uint32_t color = src_;
        const std::uint32_t inverseAlpha = inverse_;
        if (inverseAlpha == 0) {
            for (int k = 0; k < rows; ++k, dst += stride) {
                *dst = color;
            }
            return;
        }
        // Most pixels under a shape are the same background: the last pixel blended and what it
        // became are kept, and a pixel equal to it takes the same result. They are worked on in
        // locals, which the compiler would otherwise reload after every pixel it writes.
        if (!underValid_) {
            under_ = *dst;
            over_ = color + byteMul(under_, inverseAlpha);
            underValid_ = true;
        }
        std::uint32_t under = under_;
        std::uint32_t over = over_;
        int k = 0;
#if defined(__SSE2__)
        // Two pixels at a time, each channel in a 16-bit lane: the same products and roundings
        // as byteMul, which keeps each channel's sum within its byte.
        if (rows >= 2) {
            const __m128i inverse = _mm_set1_epi16(static_cast<short>(inverseAlpha));
            const __m128i round = _mm_set1_epi16(0x80);
            const __m128i src = _mm_set1_epi32(static_cast<int>(color));
            const __m128i zero = _mm_setzero_si128();
            for (; k + 1 < rows; k += 2, dst += 2 * stride) {
                std::uint32_t* const next = dst + stride;
                const std::uint32_t a = *dst;
                const std::uint32_t b = *next;
                if (a == under && b == under) {
                    *dst = over;
                    *next = over;
                    continue;
                }
                const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                                        _mm_cvtsi32_si128(static_cast<int>(b)));
                __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), inverse);
                t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round), 8);
                const __m128i out = _mm_add_epi32(_mm_packus_epi16(t, zero), src);
                *dst = static_cast<std::uint32_t>(_mm_cvtsi128_si32(out));
                under = b;
                over = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
                *next = over;
            }
        }
#endif
        for (; k < rows; ++k, dst += stride) {
            const std::uint32_t d = *dst;
            if (d != under) {
                under = d;
                over = color + byteMul(d, inverseAlpha);
            }
            *dst = over;
        }
        under_ = under;
        over_ = over;
    }

  private:
    // The colour scaled to coverage byte c (1..255) and its inverse alpha.
    void select(int c) {
        if (c != coverage_) {
            coverage_ = c;
            src_ = c == 255 ? color_ : byteMul(color_, static_cast<std::uint32_t>(c));
            inverse_ = 255 - (src_ >> 24);
            underValid_ = false;
        }
    }

    std::uint32_t color_;
    int coverage_ = -1;
    std::uint32_t src_ = 0;
    std::uint32_t inverse_ = 255;
    // The last pixel blended at this coverage and what it became, when there is one.
    std::uint32_t under_ = 0;
    std::uint32_t over_ = 0;
    bool underValid_ = false;
};

}  // namespace pm::chart::coverage
