/*
 * Checks the three box widths derived from a sigma, and that blurring one opaque pixel fades it
 * evenly along both axes without reaching the corner.
 */
#include "app/terminal/ui/box_blur.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

namespace pm::app::terminal {
namespace {

TEST(BoxBlur, ThreeBoxesSpreadAPointEvenly) {
    // Zero, negative and NaN sigmas all give boxes of width 1, which average a pixel with nothing
    // but itself.
    const struct {
        double sigma;
        std::array<int, 3> boxes;
    } cases[] = {{0, {1, 1, 1}},
                 {-2, {1, 1, 1}},
                 {1, {1, 1, 3}},
                 {4.5, {9, 9, 9}},
                 {std::numeric_limits<double>::quiet_NaN(), {1, 1, 1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(gaussBoxes(c.sigma), c.boxes) << c.sigma;
    }
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The exact centre of 41 pixels, so 17 and 23 both lie 3 away.
    image.setPixel(20, 20, qRgba(255, 255, 255, 255));
    boxBlur(image, 3);
    EXPECT_LT(qAlpha(image.pixel(20, 20)), 255) << "the point spread";
    EXPECT_EQ(image.pixel(17, 20), image.pixel(23, 20)) << "evenly to both sides";
    EXPECT_EQ(image.pixel(20, 17), image.pixel(20, 23));
    EXPECT_GT(qAlpha(image.pixel(18, 20)), qAlpha(image.pixel(14, 20))) << "fading outwards";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace pm::app::terminal
