#include "app/terminal/ui/sheet_drag.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::app::terminal {
namespace {

using std::chrono::milliseconds;
using Outcome = SheetDrag::Outcome;

struct Point {
    double y;
    int ms;
};

// A drag pressed at y, at 0 ms, then moved through the points; the last one is its release.
Outcome dragged(SheetDrag& drag, double pressY, const std::vector<Point>& moves) {
    drag.press(pressY, milliseconds(0));
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
        drag.move(moves[i].y, milliseconds(moves[i].ms));
    }
    const Point last = moves.back();
    return drag.release(last.y, milliseconds(last.ms));
}

TEST(SheetDrag, ClosesPastHalfItsHeightOrOnADownwardFling) {
    const struct {
        const char* name;
        std::vector<Point> moves;  // after a press at y 100, 0 ms; the last one is the release
        double offset;
        Outcome outcome;
    } cases[] = {
        {"slow, short", {{200, 300}, {300, 600}, {300, 700}}, 200, Outcome::settle},
        {"slow, to half", {{250, 300}, {400, 600}, {400, 700}}, 300, Outcome::close},
        {"flung, short", {{120, 10}, {140, 20}, {160, 30}}, 60, Outcome::close},
        {"fast but slowing under the fling speed",
         {{200, 50}, {205, 120}, {206, 200}},
         106,
         Outcome::settle},
        {"held still before the release", {{220, 40}, {220, 400}}, 120, Outcome::settle},
        {"flung up", {{250, 300}, {150, 320}, {120, 330}}, 20, Outcome::settle},
        {"above its place", {{40, 300}, {0, 600}}, 0, Outcome::settle},
    };
    for (const auto& c : cases) {
        SheetDrag drag(600);
        const Outcome outcome = dragged(drag, 100, c.moves);
        EXPECT_DOUBLE_EQ(drag.offset(), c.offset) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_FALSE(drag.active()) << c.name;
    }
}

TEST(SheetDrag, FollowsThePointerDownOnlyWhilePressed) {
    SheetDrag drag(400);
    EXPECT_EQ(drag.move(300, milliseconds(0)), 0) << "no press, no drag";
    drag.press(50, milliseconds(0));
    EXPECT_TRUE(drag.active());
    EXPECT_EQ(drag.move(80, milliseconds(16)), 30);
    EXPECT_EQ(drag.move(20, milliseconds(32)), 0);
    EXPECT_EQ(drag.move(150, milliseconds(48)), 100);
    EXPECT_NEAR(drag.velocity(), (150 - 50) / 0.048, 1e-6);
    EXPECT_EQ(SheetDrag(400).release(300, milliseconds(0)), Outcome::settle);

    // Caught while sliding back: the drag goes on from where the sheet is.
    drag.press(500, milliseconds(1000), 40);
    EXPECT_EQ(drag.offset(), 40);
    EXPECT_EQ(drag.move(510, milliseconds(1016)), 50);
    EXPECT_EQ(drag.move(400, milliseconds(1032)), 0);
}

// A sheet of its own 300 that may grow to 700, pressed at y 500 while 400 high (dragged taller
// before): up it grows with the pointer to its tallest, down it shrinks to its own height and
// then moves down; let go, it keeps the height the drag left it, unless it was flung down or
// dragged past half its own height below its place.
TEST(SheetDrag, AGrowingSheetGrowsUpShrinksDownAndThenMovesDown) {
    const struct {
        const char* name;
        std::vector<Point> moves;  // after the press; the last one is the release
        double height;
        double offset;
        Outcome outcome;
    } cases[] = {
        {"up", {{450, 300}, {400, 600}, {400, 700}}, 500, 0, Outcome::settle},
        {"up past the tallest", {{200, 300}, {-100, 600}, {-100, 700}}, 700, 0, Outcome::settle},
        {"down, shorter", {{550, 300}, {560, 600}, {560, 700}}, 340, 0, Outcome::settle},
        {"down below its place", {{620, 300}, {700, 600}, {700, 700}}, 300, 100, Outcome::settle},
        {"down past half its own", {{700, 300}, {760, 600}, {760, 700}}, 300, 160, Outcome::close},
        {"flung down while taller", {{520, 10}, {540, 20}, {560, 30}}, 300, 0, Outcome::settle},
        {"flung down below its place", {{560, 10}, {580, 20}, {620, 30}}, 300, 20, Outcome::close},
    };
    for (const auto& c : cases) {
        SheetDrag drag(SheetDrag::Heights{.shown = 400, .own = 300, .tallest = 700});
        const Outcome outcome = dragged(drag, 500, c.moves);
        EXPECT_DOUBLE_EQ(drag.height(), c.height) << c.name;
        EXPECT_DOUBLE_EQ(drag.offset(), c.offset) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
    // One that may not grow stays at its height, as before.
    SheetDrag fixed(400);
    fixed.press(500, milliseconds(0));
    EXPECT_EQ(fixed.move(100, milliseconds(16)), 0);
    EXPECT_DOUBLE_EQ(fixed.height(), 400);
}

}  // namespace
}  // namespace pm::app::terminal
