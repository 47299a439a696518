#pragma once

#include <QImage>

#include <array>

namespace pm::app::phone {

// The widths of three box filters whose succession approximates a Gaussian of that sigma (in
// pixels); each width is odd and at least 1.
std::array<int, 3> gaussBoxes(double sigma);

// Blurs the image in place by three box passes, horizontal and vertical, approximating a
// Gaussian of that sigma. Edges repeat their last pixel. The image is converted to
// premultiplied ARGB32 first when it is not.
void boxBlur(QImage& image, double sigma);

}  // namespace pm::app::phone
