// The quick-quantity strip over a desk on the fake exchange.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "../symbol_desk_fixture.h"
#include "app/terminal/ui/quick_qty_panel.h"

namespace pm::test {
namespace {

using app::terminal::ui::QuickQtyPanel;

// The strip is 200 px wide and sits 6 px below the chip: for the first row x = 300 + 20 - 100 =
// 220 and y = 20 + 20 + 6 = 46. The third would be centred at x = 680 but is held at 800 - 200 - 4
// = 596. In the last row the limit at the end falls below zero, and the 4 px at the start win.
TEST(QuickQtyPanelRules, PlacementBelowTheChipInsideTheArea) {
    const struct {
        QRect chip;
        int width;
        QPoint at;
    } rows[] = {
        {QRect(300, 20, 40, 20), 800, QPoint(220, 46)},  // centred on the chip
        {QRect(10, 20, 40, 20), 800, QPoint(4, 46)},     // held 4 px inside the start
        {QRect(760, 20, 40, 20), 800, QPoint(596, 46)},  // and the end
        {QRect(10, 20, 40, 20), 150, QPoint(4, 46)},     // an area narrower than the strip
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QuickQtyPanel::placeFor(row.chip, row.width), row.at) << row.chip.x();
    }
}

// No value means that there is nothing to set: an empty field or zeros alone. Leading zeros are
// otherwise ignored, and a number too long for the type stops at the upper bound.
TEST(QuickQtyPanelRules, TypedQuantities) {
    EXPECT_EQ(QuickQtyPanel::typedQty(""), std::nullopt);
    EXPECT_EQ(QuickQtyPanel::typedQty("0"), std::nullopt);
    EXPECT_EQ(QuickQtyPanel::typedQty("000"), std::nullopt);
    EXPECT_EQ(QuickQtyPanel::typedQty("25"), 25);
    EXPECT_EQ(QuickQtyPanel::typedQty("0025"), 25);
    EXPECT_EQ(QuickQtyPanel::typedQty("99999999999999999999999"), 9'000'000'000'000'000)
        << "saturates instead of wrapping";
}

// Tests of the live strip over an open desk. The strip writes to the desk's shared quantity, so
// most checks compare the field's text with desk->quickQty(); the two may differ on purpose.
class QuickQtyPanelView : public SymbolDeskTest {
  protected:
    // The strip refers to the desk, and its callback counts in a member declared after it, which
    // would be destroyed before it. Resetting the strip here ends it while both still exist.
    ~QuickQtyPanelView() override { strip.reset(); }

    // The quantity is set before the strip is built, since the strip takes its opening text from
    // the desk and does not follow later changes made elsewhere.
    QuickQtyPanel& show(std::int64_t qty = 1) {
        open();
        desk->setQuickQty(qty);
        strip = std::make_unique<QuickQtyPanel>(*desk, [this] { ++closed; });
        strip->show();
        strip->activateWindow();
        return *strip;
    }
    // A missing button is reported but still returned as null, so the caller's next use of it
    // would crash after the message.
    QPushButton* button(const char* key) {
        auto* found = strip->findChild<QPushButton*>(key);
        EXPECT_NE(found, nullptr) << key;
        return found;
    }

    std::unique_ptr<QuickQtyPanel> strip;
    int closed = 0;
};

TEST_F(QuickQtyPanelView, OpensWithTheSharedQuantitySelected) {
    auto& strip = show(7);
    EXPECT_EQ(strip.width(), 200);
    EXPECT_EQ(strip.field()->text(), "7");
    EXPECT_EQ(strip.field()->selectedText(), "7");
    // The 7 is selected, so the first key replaces it; without the selection the digits would be
    // added to it.
    QTest::keyClicks(strip.field(), "12");
    EXPECT_EQ(strip.field()->text(), "12") << "typing replaces the value";
    EXPECT_EQ(desk->quickQty(), 12);
}

TEST_F(QuickQtyPanelView, NudgesStayAtOne) {
    auto& strip = show(1);
    QTest::mouseClick(button("quick-qty-minus"), Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 1);
    EXPECT_EQ(strip.field()->text(), "1");
    // The arrow keys keep the same floor of 1 as the minus button. From there two steps up give 3.
    QTest::keyClick(strip.field(), Qt::Key_Down);
    EXPECT_EQ(desk->quickQty(), 1);
    QTest::keyClick(strip.field(), Qt::Key_Up);
    QTest::keyClick(strip.field(), Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(desk->quickQty(), 3);
    EXPECT_EQ(strip.field()->text(), "3");
    // The cursor stands behind the single digit, so further typing continues the number.
    EXPECT_EQ(strip.field()->cursorPosition(), 1);
    QTest::mouseClick(strip.findChild<QWidget*>("quick-qty-down"), Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 2);
    // The keys work wherever the focus is inside the strip.
    button("quick-qty-plus")->setFocus();
    QTest::keyClick(button("quick-qty-plus"), Qt::Key_Up);
    EXPECT_EQ(desk->quickQty(), 3);
}

TEST_F(QuickQtyPanelView, ClearKeepsTheSharedQuantity) {
    auto& strip = show(7);
    auto* clear = button("quick-qty-clear");
    EXPECT_EQ(clear->text(), "C");
    EXPECT_EQ(clear->toolTip(), "Clear the field");
    QTest::mouseClick(clear, Qt::LeftButton);
    // Clearing empties the field alone. The desk keeps 7, and the plus button counts from there
    // and fills the field again with 8.
    EXPECT_EQ(strip.field()->text(), "");
    EXPECT_EQ(desk->quickQty(), 7);
    QTest::mouseClick(button("quick-qty-plus"), Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 8) << "the old quantity plus one";
    EXPECT_EQ(strip.field()->text(), "8");
    QTest::mouseClick(button("quick-qty-reset"), Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 1);
}

TEST_F(QuickQtyPanelView, TypingSetsAtOnceAndZeroIsDropped) {
    auto& strip = show(7);
    QTest::keyClicks(strip.field(), "0");
    EXPECT_EQ(strip.field()->text(), "0");
    EXPECT_EQ(desk->quickQty(), 7);
    strip.field()->selectAll();
    // The letter is dropped as it is typed, so the digits join to 25, which reaches the desk
    // without Enter.
    QTest::keyClicks(strip.field(), "2x5");
    EXPECT_EQ(strip.field()->text(), "25") << "digits only";
    EXPECT_EQ(desk->quickQty(), 25) << "before Enter";
    EXPECT_EQ(closed, 0);
    QTest::keyClick(strip.field(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    // The callback here merely counts and leaves the strip alive, so Escape can be tried on the
    // same strip after Return.
    QTest::keyClick(strip.field(), Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
}

TEST_F(QuickQtyPanelView, PresetsAreAlwaysOffered) {
    auto& strip = show(3);
    auto* top = button("quick-qty-1000");
    EXPECT_TRUE(top->isEnabled());
    EXPECT_EQ(top->text(), "1000");
    EXPECT_EQ(top->toolTip(), "Set quantity to 1000");
    EXPECT_EQ(top->height(), 32);
    QTest::mouseClick(top, Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 1000);
    EXPECT_EQ(strip.field()->text(), "1000");
    desk->setQuickQty(4);
    EXPECT_EQ(strip.field()->text(), "1000") << "a change elsewhere is not shown";
    // The step starts from the desk's 4 and not from the 1000 in the field, so the result is 5 and
    // not 1001.
    QTest::mouseClick(button("quick-qty-plus"), Qt::LeftButton);
    EXPECT_EQ(desk->quickQty(), 5) << "but the buttons start from it";
}

}  // namespace
}  // namespace pm::test
