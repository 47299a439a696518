// The auto-trail plan editor offscreen: its fields, problems, the interval it hands back and
// the selected segment's emphasis.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/terminal/ui/trail/trail_plan_dialog.h"
#include "app/terminal/ui/trail/trail_views.h"

namespace pm::test {
namespace {

using app::terminal::ui::TrailPlanDialog;
using broker::TrailDistance;
using broker::TrailPlan;
using broker::TrailUpdate;

// Differs from the plan's own interval of "60", so a result of "5" or "60" tells which of the two
// the dialog used.
const market::Timeframe kFiveMinutes{market::IntervalUnit::minute, 5};

// The break-even offset is set here and not edited by any test, so finding 2 in the accepted plan
// shows that the dialog carries it through.
TrailPlan hourlyTicks() {
    TrailPlan plan;
    plan.interval = QStringLiteral("60");
    plan.breakEvenOffsetTicks = 2;
    return plan;
}

// ATR is known for length 14 alone; other lengths get no value. The dialog is shown before it is
// returned because isVisible() is false for every child of a hidden window.
std::unique_ptr<TrailPlanDialog> dialog(TrailPlan plan = hourlyTicks(),
                                        market::Timeframe chart = kFiveMinutes) {
    auto out = std::make_unique<TrailPlanDialog>(TrailPlanDialog::Args{
        .symbol = QStringLiteral("CLD"),
        .plan = std::move(plan),
        .units = {.tickSize = 0.25},
        .atrFor = [](int length) -> std::optional<double> {
            return length == 14 ? std::optional(2.0) : std::nullopt;
        },
        .timeframe = chart,
    });
    out->show();
    return out;
}

QLineEdit* field(QWidget& parent, const char* key) {
    auto* edit = parent.findChild<QLineEdit*>(key);
    EXPECT_NE(edit, nullptr) << key;
    return edit;
}

// ASSERT_NE returns from this helper only, and the calling test carries on after the failure. It
// also needs a function returning void, which is why field() uses EXPECT_NE and may return null.
void choose(QWidget& parent, const char* key) {
    auto* segment = parent.findChild<QAbstractButton*>(key);
    ASSERT_NE(segment, nullptr) << key;
    QTest::mouseClick(segment, Qt::LeftButton);
}

TEST(TrailPlanDialogView, TrailIsDisabledForEachProblem) {
    const struct {
        const char* distanceKey;
        const char* field;
        const char* text;
        const char* sentence;
    } rows[] = {
        {"trail-plan-distance-ticks", "trail-plan-step", "0",
         "The step must be at least one tick."},
        {"trail-plan-distance-ticks", "trail-plan-start", "",
         "Every distance must be at least one tick."},
        {"trail-plan-distance-ticks", "trail-plan-by", "2.5",
         "Every distance must be at least one tick."},
        {"trail-plan-distance-atr", "trail-plan-atr-multiple", "0",
         "The ATR multiples must be above zero."},
        {"trail-plan-distance-atr", "trail-plan-start-atr", "abc",
         "The ATR multiples must be above zero."},
        {"trail-plan-distance-atr", "trail-plan-atr-length", "0",
         "The ATR length must be at least one bar."},
    };
    for (const auto& row : rows) {
        // Each row gets a new dialog, because a field keeps its text while hidden and a bad value
        // could otherwise affect the next row.
        auto editor = dialog();
        choose(*editor, row.distanceKey);
        auto* ok = editor->findChild<QPushButton*>("trail-plan-ok");
        ASSERT_NE(ok, nullptr);
        // Checked before the edit, so the disabled button that follows can be put down to this one
        // field.
        EXPECT_TRUE(ok->isEnabled()) << row.field;
        // setText() bypasses any validator that would stop typed input, so text such as "abc"
        // reaches the dialog's own checks.
        field(*editor, row.field)->setText(row.text);
        EXPECT_FALSE(ok->isEnabled()) << row.field;
        EXPECT_EQ(editor->findChild<QLabel*>("trail-plan-note")->text(), row.sentence);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(editor->chosen()) << "a plan with a problem is not handed back";
    }

    // An ATR plan from a tick chart needs a time interval.
    auto tickChart = dialog(hourlyTicks(), market::Timeframe{market::IntervalUnit::tick, 10});
    choose(*tickChart, "trail-plan-distance-atr");
    EXPECT_FALSE(tickChart->findChild<QPushButton*>("trail-plan-ok")->isEnabled());
    // Going back to ticks lifts the problem: with updates on every tick the plan keeps its own
    // "60" and needs nothing from the chart.
    choose(*tickChart, "trail-plan-distance-ticks");
    EXPECT_TRUE(tickChart->findChild<QPushButton*>("trail-plan-ok")->isEnabled());
}

// Follows the interval through each switch: "60" at the start, "5" from the chart under ATR, "60"
// again back on ticks, then "5" once updates wait for the bar to close.
TEST(TrailPlanDialogView, TheChartsIntervalForATROrBarCloseElseTheStartingOne) {
    auto editor = dialog();
    EXPECT_EQ(editor->windowTitle(), "Auto trail CLD");
    EXPECT_EQ(editor->plan().interval, "60");
    EXPECT_EQ(editor->findChild<QLabel*>("trail-plan-note")->text(), "10t, every tick");

    field(*editor, "trail-plan-start")->setText("33");
    choose(*editor, "trail-plan-distance-atr");
    EXPECT_EQ(editor->plan().interval, "5");
    EXPECT_FALSE(field(*editor, "trail-plan-start")->isVisible());
    EXPECT_TRUE(field(*editor, "trail-plan-atr-multiple")->isVisible());
    // The ATR of 2.0 points divided by the 0.25 tick size gives the 8 ticks in the text.
    EXPECT_TRUE(editor->findChild<QLabel*>("trail-plan-worth")
                    ->text()
                    .startsWith("ATR(14) 5m now: 2.00 pts = 8 ticks = 2.00 ZLD"));
    choose(*editor, "trail-plan-distance-ticks");
    EXPECT_EQ(field(*editor, "trail-plan-start")->text(), "33") << "kept while hidden";
    EXPECT_EQ(editor->plan().interval, "60");
    // The distance is in ticks at this point, so the bar-close update alone accounts for the
    // chart's interval in the accepted plan.
    choose(*editor, "trail-plan-update-bar");
    editor->findChild<QCheckBox*>("trail-plan-break-even")->setChecked(true);

    QTest::mouseClick(editor->findChild<QPushButton*>("trail-plan-ok"), Qt::LeftButton);
    // Stops the test here if nothing was handed back, since the optional is dereferenced next.
    ASSERT_TRUE(editor->chosen());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    const TrailPlan& chosen = *editor->chosen();
    EXPECT_EQ(chosen.interval, "5");
    EXPECT_EQ(chosen.update, TrailUpdate::barClose);
    EXPECT_EQ(chosen.startAfterTicks, 33);
    EXPECT_TRUE(chosen.breakEven);
    EXPECT_EQ(chosen.breakEvenOffsetTicks, 2) << "carried over";

    auto cancelled = dialog();
    QTest::mouseClick(cancelled->findChild<QPushButton*>("trail-plan-cancel"), Qt::LeftButton);
    EXPECT_FALSE(cancelled->chosen());
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
}

// ATR, at index 1, starts selected, and ticks is at index 0.
TEST(TrailPlanDialogView, TheSelectedSegmentIsFramedAndFilled) {
    app::terminal::ui::TrailChoice choice;
    bool picked = false;
    app::terminal::ui::bindTrailChoice<TrailDistance>(
        choice, "Distance", app::terminal::trading::trailDistanceOptions("ticket-trail"),
        TrailDistance::atr, [&](TrailDistance value) { picked = value == TrailDistance::ticks; });
    choice.resize(200, 40);
    choice.show();
    ASSERT_EQ(choice.count(), 2);
    EXPECT_EQ(choice.segment(0)->width(), choice.segment(1)->width()) << "equal segments";
    // The two option lists are built with different key prefixes, so this also expects the tooltip
    // not to depend on the prefix.
    EXPECT_EQ(choice.segment(1)->toolTip(),
              app::terminal::trading::trailDistanceOptions("x")[1].tooltip);
    const QImage image = choice.grab().toImage();
    // Both samples sit at the same offset inside segments of equal width, so a colour difference
    // comes from how the selected one is drawn and not from where it was measured.
    const QPoint unselected = choice.segment(0)->mapTo(&choice, QPoint(6, 12));
    const QPoint selected = choice.segment(1)->mapTo(&choice, QPoint(6, 12));
    EXPECT_NE(image.pixelColor(unselected), image.pixelColor(selected));
    QTest::mouseClick(choice.segment(0), Qt::LeftButton);
    EXPECT_TRUE(picked);
}

}  // namespace
}  // namespace pm::test
