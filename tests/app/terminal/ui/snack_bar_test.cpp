#include "app/terminal/ui/snack_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <memory>

#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;

class SnackBarTest : public ::testing::Test {
  protected:
    SnackBarTest() {
        window->resize(800, 600);
        context = &WindowContext::install(window.get(), {.timers = &clock});
        window->show();
    }

    OverlayHost& host() { return context->overlays(); }

    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    WindowContext* context = nullptr;
};

TEST_F(SnackBarTest, OneIsShownAndANewOneReplacesIt) {
    EXPECT_EQ(currentSnackBar(host()), nullptr);
    SnackBar* first = showSnackBar(host(), QStringLiteral("Sign-out failed: try again."));
    EXPECT_EQ(currentSnackBar(host()), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry().bottom(), window->rect().bottom()) << "along the bottom edge";
    EXPECT_EQ(first->width(), window->width());

    SnackBar* second = showSnackBar(host(), QStringLiteral("Your account was deleted."));
    EXPECT_EQ(currentSnackBar(host()), second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->text(), "Your account was deleted.");

    window->resize(600, 400);
    test::drainEvents();
    EXPECT_EQ(second->geometry().bottom(), window->rect().bottom()) << "it follows the window";
    EXPECT_EQ(second->width(), 600);

    clearSnackBars(host());
    EXPECT_EQ(currentSnackBar(host()), nullptr);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(SnackBarTest, ItGoesAfterItsDurationAndAnErrorUsesTheDownColour) {
    SnackBar* bar =
        showSnackBar(host(), QStringLiteral("<b>plain</b>"), {.error = true, .duration = 30ms});
    EXPECT_TRUE(bar->isError());
    QImage image(bar->size(), QImage::Format_ARGB32);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixel(2, 2), context->theme().chart->down);
    ASSERT_TRUE(test::processEventsUntil([&] { return currentSnackBar(host()) == nullptr; }, 2s));
}

}  // namespace
}  // namespace pm::app::terminal
