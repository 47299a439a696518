#include "app/terminal/ui/snack_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <memory>

#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "support/layout_probe.h"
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
    // It floats centred above the bottom edge, as wide as its short text needs, and leaves the
    // window's corners free.
    EXPECT_EQ(first->geometry().bottom(), window->rect().bottom() - 12) << "above the bottom edge";
    EXPECT_LT(first->width(), window->width() / 2);
    EXPECT_EQ(first->geometry().center().x(), window->rect().center().x());
    EXPECT_GT(first->x(), 200);

    SnackBar* second = showSnackBar(host(), QStringLiteral("Your account was deleted."));
    EXPECT_EQ(currentSnackBar(host()), second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->text(), "Your account was deleted.");

    window->resize(600, 400);
    test::drainEvents();
    EXPECT_EQ(second->geometry().bottom(), window->rect().bottom() - 12) << "it follows the window";
    EXPECT_EQ(second->geometry().center().x(), window->rect().center().x());

    // A long notice in a narrow window takes the width less the margins, on as many lines as
    // it needs.
    SnackBar* third =
        showSnackBar(host(), QStringLiteral("Saved as v12. A running bot trades it "
                                            "from its next rebalance, which is soon."));
    window->resize(320, 400);
    test::drainEvents();
    EXPECT_EQ(third->geometry(), QRect(12, 388 - third->height(), 296, third->height()));
    EXPECT_GE(third->height(), third->heightForWidth(296));

    clearSnackBars(host());
    EXPECT_EQ(currentSnackBar(host()), nullptr);
    EXPECT_FALSE(second->isVisible());
}

// What lies in the window's bottom corners (the account's avatar, a row's first and last
// figures) stays readable under a short notice.
TEST_F(SnackBarTest, AShortNoticeLeavesTheBottomCornersReadable) {
    window->resize(1440, 900);
    auto* avatar = new QLabel(QStringLiteral("AN"), window.get());
    avatar->setGeometry(8, 860, 32, 32);
    auto* figure = new QLabel(QStringLiteral("+12.5%"), window.get());
    figure->setGeometry(1360, 860, 72, 32);
    avatar->show();
    figure->show();
    showSnackBar(host(), QStringLiteral("Saved as v3. A running bot trades it from its next "
                                        "rebalance."));
    test::drainEvents();
    for (const auto& finding : test::LayoutProbe().in(*window)) {
        ADD_FAILURE() << finding.describe();
    }
}

// A bar never covers what is marked to stay clear of it (a banner's buttons, a page's figures):
// it stands above it, above the next when that brings it over another, never above the window.
TEST(SnackBarPlace, ItStandsAboveWhatStaysClear) {
    const QRect window(0, 0, 800, 600);
    const QRect place(200, 540, 400, 48);
    struct Case {
        const char* what;
        std::vector<QRect> clear;
        int top;
    };
    const Case cases[] = {
        {"nothing to keep clear of", {}, 540},
        {"a part beside it", {QRect(0, 500, 150, 100)}, 540},
        {"a banner at the foot", {QRect(0, 520, 800, 80)}, 520 - 1 - 12 - 48 + 1},
        {"figures above the banner",
         {QRect(0, 520, 800, 80), QRect(100, 470, 600, 30)},
         470 - 1 - 12 - 48 + 1},
        {"a part as high as the window", {QRect(0, 20, 800, 580)}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noticePlace(place, window, c.clear).top(), c.top) << c.what;
    }
}

TEST_F(SnackBarTest, AShownBarStandsAboveAMarkedWidget) {
    auto* banner = new QLabel(QStringLiteral("Decline"), window.get());
    banner->setGeometry(0, 500, 800, 100);
    keepClearOfNotices(*banner);
    banner->show();
    SnackBar* bar = showSnackBar(host(), QStringLiteral("User authenticated."));
    EXPECT_LT(bar->geometry().bottom(), banner->geometry().top());
}

TEST_F(SnackBarTest, ItGoesAfterItsDurationAndAnErrorUsesTheDownColour) {
    SnackBar* bar =
        showSnackBar(host(), QStringLiteral("<b>plain</b>"), {.error = true, .duration = 30ms});
    EXPECT_TRUE(bar->isError());
    QImage image(bar->size(), QImage::Format_ARGB32);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixel(2, 2), context->theme().chart->down);
    ASSERT_TRUE(test::processEventsUntil([&] { return currentSnackBar(host()) == nullptr; }));
}

}  // namespace
}  // namespace pm::app::terminal
