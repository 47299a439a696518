/*
 * Checks the toolbar button that shows the chart's type and opens a menu to change it. The chart
 * controller holds the type: the button and the menu's rows follow it, whether a change comes from
 * a row or from elsewhere, and a pick goes back to it as one undoable edit. The tests click real
 * widgets and let events settle before they read the controller or the menu.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/terminal/ui/chart_controls/chart_type_button.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"
#include "chart/chart_style.h"
#include "core/clock.h"

namespace pm::app::terminal::ui {
namespace {

using chart::ChartType;

class ChartTypeButtonTest : public ::testing::Test {
  protected:
    ChartTypeButtonTest() {
        window.resize(1000, 600);
        button = new ChartTypeButton(controller, &window);
        window.show();
    }
    // The button uses the controller, so it is deleted before the controller is disposed. Deleting
    // it also takes it out of the window's children, so the window won't delete it a second time.
    ~ChartTypeButtonTest() override {
        delete button;
        controller.dispose();
    }
    // Several rounds, because handling one event can queue others, as when a menu opens or closes.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Returns null if the click opened no menu, so callers assert on it before use. The list
    // belongs to the menu; ask for it again after the menu has closed.
    ChartTypeList* openList() {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return button->openMenu() ? button->openMenu()->findChild<ChartTypeList*>() : nullptr;
    }

    core::FakeClock clock;
    chart::ChartController controller{clock};
    QWidget window;
    ChartTypeButton* button = nullptr;
};

TEST_F(ChartTypeButtonTest, MenuListsNineteenTypesInFiveGroupsWithTheCurrentBold) {
    // Set through the controller before the menu opens, so the button has to pick it up by itself.
    controller.setChartType(ChartType::renko);
    settle();
    EXPECT_EQ(button->shownType(), ChartType::renko);
    ChartTypeList* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(button->openMenu()->width(), ChartTypeButton::kMenuWidth);
    EXPECT_EQ(list->rows().size(), 19u);
    EXPECT_EQ(list->dividerCount(), 5);
    EXPECT_EQ(list->findChildren<QWidget*>(QStringLiteral("chart-type-divider")).size(), 5);
    int current = 0;
    for (ChartTypeRow* row : list->rows()) {
        EXPECT_EQ(row->isChecked(), row->type() == ChartType::renko);
        // The check mark is a widget that exists in the current row alone, not one hidden in the
        // others.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("chart-type-check")) != nullptr,
                  row->type() == ChartType::renko);
        current += row->isChecked();
        EXPECT_GE(row->height(), 32);
    }
    // The sum proves that Renko is really among the rows; the loop's comparisons would also hold
    // if it were missing.
    EXPECT_EQ(current, 1);
    // The volume footprint is a valid chart type but is not offered in this menu.
    EXPECT_EQ(list->findChild<QWidget*>(QStringLiteral("chart-type-volumeFootprint")), nullptr);
    EXPECT_EQ(list->rows().front()->objectName(), QStringLiteral("chart-type-bars"));
    EXPECT_EQ(list->rows().back()->objectName(), QStringLiteral("chart-type-pointAndFigure"));
}

TEST_F(ChartTypeButtonTest, PickingAppliesOnceAndTheCurrentTypeRecordsNothing) {
    const ChartType start = controller.style()->type;
    ChartTypeList* list = openList();
    ASSERT_NE(list, nullptr);
    // The row's name is built from the type's own name, so the test holds whatever type a new
    // controller starts with.
    auto* same = list->findChild<ChartTypeRow*>(QStringLiteral("chart-type-") +
                                                QLatin1String(chart::nameOf(start)));
    ASSERT_NE(same, nullptr);
    // Taken after the menu has opened, so the comparison covers nothing but the click.
    const std::size_t undoSteps = controller.undoStack().size();
    QTest::mouseClick(same, Qt::LeftButton);
    settle();
    EXPECT_EQ(controller.undoStack().size(), undoSteps) << "no edit for the type already shown";
    EXPECT_EQ(button->openMenu(), nullptr) << "the menu closes";

    // The first pick closed the menu, so a new list is needed; the old pointer must not be used.
    list = openList();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->findChild<ChartTypeRow*>(QStringLiteral("chart-type-kagi")),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(controller.style()->type, ChartType::kagi);
    // Exactly one step more, so a single undo takes the pick back.
    EXPECT_EQ(controller.undoStack().size(), undoSteps + 1);
    EXPECT_EQ(button->shownType(), ChartType::kagi);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Kagi"));
}

TEST_F(ChartTypeButtonTest, FollowsStylesRestoredElsewhereAndFootprintHasNoCurrentRow) {
    // Changes the style behind the button's back, to a type that has no row in the menu. The
    // button must still name it.
    controller.setStyle(controller.style()->copyWith(ChartType::volumeFootprint));
    settle();
    EXPECT_EQ(button->shownType(), ChartType::volumeFootprint);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Volume footprint"));
    ChartTypeList* list = openList();
    ASSERT_NE(list, nullptr);
    // With no matching row nothing may be checked, rather than falling back to some other type.
    for (ChartTypeRow* row : list->rows())
        EXPECT_FALSE(row->isChecked());
    EXPECT_EQ(list->findChild<QWidget*>(QStringLiteral("chart-type-check")), nullptr);
}

}  // namespace
}  // namespace pm::app::terminal::ui
