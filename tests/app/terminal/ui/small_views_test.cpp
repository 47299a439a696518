#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/icon_label_button.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/skeleton.h"
#include "app/terminal/ui/sparkline_view.h"
#include "app/terminal/ui/window_context.h"
#include "support/widget_probes.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;

using pm::test::rendered;

TEST(SparklineView, DrawsOnlyWhenSomethingChanged) {
    SparklineView view;
    view.resize(100, 20);
    view.setColors(QColor(0, 200, 0), QColor(200, 0, 0));
    view.setStrokeWidth(2);
    view.setCloses({5, 4});
    EXPECT_EQ(view.lineColor(), QColor(200, 0, 0));
    QImage image = rendered(view);
    EXPECT_EQ(view.renderCount(), 1);
    // The line runs from the top left (p below the top) to the bottom right.
    EXPECT_GT(image.pixelColor(50, 10).red(), 150);
    rendered(view);
    view.setCloses({5, 4});
    view.setColors(QColor(0, 200, 0), QColor(200, 0, 0));
    rendered(view);
    EXPECT_EQ(view.renderCount(), 1) << "the same closes and colours draw nothing new";

    view.setCloses({4, 4, 4});
    image = rendered(view);
    EXPECT_EQ(view.renderCount(), 2);
    EXPECT_EQ(view.lineColor(), QColor(0, 200, 0));
    EXPECT_GT(image.pixelColor(50, 10).green(), 150) << "a flat line at mid-height";
    EXPECT_LT(image.pixelColor(50, 3).alpha(), 10) << "nothing above a flat line";
    EXPECT_GT(image.pixelColor(50, 15).alpha(), 0) << "the fill below it";

    view.setCloses({7});
    image = rendered(view);
    EXPECT_EQ(view.lineColor(), QColor(0, 200, 0)) << "one close: up colour";
    EXPECT_EQ(image.pixelColor(50, 10).alpha(), 0) << "and nothing drawn";
}

TEST(Skeleton, ParkedOutsideAScopeAndInStepInsideOne) {
    const auto& theme = TerminalTheme::builtInDark();  // outside any window context
    const auto colors =
        shimmerColors(argb(theme.textMuted()), theme.brightness == Brightness::dark);

    Skeleton still(40, 10);
    still.resize(still.sizeHint());
    const QImage image = rendered(still);
    EXPECT_FALSE(still.paintedPhase());
    const QColor probe = image.pixelColor(20, 5);
    EXPECT_NEAR(probe.alphaF(), colors.base.alphaF(), 0.01);
    EXPECT_EQ(image.pixelColor(5, 5), image.pixelColor(35, 5)) << "a plain box";

    core::FakeClock clock;
    SkeletonScope scope(nullptr, clock);
    auto* column = new QVBoxLayout(&scope);
    auto* a = new Skeleton(40, 10, 2);
    auto* b = new Skeleton(60, 10, 2);
    column->addWidget(a);
    column->addWidget(b);
    EXPECT_FALSE(scope.animating()) << "no animation until a placeholder asks";
    scope.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scope.animating());
    clock.advance(700ms);
    rendered(*a);
    rendered(*b);
    EXPECT_NEAR(*a->paintedPhase(), 0.5, 0.02);
    EXPECT_EQ(a->paintedPhase(), b->paintedPhase()) << "one phase for the scope";
    clock.advance(SkeletonScope::kCycle);
    rendered(*a);
    EXPECT_NEAR(*a->paintedPhase(), 0.5, 0.02) << "the cycle repeats";

    // Steps repaint the placeholders themselves.
    const int before = a->paintCount();
    clock.advance(SkeletonScope::kFrame * 3);
    QCoreApplication::processEvents();
    EXPECT_GT(a->paintCount(), before);
    scope.hide();
    EXPECT_FALSE(scope.animating());
}

// A full-width busy button shows its spinner beside its label in the middle, in either
// direction.
TEST(BusyButton, ItsSpinnerStandsBesideItsLabelInTheMiddle) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        QWidget window;
        applyAppStyle(window, toMaterialTheme(TerminalTheme::builtInDark()));
        WindowContext::followDirection(window, rightToLeft);
        auto* button = new ui::BusyButton(ui::BusyButton::SpinnerAt::icon, &window);
        (new QVBoxLayout(&window))->addWidget(button);
        button->setLabel(QStringLiteral("List it"));
        button->setBusy(true);
        window.resize(320, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(pm::test::iconBesideLabelInTheMiddle(*button));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Icon and label side by side in the middle of the contents, the icon first in the button's
// direction, 4 px between them; from the start side where they do not fit.
TEST(IconLabelButton, PlacesItsIconFirstInItsDirection) {
    const QRect contents(10, 0, 200, 30);
    struct Case {
        const char* what;
        Qt::LayoutDirection direction;
        int labelWidth;
        QRect icon, label;
    };
    const Case cases[] = {
        {"left to right", Qt::LeftToRight, 80, {60, 7, 16, 16}, {80, 0, 80, 30}},
        {"right to left", Qt::RightToLeft, 80, {144, 7, 16, 16}, {60, 0, 80, 30}},
        {"too wide, from the left", Qt::LeftToRight, 300, {10, 7, 16, 16}, {30, 0, 300, 30}},
        {"too wide, from the right", Qt::RightToLeft, 300, {194, 7, 16, 16}, {-110, 0, 300, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IconLabelPlacement at =
            placeIconAndLabel(contents, QSize(16, 16), c.labelWidth, c.direction);
        EXPECT_EQ(at.icon, c.icon);
        EXPECT_EQ(at.label, c.label);
    }
}

// As the screen shows it, in the app's style: an Arabic or Hebrew label keeps as much room
// before its icon as an English one after it, and the icon never touches the label (the style
// left 3 px of ink between them, and no more right to left than left to right).
TEST(IconLabelButton, KeepsItsLabelAsFarFromItsIconInEitherDirection) {
    const struct {
        bool rightToLeft;
        QString label;
        // A text button of its own look (the username page's "Sign out"): flat, no border.
        bool textButton = false;
    } buttons[] = {
        {false, QStringLiteral("Strategy")},
        {true, QStringLiteral(
                   "\u0627\u0644\u0627\u0633\u062A\u0631\u0627\u062A\u064A\u062C\u064A\u0629")},
        {true, QStringLiteral("\u05D0\u05E1\u05D8\u05E8\u05D8\u05D2\u05D9\u05D4")},
        {true, QStringLiteral("Strategy")},
        {false, QStringLiteral("Sign out"), true},
        {true,
         QStringLiteral("\u062A\u0633\u062C\u064A\u0644 \u0627\u0644\u062E\u0631\u0648\u062C"),
         true},
    };
    std::optional<int> leftToRight;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.label.toStdString());
        QWidget window;
        applyAppStyle(window, toMaterialTheme(TerminalTheme::builtInDark()));
        WindowContext::followDirection(window, b.rightToLeft);
        auto* button = new IconLabelButton(b.label, &window);
        button->setIcon(lucideIcon(0xE1D0, 16, Qt::white, button));
        button->setIconSize(QSize(16, 16));
        if (b.textButton) {
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        }
        // A text button as wide as it asks to be, as the page's row sets it.
        (new QVBoxLayout(&window))
            ->addWidget(button, 0, b.textButton ? Qt::AlignHCenter : Qt::Alignment());
        window.resize(320, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        button->repaint();
        const std::optional<int> gap =
            pm::test::iconLabelGapIn(pm::test::onScreen(window), *button);
        ASSERT_TRUE(gap.has_value());
        // At least the spacing between the icon's ink and the label's; right to left no less
        // than left to right but for a pixel of the two scripts' glyph margins.
        EXPECT_GE(*gap, IconLabelPlacement::kIconGap);
        if (!b.rightToLeft) {
            leftToRight = gap;
        } else {
            ASSERT_TRUE(leftToRight.has_value());
            EXPECT_GE(*gap, *leftToRight - 1) << "right to left as far as left to right";
        }
        EXPECT_TRUE(pm::test::iconBesideLabelInTheMiddle(*button));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace pm::app::terminal
