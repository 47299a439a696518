#include "app/terminal/ui/whole_rows_scroll_area.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace pm::app::terminal {
namespace {

// A form of 20-point rows in an area 50 points high: the viewport ends above the row its foot
// would cut, and follows the rows as they scroll; rows that fit need nothing held back.
TEST(WholeRowsScrollArea, ItsViewportEndsAboveARowItWouldCut) {
    auto window = std::make_unique<QWidget>();
    auto* area = new WholeRowsScrollArea(window.get());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* form = new QWidget();
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < 6; ++i) {
        auto* row = new QLabel(QStringLiteral("Margin required"));
        row->setFixedHeight(20);
        rows->addWidget(row);
    }
    area->setWidget(form);
    area->setGeometry(0, 0, 200, 50);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(area->heldBack(), 10);
    EXPECT_EQ(area->viewport()->height(), 40);
    area->verticalScrollBar()->setValue(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(area->heldBack(), 15) << "the third row starts 35 points down";
    area->resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(area->heldBack(), 0);
}

}  // namespace
}  // namespace pm::app::terminal
