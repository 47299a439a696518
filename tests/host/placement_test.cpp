/*
 * Checks the placement arithmetic on plain rectangles, without opening a window. Screens are
 * made-up values passed in with the request, so results don't depend on the machine. The tests go
 * from the parts, clamping a frame and matching a stored screen, to placeWindow(), which combines
 * them, and then to the main window's first and restored frames.
 */
#include <gtest/gtest.h>

#include "host/placement.h"

using namespace pm::host;

namespace {

const QSizeF kMinimum(860, 588);  // 860 x 560 content with a 28-point title bar
const QRectF kLeft(0, 0, 1920, 1050);
const QRectF kRight(1920, 0, 1280, 994);

// Two screens side by side, with the right one starting at x 1920 where the left ends. Indexes
// into this list are what the tests pass as screen and primary.
std::vector<ScreenInfo> twoScreens() {
    return {
        {.id = QStringLiteral("SN-1"), .name = QStringLiteral("Dell U2720Q"), .available = kLeft},
        {.id = QStringLiteral("DP-2"), .name = QStringLiteral("LG 27UL"), .available = kRight}};
}

// A null argument leaves its key out, which is a different case from a key whose value matches no
// screen.
QVariantMap screenMap(const char* id, const char* name) {
    QVariantMap map;
    if (id) {
        map.insert(QStringLiteral("id"), QString::fromLatin1(id));
    }
    if (name) {
        map.insert(QStringLiteral("name"), QString::fromLatin1(name));
    }
    return map;
}

}  // namespace

// The size is settled first, then the origin. A 400 x 300 request at (500, 400) grows to 860 x
// 588, and its origin moves to 1000 - 860 = 140 and 800 - 588 = 212.
TEST(ClampFrame, MinimumBeatsTheRequestAndTheVisibleAreaBeatsBoth) {
    const QRectF visible(0, 0, 1000, 800);
    const struct {
        QRectF frame;
        QRectF expected;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 860, 588}},    // grows, origin stays
        {{500, 400, 400, 300}, {140, 212, 860, 588}},    // grows, moves inside
        {{-50, -20, 900, 600}, {0, 0, 900, 600}},        // pulled onto the area
        {{10, 10, 3000, 2000}, {0, 0, 1000, 800}},       // shrinks to the area
        {{5000, 5000, 900, 600}, {100, 200, 900, 600}},  // off every edge
    };
    for (const auto& [frame, expected] : cases) {
        EXPECT_EQ(clampFrame(frame, visible, kMinimum), expected) << frame.x() << "," << frame.y();
    }
    // Here the area is smaller than the minimum, so the window gets the area's size and not the
    // minimum.
    EXPECT_EQ(clampFrame({0, 0, 100, 100}, QRectF(0, 0, 600, 400), kMinimum),
              QRectF(0, 0, 600, 400));
}

TEST(ScreenMatching, IdBeforeNameAndNothingForNeither) {
    const auto screens = twoScreens();
    const struct {
        QVariantMap map;
        std::optional<std::size_t> expected;
    } cases[] = {
        {screenMap("DP-2", nullptr), 1},
        {screenMap("SN-1", "LG 27UL"), 0},  // the id wins
        {screenMap("gone", "LG 27UL"), 1},  // unknown id, known name
        {screenMap(nullptr, "Dell U2720Q"), 0},
        {screenMap("gone", "gone"), std::nullopt},
        {QVariantMap{{QStringLiteral("id"), 1}}, std::nullopt},
        {{}, std::nullopt},
    };
    // The map holding the number 1 as its id matches nothing, so such a value is not taken for a
    // screen's index.
    for (const auto& [map, expected] : cases) {
        EXPECT_EQ(screenMatching(map, screens), expected);
    }
}

// The cascade offsets the anchor by 28 points both ways: the main window at (2000, 100) gives
// (2028, 128). A minimised window is passed over even when it is the latest. Without an anchor the
// window is centred: 900 x 600 on the left screen lands at (1920 - 900) / 2 = 510 and (1050 - 600)
// / 2 = 225.
TEST(PlaceWindow, StepsFromRequestToCascadeToCentre) {
    const PlacedWindow mainOnRight{.frame = {2000, 100, 1000, 700}, .screen = 1};
    const PlacedWindow onLeft{.frame = {300, 200, 1100, 748}, .screen = 0};
    const PlacedWindow minimisedOnLeft{
        .frame = {600, 400, 1100, 748}, .screen = 0, .minimised = true};
    const QSizeF size(1100, 748);
    const struct {
        const char* name;
        PlacementRequest request;
        std::optional<QRectF> expected;
    } cases[] = {
        {"frame on a matching screen, grown to the minimum",
         {.frame = QRectF(2000, 100, 400, 300), .screen = screenMap("DP-2", nullptr)},
         QRectF(2000, 100, 860, 588)},
        {"unknown screen: requested size, cascade from the main window",
         {.frame = QRectF(10, 10, 900, 600),
          .screen = screenMap("x", "y"),
          .mainWindow = mainOnRight},
         QRectF(2028, 128, 900, 600)},
        {"frame without a screen map is only a size",
         {.frame = QRectF(10, 10, 900, 600), .primary = 0},
         QRectF(510, 225, 900, 600)},
        {"the latest symbol window on the target screen anchors",
         {.primary = 0, .symbolWindows = {onLeft, minimisedOnLeft}},
         QRectF(328, 228, 1100, 748)},
        {"main window's screen is the target; left windows are no anchor",
         {.primary = 0, .mainWindow = mainOnRight, .symbolWindows = {onLeft}},
         QRectF(2028, 128, 1100, 748)},
        {"nothing visible: centred on the primary screen",
         {.primary = 1},
         QRectF(2010, 123, 1100, 748)},
        {"no primary: the first screen", {}, QRectF(410, 151, 1100, 748)},
    };
    for (const auto& [name, request, expected] : cases) {
        // The cases name just what differs; screens, current size and minimum are filled in here
        // for all of them.
        PlacementRequest full = request;
        full.screens = twoScreens();
        full.currentSize = size;
        full.minimumFrame = kMinimum;
        EXPECT_EQ(placeWindow(full), expected) << name;
    }
    PlacementRequest noScreens{.currentSize = size, .minimumFrame = kMinimum};
    EXPECT_EQ(placeWindow(noScreens), std::nullopt);
}

// The offset alone would give (828, 318), but a window of 1100 x 748 fits no further than 1920 -
// 1100 = 820 and 1050 - 748 = 302.
TEST(PlaceWindow, CascadeStaysInsideTheScreen) {
    PlacementRequest request{.screens = twoScreens(),
                             .primary = 0,
                             .symbolWindows = {{.frame = {800, 290, 1100, 748}, .screen = 0}},
                             .currentSize = {1100, 748},
                             .minimumFrame = kMinimum};
    EXPECT_EQ(placeWindow(request), QRectF(820, 302, 1100, 748));
}

// The 1440 x 900 limit is for the content, so the decorations come on top: 1442 x 929. On the
// screen at (0, 27) that is centred at (2560 - 1442) / 2 = 559 and 27 + (1400 - 929) / 2 = 262.5.
TEST(FirstMainFrame, SmallerScreensGiveTheirSizeLargerOnes1440By900) {
    const QMarginsF decorations(1, 28, 1, 1);
    const struct {
        std::optional<QRectF> available;
        QRectF expected;
    } cases[] = {
        {QRectF(0, 0, 1280, 770), QRectF(0, 0, 1280, 770)},          // content 1278 x 741
        {QRectF(0, 27, 2560, 1400), QRectF(559, 262.5, 1442, 929)},  // content 1440 x 900
        {QRectF(100, 0, 1442, 929), QRectF(100, 0, 1442, 929)},      // exactly fits
        {std::nullopt, QRectF(0, 0, 1442, 929)},
    };
    for (const auto& [available, expected] : cases) {
        EXPECT_EQ(firstMainFrame(available, decorations), expected);
    }
    EXPECT_EQ(firstMainFrame(QRectF(0, 0, 1000, 700), {}), QRectF(0, 0, 1000, 700));
}

// A frame already on a screen stays as it is. One off both goes to the nearest spot on the
// primary: from (5000, 3000) to 3200 - 900 = 2300 and 994 - 700 = 294. Without a primary the first
// screen is used.
TEST(FrameOnScreens, AFrameOffEveryScreenMovesOntoThePrimary) {
    const auto screens = twoScreens();
    const QSizeF minimum(360, 628);
    EXPECT_EQ(frameOnScreens({2100, 50, 900, 700}, screens, 0, minimum),
              QRectF(2100, 50, 900, 700));
    EXPECT_EQ(frameOnScreens({5000, 3000, 900, 700}, screens, 1, minimum),
              QRectF(2300, 294, 900, 700));
    EXPECT_EQ(frameOnScreens({-4000, 10, 900, 700}, screens, std::nullopt, minimum),
              QRectF(0, 10, 900, 700));
}
