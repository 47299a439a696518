// How a start came about, and what a start the trader did not ask for does with the main window.
#include "host/program.h"

#include <gtest/gtest.h>

namespace pm::host {
namespace {

TEST(Program, AStartByTheBusWaitsInTheBackgroundUnlessSomethingBroughtTheWindowUp) {
    EXPECT_TRUE(StartRequest::of({QStringLiteral("--push-activation")}).byPush);
    EXPECT_FALSE(StartRequest::of({}).byPush);
    EXPECT_FALSE(StartRequest::of({QStringLiteral("plovermint://auth?code=1")}).byPush);
    const struct {
        bool visible;
        bool tray;
        BackgroundShow show;
    } cases[] = {
        {false, true, BackgroundShow::hidden},
        {false, false, BackgroundShow::minimised},
        {true, true, BackgroundShow::keep},   // a tapped notification brought it up
        {true, false, BackgroundShow::keep},  // and it is not minimised again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backgroundShow(c.visible, c.tray), c.show) << c.visible << c.tray;
    }
}

}  // namespace
}  // namespace pm::host
