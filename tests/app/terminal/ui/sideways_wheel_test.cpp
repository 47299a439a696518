#include "app/terminal/ui/sideways_wheel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

// `notches` of the wheel (down where negative, up where positive) over
// `target` at its centre, with the keyboard's modifiers.
void turn(QWidget& target, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at = QRectF(target.rect()).center();
    QWheelEvent wheel(at, target.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&target, &wheel);
    test::drainEvents();
}

// A table of `columns` columns 120 wide and forty rows, in a view 300 x 200, scrolled by the
// pixel as the account tables are.
std::unique_ptr<QTableWidget> tableOf(int columns) {
    auto table = std::make_unique<QTableWidget>(40, columns);
    table->horizontalHeader()->setDefaultSectionSize(120);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->resize(300, 200);
    table->show();
    test::drainEvents();
    return table;
}

// Shift with the wheel scrolls the columns of a table that has some out of view, over its rows
// and over its header, a line a notch and back; the wheel alone scrolls its rows; where every
// column shows, Shift and the wheel keep Qt's own meaning (a page of rows).
TEST(SidewaysWheel, ShiftWithTheWheelScrollsTheColumnsOutOfView) {
    scrollSidewaysWithShift();
    const auto wide = tableOf(8);
    QScrollBar& across = *wide->horizontalScrollBar();
    QScrollBar& down = *wide->verticalScrollBar();
    ASSERT_GT(across.maximum(), 0);

    turn(*wide->viewport(), -1, Qt::ShiftModifier);
    EXPECT_GT(across.value(), 0) << "a turn down moves on to the columns at the end";
    EXPECT_EQ(down.value(), 0) << "the rows stay";
    const int oneNotch = across.value();
    EXPECT_LT(oneNotch, across.pageStep()) << "lines, not a page";
    turn(*wide->viewport(), 1, Qt::ShiftModifier);
    EXPECT_EQ(across.value(), 0) << "and back";

    turn(*wide->horizontalHeader()->viewport(), -1, Qt::ShiftModifier);
    EXPECT_EQ(across.value(), oneNotch) << "over the header too";
    EXPECT_EQ(down.value(), 0);
    across.setValue(0);

    turn(*wide->viewport(), -1, Qt::NoModifier);
    EXPECT_GT(down.value(), 0) << "the wheel alone scrolls the rows";
    EXPECT_EQ(across.value(), 0);

    const auto narrow = tableOf(2);
    ASSERT_EQ(narrow->horizontalScrollBar()->maximum(), 0);
    turn(*narrow->viewport(), -1, Qt::ShiftModifier);
    EXPECT_GT(narrow->verticalScrollBar()->value(), 0) << "nothing to its sides: Qt's own";
}

}  // namespace
}  // namespace pm::app::terminal
