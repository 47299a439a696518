// The heatmap as the shell's "/heatmap" branch over the local floor: a click goes through the
// router to the floor with the symbol, and leaving the branch stops the poll.

#include <gtest/gtest.h>

#include <QTest>

#include "app/screens/heatmap/heatmap_screen.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/shell/ui/shell_window_fixture.h"

namespace heatmap_shell_test {
namespace {

using namespace pm;
using app::screens::HeatmapScreen;

class HeatmapInTheShell : public test::ShellInAWindow {
  protected:
    void SetUp() override {
        ShellInAWindow::SetUp();
        test::runTask(catalog.load());
    }

    app::shell::AppShell* makeShell() {
        // The route's heatmap, over the test's client and catalog.
        return showShellWith(1, [this](QWidget* parent) {
            return new HeatmapScreen({.exchange = &client.exchange, .catalog = &catalog}, parent);
        });
    }
};

TEST_F(HeatmapInTheShell, AClickOpensTheFloorWithTheSymbolAndLeavingStopsThePoll) {
    app::shell::AppShell* shell = makeShell();
    router.go(QStringLiteral("/heatmap"));
    auto* screen = qobject_cast<HeatmapScreen*>(shell->page(1));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::processEventsUntil([&] { return !screen->entries().empty(); }));
    EXPECT_TRUE(screen->ticking());
    screen->treemap()->finishAnimations();
    const auto tile = screen->treemap()->tileRect(QStringLiteral("GLD"));
    ASSERT_TRUE(tile.has_value());
    QTest::mouseClick(screen->treemap(), Qt::LeftButton, {}, tile->center().toPoint());
    EXPECT_EQ(router.path(), QStringLiteral("/floor"));
    EXPECT_EQ(router.location().query(), QStringLiteral("symbol=GLD"));
    EXPECT_FALSE(screen->ticking()) << "a hidden branch does not poll";
    const int loads = screen->loads();
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(screen->loads(), loads);
    router.go(QStringLiteral("/heatmap"));
    EXPECT_TRUE(screen->ticking());
    EXPECT_EQ(screen->loads(), loads + 1) << "back on the branch it loads at once";
}

}  // namespace
}  // namespace heatmap_shell_test
