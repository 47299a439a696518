// The ticket's exits section: the bracket rows with their tick lists, and the auto-trail block;
// offscreen over a desk on the fake exchange.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include "app/i18n/fmt.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/ticket/ticket_presenter.h"
#include "ticket_view_fixture.h"

namespace pm::test {
namespace {

using app::terminal::ui::ToggleSwitch;

// Reads the entries in list order, so that comparing the result checks the order and the number of
// choices as well as their texts.
QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    return items;
}

// The first argument scales the steps 4, 8, 12, 16, 20, 24, 32, 40, 56, 76, 100; the second is a
// count that must also be in the list. With scale 5 the count 200 is already there as 5 x 40, so
// the list stays at eleven entries.
TEST(TicketExitsPresenter, TickChoicesAreScaledDistinctAndAscending) {
    using app::terminal::ui::bracketTickChoices;
    EXPECT_EQ(bracketTickChoices(5, 200),
              (std::vector<std::int64_t>{20, 40, 60, 80, 100, 120, 160, 200, 280, 380, 500}));
    // At scale 1 the count 37 is no step, so it is put in between 32 and 40 and makes a twelfth
    // entry.
    EXPECT_EQ(bracketTickChoices(1, 37),
              (std::vector<std::int64_t>{4, 8, 12, 16, 20, 24, 32, 37, 40, 56, 76, 100}));
    EXPECT_EQ(bracketTickChoices(1, 0).size(), 11u) << "a count of 0 adds nothing";
    // At scale 2 the steps end at 200, so a larger count becomes the last entry.
    EXPECT_EQ(bracketTickChoices(2, 1000).back(), 1000);
    const auto& fmt = app::i18n::Fmt::current();
    EXPECT_EQ(app::terminal::ui::bracketTickText(1, fmt), "1 tick");
    // A count of 0 gets no entry in the list but still has a tooltip, in the plural.
    EXPECT_EQ(app::terminal::ui::bracketFieldTooltip("Stop loss, price", 0, fmt),
              "Stop loss, price in 0 ticks");
}

// Tests of the exits section share this opening. The ticket starts on the buy side, so the entry
// price is the ask of 125.01, and bracket prices lie whole ticks of 0.01 from it.
class TicketExitsView : public TicketViewTest {
  protected:
    // A contract priced so that its tick scale is 5.
    void openScaled() {
        open();
        quote(125.0, 124.99, 125.01);
        panel();
    }
};

// The list, the price field and the model's tick count show one value. A typed price becomes a
// count of ticks from the entry, and the list and tooltip are then written from that count.
TEST_F(TicketExitsView, TheTickListIsScaledAndATypedCountJoinsIt) {
    openScaled();
    auto* list = find<QComboBox>("ticket-tp-ticks");
    auto* field = find<QLineEdit>("ticket-tp-price");
    EXPECT_EQ(list->width(), 92);
    EXPECT_EQ(itemsOf(list),
              QStringList({"20 ticks", "40 ticks", "60 ticks", "80 ticks", "100 ticks", "120 ticks",
                           "160 ticks", "200 ticks", "280 ticks", "380 ticks", "500 ticks"}));
    // Compared with the model's own count, so the check does not depend on which count a new
    // ticket starts with.
    EXPECT_EQ(list->currentText(), QString("%1 ticks").arg(model().tpTicks()));
    EXPECT_FALSE(field->isEnabled()) << "the take profit is off";

    QTest::mouseClick(find("ticket-tp-switch"), Qt::LeftButton);
    ASSERT_TRUE(model().takeProfitOn());
    ASSERT_TRUE(field->isEnabled());
    // 125.01 + 37 x 0.01 = 125.38. The count is not one of the scaled steps, so the list gains an
    // entry for it.
    typeInto(field, "125.38");  // 37 ticks above the entry of 125.01
    EXPECT_EQ(model().tpTicks(), 37);
    EXPECT_EQ(field->text(), "125.38");
    // 37 falls between 20 and 40, the first two steps, so it stands at index 1.
    EXPECT_EQ(itemsOf(list).at(1), "37 ticks");
    EXPECT_EQ(list->currentText(), "37 ticks");
    EXPECT_EQ(field->toolTip(), "Take profit, price in 37 ticks");

    typeInto(field, "125.01");  // at the entry
    EXPECT_EQ(model().tpTicks(), 0);
    EXPECT_EQ(list->currentIndex(), -1) << "no choice for 0";
    EXPECT_EQ(field->toolTip(), "Take profit, price in 0 ticks");
    // The added 37 leaves the list once the count moves on, which brings it back to the eleven
    // steps.
    EXPECT_EQ(list->count(), 11);

    // Losing the focus shows the price the count sends.
    typeInto(field, "abc");
    // Text that is no price leaves the count at 0, so on leaving, the field is written again from
    // the entry: 125.01 + 0 ticks.
    leave(field);
    EXPECT_EQ(field->text(), "125.01");
}

TEST_F(TicketExitsView, TheListWorksWhileItsBracketIsOff) {
    openScaled();
    auto* list = find<QComboBox>("ticket-tp-ticks");
    auto* field = find<QLineEdit>("ticket-tp-price");
    ASSERT_FALSE(field->isEnabled());
    const int start = list->currentIndex();
    // The Up key needs an entry above the current one, and start - 1 is used as an index below.
    ASSERT_GT(start, 0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    // The unscaled steps times 5, in the order of the list. If the list stood at "100 ticks",
    // index 4, Up would choose 5 x 16 = 80.
    const std::int64_t chosen =
        5 * std::vector<std::int64_t>{4, 8, 12, 16, 20, 24, 32, 40, 56, 76, 100}[start - 1];
    EXPECT_EQ(model().tpTicks(), chosen);
    // The choice reaches the desk as well as the ticket's model, although the bracket itself is
    // still off.
    EXPECT_EQ(desk->quickTpTicks(), chosen) << "the shared count";
    // The disabled field still follows the list: 80 ticks above the ask would be 125.01 + 0.80 =
    // 125.81.
    EXPECT_EQ(field->text(), model().formatPrice(125.01 + chosen * 0.01));
}

// The switch shows on only while the stop loss and the trail are both on. The model keeps the
// trail's own setting apart from that, so turning the stop loss off hides the trail without
// forgetting it.
TEST_F(TicketExitsView, TheAutoTrailNeedsTheStopLossAndKeepsItsSwitch) {
    openScaled();
    auto* trail = find<ToggleSwitch>("ticket-auto-trail");
    EXPECT_FALSE(trail->isEnabled());
    EXPECT_FALSE(trail->isOn());
    EXPECT_EQ(trail->toolTip(), "Auto trail moves a stop: turn on Stop loss first");
    EXPECT_FALSE(find("ticket-trail-step")->isVisible());

    QTest::mouseClick(find("ticket-sl-switch"), Qt::LeftButton);
    ASSERT_TRUE(model().stopLossOn());
    EXPECT_TRUE(trail->isEnabled());
    EXPECT_TRUE(trail->toolTip().startsWith("Trail the stop once the trade is in profit. Runs"));
    QTest::mouseClick(trail, Qt::LeftButton);
    ASSERT_TRUE(model().trailOn());
    EXPECT_TRUE(trail->isOn());
    EXPECT_TRUE(find("ticket-trail-step")->isVisible());
    EXPECT_TRUE(find("ticket-trail-worth")->isVisible());

    QTest::mouseClick(find("ticket-sl-switch"), Qt::LeftButton);
    EXPECT_FALSE(trail->isEnabled());
    EXPECT_FALSE(trail->isOn());
    EXPECT_TRUE(model().trailOn()) << "kept for when the stop loss comes back";
    EXPECT_FALSE(find("ticket-trail-step")->isVisible());
    QTest::mouseClick(find("ticket-sl-switch"), Qt::LeftButton);
    // No second tap on the trail is needed: the kept setting brings back both the switch and its
    // fields.
    EXPECT_TRUE(trail->isOn());
    EXPECT_TRUE(find("ticket-trail-step")->isVisible());
}

TEST_F(TicketExitsView, TicksToAtrSwapsTheFieldsAndKeepsTheStep) {
    openScaled();
    model().setStopLossOn(true);
    model().setTrailOn(true);
    // The distance is set here so that the test does not depend on the plan a new ticket starts
    // with. copyWith changes the field named and keeps the others.
    model().setTrailPlan(model().trailPlan().copyWith({.distance = broker::TrailDistance::ticks}));
    for (const char* key : {"ticket-trail-start", "ticket-trail-by", "ticket-trail-step"}) {
        EXPECT_TRUE(find(key)->isVisible()) << key;
    }
    EXPECT_FALSE(find("ticket-trail-atr-multiple")->isVisible());
    // This pointer is used again after the swap: the step field belongs to both distances, so the
    // same widget must stay visible with its text.
    auto* step = find<QLineEdit>("ticket-trail-step");
    typeInto(step, "7");
    EXPECT_EQ(model().trailPlan().stepTicks, 7);

    QTest::mouseClick(find("ticket-trail-distance-atr"), Qt::LeftButton);
    EXPECT_EQ(model().trailPlan().distance, broker::TrailDistance::atr);
    for (const char* key :
         {"ticket-trail-start-atr", "ticket-trail-atr-multiple", "ticket-trail-atr-length"}) {
        EXPECT_TRUE(find(key)->isVisible()) << key;
    }
    EXPECT_FALSE(find("ticket-trail-start")->isVisible());
    EXPECT_FALSE(find("ticket-trail-by")->isVisible());
    EXPECT_TRUE(step->isVisible());
    EXPECT_EQ(step->text(), "7");
    EXPECT_EQ(
        find("ticket-trail-atr-length")->toolTip(),
        "The ATR's length, in bars of the chart's interval (" + desk->timeframe().label() + ")");
    // The spaces around the number must not stop it from being read.
    typeInto(find<QLineEdit>("ticket-trail-atr-multiple"), " 2.5 ");
    EXPECT_DOUBLE_EQ(model().trailPlan().atrMultiple, 2.5);
}

TEST_F(TicketExitsView, TheBreakEvenBoxAndItsRow) {
    openScaled();
    model().setStopLossOn(true);
    model().setTrailOn(true);
    // Starts from a known state, so that the click on the box has to turn break-even on and the
    // click on the row has to turn it off.
    model().setTrailPlan(model().trailPlan().copyWith({.breakEven = false}));
    auto* box = find<QCheckBox>("ticket-trail-break-even");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(model().trailPlan().breakEven);
    EXPECT_TRUE(box->isChecked());
    // A tap on the row beside the box flips it.
    auto* row = box->parentWidget();
    // The click is sent to the row widget itself, 4 pixels from its right edge, so it is the row's
    // own handling that flips the plan and the box.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    EXPECT_FALSE(model().trailPlan().breakEven);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(TicketExitsView, ARunningTrailShowsAlsoWithTheAutoTrailOff) {
    openScaled();
    EXPECT_FALSE(find("ticket-trail-running")->isVisible());
    auto position = positionWire("CLD", 2, 120.0);
    api::TrailStatusWire status;
    status.plan = QStringLiteral("{}");
    status.phase = QStringLiteral("trailing");
    // The trail arrives as part of a position in the account frame, not from the ticket's
    // settings, so the note shows while the stop loss and the auto trail are both off.
    position.trail = status;
    send(frame(accountWire({position})));
    drawFrame();
    auto* running = find<QLabel>("ticket-trail-running");
    EXPECT_TRUE(running->isVisible());
    // The word in brackets is the phase taken from the position's status.
    EXPECT_EQ(running->text(),
              "CLD already has a trail (trailing), running on the server; an order with Auto "
              "trail on replaces its plan. Manage it in Positions.");
    EXPECT_FALSE(model().trailOn());
}

TEST_F(TicketExitsView, AClosedSectionShowsOnlyItsHeader) {
    openScaled();
    EXPECT_TRUE(find("ticket-tp-price")->isVisible());
    // The header is the click target, and the open state is kept in the model.
    QTest::mouseClick(find("ticket-exits"), Qt::LeftButton);
    EXPECT_FALSE(model().exitsOpen());
    EXPECT_FALSE(find("ticket-tp-price")->isVisible());
    EXPECT_FALSE(find("ticket-auto-trail")->isVisible());
}

// Turning the wheel over the size slider or a tick list scrolls the ticket and leaves the order
// as it was, with or without the control in focus.
TEST_F(TicketExitsView, TheWheelScrollsTheTicketOverItsControls) {
    openScaled();
    window->resize(300, 420);  // short enough to scroll
    drawFrame();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Sends one wheel notch to the middle of the control; Qt counts a notch as 120, and a negative
    // value turns towards the user, which scrolls down. sendEvent returns once the event is
    // handled, so the results can be read right after it.
    const auto turn = [](QWidget* control, int delta) {
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    };
    auto* slider = find<QSlider>("ticket-size");
    auto* list = find<QComboBox>("ticket-tp-ticks");
    // The casts give both pointers one type, which the braced list needs.
    for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(list)}) {
        // The unfocused pass comes first, because nothing takes the focus away again after
        // setFocus.
        for (const bool focused : {false, true}) {
            if (focused) {
                control->setFocus();
            }
            const int size = slider->value();
            const QString ticks = list->currentText();
            const std::int64_t tpTicks = model().tpTicks();
            // Put back to the middle for each turn, so that there is room left to scroll down.
            bar->setValue(bar->maximum() / 2);
            const int before = bar->value();
            turn(control, -120);
            EXPECT_GT(bar->value(), before) << control->objectName().toStdString() << focused;
            EXPECT_EQ(slider->value(), size);
            EXPECT_EQ(list->currentText(), ticks);
            EXPECT_EQ(model().tpTicks(), tpTicks);
        }
    }
}

}  // namespace
}  // namespace pm::test
