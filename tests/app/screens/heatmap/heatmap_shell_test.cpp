// The heatmap as the shell's "/heatmap" branch over the local floor: a click goes through the
// router to the floor with the symbol, and leaving the branch stops the poll.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/screens/heatmap/heatmap_screen.h"
#include "app/screens/heatmap/treemap_view.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/shell_floor_fixture.h"
#include "app/terminal/ui/window_context.h"

namespace heatmap_shell_test {
namespace {

using namespace pm;
using app::screens::HeatmapScreen;

class HeatmapInTheShell : public test::ShellOnTheFloor {
  protected:
    void SetUp() override {
        ShellOnTheFloor::SetUp();
        test::runTask(catalog.load());
        window.resize(1200, 800);
        app::terminal::WindowContext::install(&window,
                                              {.appearance = &appearance, .styleWindow = false});
    }

    app::shell::AppShell* makeShell() {
        app::shell::AppShell::Options options{
            .services = services(),
            .identity = &identity,
            .appearance = &appearance,
            .prefs = &traderPrefs,
            .pages = [this](int branch, QWidget* parent) -> QWidget* {
                if (branch == 1) {
                    // The route's heatmap, over the test's client and catalog.
                    return new HeatmapScreen({.exchange = &client.exchange, .catalog = &catalog},
                                             parent);
                }
                return new QWidget(parent);
            },
            .bar = {.identity = &identity,
                    .assets = nullptr,
                    .accountButton =
                        [](std::function<void()>, QWidget* parent) {
                            return new QPushButton(QStringLiteral("account"), parent);
                        }},
            .askForPush = [](QWidget*, const app::terminal::FloorAlert&) {},
        };
        auto* shell = new app::shell::AppShell(router, std::move(options), &window);
        shell->resize(window.size());
        window.show();
        return shell;
    }

    QWidget window;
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
