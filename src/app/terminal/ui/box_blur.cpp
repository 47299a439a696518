/*
 * Approximates a Gaussian blur with three box averages and builds soft shadows on it. softShadow()
 * draws a shape and passes it to boxBlur(), which takes its widths from gaussBoxes() and runs
 * boxLine() over the rows, then the columns, for each width. A running sum keeps the cost per
 * pixel from growing with the blur.
 */
#include "app/terminal/ui/box_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pm::app::terminal {

namespace {

// One pass of a box of `radius` along a line of `count` pixels, from the contiguous `in` to
// `out` (pixels `stride` apart), every channel at once.
void boxLine(const QRgb* in, QRgb* out, int count, int stride, int radius) {
    // `in` and `out` must not overlap: the sum still drops pixels behind i after their places in
    // `out` have been written.
    const int width = 2 * radius + 1;
    // Division by the width as a 16.16 multiplication.
    const std::uint32_t reciprocal = (1u << 16) / static_cast<std::uint32_t>(width) + 1;
    int sum[4] = {0, 0, 0, 0};
    auto add = [&sum](QRgb pixel, int sign) {
        sum[0] += sign * qAlpha(pixel);
        sum[1] += sign * qRed(pixel);
        sum[2] += sign * qGreen(pixel);
        sum[3] += sign * qBlue(pixel);
    };
    auto at = [in, count](int i) { return in[std::clamp(i, 0, count - 1)]; };
    for (int i = -radius; i <= radius; ++i) {
        add(at(i), 1);
    }
    for (int i = 0; i < count; ++i) {
        // At width 3 the reciprocal is 21846, so a full window of 765 gives 255; without the added
        // one it would truncate to 254.
        out[i * stride] =
            qRgba(static_cast<int>((static_cast<std::uint32_t>(sum[1]) * reciprocal) >> 16),
                  static_cast<int>((static_cast<std::uint32_t>(sum[2]) * reciprocal) >> 16),
                  static_cast<int>((static_cast<std::uint32_t>(sum[3]) * reciprocal) >> 16),
                  static_cast<int>((static_cast<std::uint32_t>(sum[0]) * reciprocal) >> 16));
        add(at(i + radius + 1), 1);
        add(at(i - radius), -1);
    }
}

}  // namespace

std::array<int, 3> gaussBoxes(double sigma) {
    if (!(sigma > 0) || !std::isfinite(sigma)) {
        return {1, 1, 1};
    }
    constexpr int n = 3;
    // For sigma 2 the ideal width is sqrt(17), about 4.12, floored to 4 and lowered to 3 so that
    // the box has a centre pixel. The cap keeps the conversion to int in range.
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = static_cast<int>(std::floor(std::min(ideal, 4096.0)));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    // m is how many of the three boxes take the lower width. For sigma 2 it is -24 / -16 = 1.5,
    // rounded to 2, giving widths 3, 3 and 5.
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) /
                     (-4.0 * lower - 4.0);
    const int wide = static_cast<int>(std::lround(std::clamp(m, 0.0, 3.0)));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i) {
        sizes[static_cast<std::size_t>(i)] = i < wide ? lower : upper;
    }
    return sizes;
}

void boxBlur(QImage& image, double sigma) {
    if (image.isNull() || !(sigma > 0)) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int w = image.width();
    const int h = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    // bits() detaches shared pixel data, so other copies of the image keep theirs. It comes after
    // the conversion, which replaces the buffer.
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    std::vector<QRgb> line(static_cast<std::size_t>(std::max(w, h)));
    for (int box : gaussBoxes(sigma)) {
        const int radius = box / 2;
        if (radius == 0) {
            continue;
        }
        for (int y = 0; y < h; ++y) {
            QRgb* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            std::copy(row, row + w, line.begin());
            boxLine(line.data(), row, w, 1, radius);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                line[static_cast<std::size_t>(y)] =
                    pixels[static_cast<std::ptrdiff_t>(y) * stride + x];
            }
            boxLine(line.data(), pixels + x, h, stride, radius);
        }
    }
}

// For a 100 x 40 size, blur 8, dpr 2 and resolution 0.5, a 116 x 56 image is blurred by sigma 4
// and enlarged to 232 x 112.
QImage softShadow(QSize size, double radius, double blur, const QColor& colour, double dpr,
                  double resolution) {
    const double scale = dpr * resolution;
    const int margin = static_cast<int>(std::ceil(blur));
    const QSize padded(size.width() + 2 * margin, size.height() + 2 * margin);
    QImage shadow(std::max(1, static_cast<int>(std::ceil(padded.width() * scale))),
                  std::max(1, static_cast<int>(std::ceil(padded.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur writes to the pixels directly.
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
    }
    boxBlur(shadow, blur / 2 * scale);
    if (resolution != 1) {
        shadow = shadow.scaled(padded * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Set last because the steps above work in raw pixels; a painter on an image with this ratio
    // would apply it a second time.
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

}  // namespace pm::app::terminal
