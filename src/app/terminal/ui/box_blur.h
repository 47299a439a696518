#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <array>

namespace pm::app::terminal {

// The widths of three box filters whose succession approximates a Gaussian of that sigma (in
// pixels); each width is odd and at least 1.
std::array<int, 3> gaussBoxes(double sigma);

// Blurs the image in place by three box passes, horizontal and vertical, approximating a
// Gaussian of that sigma. Edges repeat their last pixel. The image is converted to
// premultiplied ARGB32 first when it is not.
void boxBlur(QImage& image, double sigma);

// The soft shadow of a rounded rectangle of `size`: the shape in `colour` with `blur` of room on
// each side (whole points), blurred by a sigma of half the blur at `resolution` of the device's
// pixels (1: all of them) and kept at all of them, for a paint to copy.
QImage softShadow(QSize size, double radius, double blur, const QColor& colour, double dpr,
                  double resolution);

}  // namespace pm::app::terminal
