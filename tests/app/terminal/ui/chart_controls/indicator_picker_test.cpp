/*
 * Exercises the indicator picker through its search field, result rows, on-chart rows and barrier,
 * on a real chart controller and window. A test fills the controller, calls open() to start the
 * picker coroutine and find its dialog, sends input, and lets settle() process what follows. The
 * results are read from the dialog's highlight and badges and from the controller's indicator list
 * and undo stack. The coroutine is finished once the dialog has closed, which tests read from the
 * stored task.
 */
#include "app/terminal/ui/chart_controls/indicator_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/terminal/chart_controls/study_picker.h"
#include "app/terminal/ui/chart_controls/indicator_picker_rows.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"
#include "chart/study_indicator.h"
#include "core/clock.h"
#include "market/studies/study_registry.h"
#include "support/run_task.h"
#include "support/widget_probes.h"

namespace pm::app::terminal::ui {
namespace {

// Keeps the order of the list, so comparing the ids also checks where a new indicator was put.
std::vector<QString> idsOf(const std::vector<std::shared_ptr<chart::Indicator>>& list) {
    std::vector<QString> ids;
    for (const auto& indicator : list) {
        ids.push_back(indicator->id());
    }
    return ids;
}

using pm::test::settle;

class IndicatorPickerTest : public ::testing::Test {
  protected:
    // The context must be on the window before open(), because the picker's overlays are reached
    // through it.
    IndicatorPickerTest() { WindowContext::install(&window); }
    // The opener is cleared first because it outlives the fixture and a test may have captured a
    // local in it. The dialog is then rejected and settled while the controller is still alive, so
    // the coroutine can end before the chart is disposed. The controller is null if the test
    // destroyed it itself.
    ~IndicatorPickerTest() override {
        setIndicatorSettingsOpener({});
        if (dialog)
            dialog->reject();
        settle();
        if (controller)
            controller->dispose();
    }

    IndicatorPickerDialog& open(int width = 1000, int height = 700) {
        window.resize(width, height);
        window.show();
        settle();
        // The task is kept in the fixture so that the coroutine stays owned while the dialog is
        // open and tests can ask whether it has finished. A second open() in one test replaces it,
        // so the earlier picker should be closed by then.
        picker.emplace(showIndicatorPicker(&window, *controller));
        settle();
        dialog = window.findChild<IndicatorPickerDialog*>();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    template <typename T = QWidget>
    T* find(const QString& key) const {
        // Searches by object name and then narrows the type, so both an unknown name and a widget
        // of another type give null.
        return dynamic_cast<T*>(dialog->findChild<QWidget*>(key));
    }
    QLineEdit* search() const { return find<QLineEdit>(QStringLiteral("indicator-search")); }
    void type(const QString& text) {
        // Emptying the field first makes the typed text the whole query instead of an addition to
        // the last one.
        search()->clear();
        QTest::keyClicks(search(), text);
    }
    void key(Qt::Key key) { QTest::keyClick(search(), key); }
    bool shown(const QString& key) const {
        QWidget* widget = find(key);
        // Asks whether the widget would be visible inside the dialog, so a hidden parent between
        // the two counts as not shown.
        return widget != nullptr && widget->isVisibleTo(dialog);
    }
    StudyResultRow* result(const char* studyId) const {
        return find<StudyResultRow>(QStringLiteral("indicator-") + QLatin1String(studyId));
    }
    OverlayHost& overlays() { return WindowContext::of(&window).overlays(); }

    core::FakeClock clock;
    // Declared after the clock it is built on, so it is destroyed before it.
    std::unique_ptr<chart::ChartController> controller =
        std::make_unique<chart::ChartController>(clock);
    QWidget window;
    std::optional<QCoro::Task<void>> picker;
    // A QPointer turns null when the dialog is deleted, which lets a test check the deletion
    // without touching freed memory.
    QPointer<IndicatorPickerDialog> dialog;
};

TEST_F(IndicatorPickerTest, OpensOverTheBarrierInsideTheWindowWithTheSearchFocused) {
    IndicatorPickerDialog& d = open(500, 400);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(overlays().barrierShown());
    // The picker keeps 48 pixels of the window free in both directions: 500 by 400 leaves 452 by
    // 352.
    EXPECT_EQ(d.size(), QSize(500 - 48, 400 - 48));
    // Focus can be observed only in the active window, so the dialog is activated before the
    // check.
    QApplication::setActiveWindow(&d);
    settle();
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_EQ(find<QLabel>(QStringLiteral("indicator-picker-title"))->text(), "Indicators");
    EXPECT_EQ(search()->placeholderText(), "Search");
    EXPECT_FALSE(shown(QStringLiteral("indicators-on-chart"))) << "no indicators: no list";
    EXPECT_EQ(d.rowHeight(), IndicatorPickerDialog::kCompactRowHeight) << "a narrow window";

    QTest::mouseClick(find<QToolButton>(QStringLiteral("indicator-picker-close")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(overlays().barrierShown());
    EXPECT_TRUE(picker->isReady());
    EXPECT_EQ(dialog, nullptr) << "deleted once closed";
}

TEST_F(IndicatorPickerTest, ABigWindowGetsTheLargestPickerAndTheBarrierOrEscapeCloseIt) {
    IndicatorPickerDialog& d = open(1400, 1000);
    // At 1400 by 1000 the window no longer sets the size; the picker stops at its own maximum.
    EXPECT_EQ(d.size(), QSize(IndicatorPickerDialog::kMaxWidth, IndicatorPickerDialog::kMaxHeight));
    EXPECT_EQ(d.rowHeight(), IndicatorPickerDialog::kRowHeight);
    QTest::keyClick(search(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(picker->isReady());

    // The first picker has finished, so its task can be replaced and the barrier tried as a second
    // way to close.
    open(1400, 1000);
    QWidget* barrier = overlays().widgetIn(OverlayHost::Layer::barrier);
    ASSERT_NE(barrier, nullptr);
    // A click without a position goes to the centre of the widget; this one is placed near the
    // corner.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(picker->isReady());
    EXPECT_FALSE(overlays().barrierShown());
}

TEST_F(IndicatorPickerTest, OnChartRowsNameStudiesWithTheirInputsAndBuiltInsWithoutSettings) {
    controller->addIndicator(chart::StudyIndicator::volume());
    controller->addIndicator(std::make_shared<chart::SmaIndicator>(20));
    open();
    EXPECT_TRUE(shown(QStringLiteral("indicators-on-chart")));
    auto* volume = find<OnChartRow>(QStringLiteral("on-chart-vol#1"));
    auto* sma = find<OnChartRow>(QStringLiteral("on-chart-sma(20)"));
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(sma, nullptr);
    EXPECT_TRUE(volume->text().startsWith(QStringLiteral("Vol  "))) << volume->text().toStdString();
    EXPECT_EQ(sma->text(), "SMA 20");
    // A study has a settings button, while the built-in moving average offers only removal.
    EXPECT_NE(find(QStringLiteral("on-chart-settings-vol#1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("on-chart-settings-sma(20)")), nullptr);
    auto* remove = find<QToolButton>(QStringLiteral("on-chart-remove-sma(20)"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->size(), QSize(32, 32));
    EXPECT_EQ(remove->toolTip(), "Remove");

    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_EQ(idsOf(controller->indicators()), (std::vector<QString>{"vol#1"}));
    EXPECT_EQ(find(QStringLiteral("on-chart-sma(20)")), nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "the picker stays open";
}

TEST_F(IndicatorPickerTest, TheNoMatchTextQuotesTheQueryAsTypedAndEnterThenDoesNothing) {
    open();
    // The outer spaces matter: they are ignored nowhere in the message, which quotes the query
    // exactly as typed.
    type(QStringLiteral("  zzq "));
    EXPECT_TRUE(dialog->results().empty());
    EXPECT_FALSE(shown(QStringLiteral("indicator-results")));
    ASSERT_TRUE(shown(QStringLiteral("indicator-no-match")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("indicator-no-match"))->text(),
              "No indicators match \"  zzq \"");
    // With no results there is nothing to highlight, so neither key may add an indicator or close
    // the picker.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(controller->indicators().empty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(IndicatorPickerTest, ArrowsStopAtBothEndsTypingResetsAndEnterAddsTheHighlighted) {
    // The low window makes the result list taller than its view, which the scroll check below
    // relies on.
    open(1000, 300);
    EXPECT_EQ(dialog->results().size(), terminal::chart_controls::chartableStudies().size());
    key(Qt::Key_Up);
    EXPECT_EQ(dialog->highlight(), 0);
    const int last = static_cast<int>(dialog->results().size()) - 1;
    // Sends last + 3 presses although last are enough from row 0, so the three extra ones show
    // that the highlight does not wrap.
    for (int i = 0; i <= last + 2; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(dialog->highlight(), last);
    auto* scroll = find<QScrollArea>(QStringLiteral("indicator-results"));
    // The bottom edge of the last row less the height of the view gives the offset. Ten rows of 40
    // pixels in a view of 250 would give 400 - 250 = 150.
    EXPECT_EQ(scroll->verticalScrollBar()->value(),
              (last + 1) * dialog->rowHeight() - scroll->viewport()->height())
        << "the last row sits at the bottom of the view";
    key(Qt::Key_Up);
    EXPECT_EQ(dialog->highlight(), last - 1);

    // Capitals show that the search ignores case, and the highlight was near the end, so a 0 below
    // proves that typing resets it.
    type(QStringLiteral("RELATIVE STRENGTH"));
    EXPECT_EQ(dialog->highlight(), 0);
    ASSERT_FALSE(dialog->results().empty());
    const auto first = dialog->results().front();
    EXPECT_TRUE(result(first->meta().id.c_str())->highlighted());
    // Enter leaves the picker open and the query in place, so a second press adds another instance
    // of the same study with its own number.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    const QString id = QString::fromStdString(first->meta().id);
    EXPECT_EQ(idsOf(controller->indicators()), (std::vector<QString>{id + "#1", id + "#2"}));
    EXPECT_EQ(result(first->meta().id.c_str())->badge(), 2);

    QTest::mouseClick(find<QToolButton>(QStringLiteral("on-chart-remove-") + id + "#1"),
                      Qt::LeftButton);
    settle();
    // The removed number 1 is free again and is reused, but the new instance goes to the end of
    // the list, giving #2 before #1.
    key(Qt::Key_Return);
    EXPECT_EQ(idsOf(controller->indicators()), (std::vector<QString>{id + "#2", id + "#1"}));
}

TEST_F(IndicatorPickerTest, CompactAddingAPaneStudyRemovesTheOneItPushesOutInOneEntry) {
    // With room for one pane study, adding a second must push the first out.
    controller->setMaxPaneStudies(1);
    open(600, 700);
    EXPECT_EQ(dialog->rowHeight(), IndicatorPickerDialog::kCompactRowHeight);
    type(QStringLiteral("rsi"));
    QTest::mouseClick(result("rsi"), Qt::LeftButton);
    settle();
    ASSERT_EQ(idsOf(controller->indicators()), (std::vector<QString>{"rsi#1"}));
    EXPECT_EQ(find(QStringLiteral("on-chart-rsi#1"))->height(),
              IndicatorPickerDialog::kCompactRowHeight);
    // Taken after the first study was added, so the difference below counts only what the second
    // click records. Adding one study and removing the other make a single entry, so they are
    // undone together.
    const auto history = controller->undoStack().size();
    type(QStringLiteral("macd"));
    QTest::mouseClick(result("macd"), Qt::LeftButton);
    settle();
    EXPECT_EQ(idsOf(controller->indicators()), (std::vector<QString>{"macd#1"}));
    EXPECT_EQ(controller->undoStack().size(), history + 1);
}

TEST_F(IndicatorPickerTest, AHiddenStudyKeepsItsRowAndBadgeAPaneStudyOutOfViewHasNeither) {
    controller->addIndicator(
        std::make_shared<chart::StudyIndicator>(market::studyById("rsi"), false, "rsi#1"));
    controller->addIndicator(
        std::make_shared<chart::StudyIndicator>(market::studyById("macd"), false, "macd#1"));
    // Hiding does not free the pane: the hidden study still takes the single place, which leaves
    // the older one out of view.
    controller->setIndicatorHidden("macd#1", true);
    controller->setMaxPaneStudies(1);  // the most recent, macd, keeps the pane
    open();
    EXPECT_NE(find(QStringLiteral("on-chart-macd#1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("on-chart-rsi#1")), nullptr);
    // The badge counts what has a row on the chart, so it is 1 for the hidden study and 0 for the
    // one pushed out.
    EXPECT_EQ(result("macd")->badge(), 1);
    EXPECT_EQ(result("rsi")->badge(), 0);
}

TEST_F(IndicatorPickerTest, HoverHighlightsAndTheTintFadesIn) {
    open();
    type(QStringLiteral("average"));
    ASSERT_GE(dialog->results().size(), 2u);
    // The second row is used because the highlight starts at 0, so hovering over the first would
    // change nothing.
    StudyResultRow* second = result(dialog->results()[1]->meta().id.c_str());
    // The event is built by hand and sent straight to the row, so the test does not depend on
    // where the real cursor is. No button is held, which makes it a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), second->mapToGlobal(QPointF(10, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(second, &move);
    settle();
    EXPECT_EQ(dialog->highlight(), 1);
    EXPECT_TRUE(second->highlighted());
    // The highlight changes at once but the tint is animated, so the test waits for it to reach
    // its end value.
    test::processEventsUntil([&] { return second->tint() >= 1.0; });
    EXPECT_DOUBLE_EQ(second->tint(), 1.0);
}

TEST_F(IndicatorPickerTest, SettingsOpenThroughTheOpenerAndThePickerShowsTheEditAfterwards) {
    struct Seen {
        QString uid;
        int calls = 0;
    } seen;
    // The opener replaces the real settings dialog with a coroutine that ends without suspending.
    // It removes the indicator, a change the picker can show only if it refreshes after the opener
    // has completed.
    setIndicatorSettingsOpener(
        [&seen](QWidget*, chart::ChartController& c, QString uid) -> QCoro::Task<void> {
            ++seen.calls;
            seen.uid = uid;
            c.removeIndicator(uid);  // stands for an edit made in the dialog
            co_return;
        });
    controller->addIndicator(chart::StudyIndicator::volume());
    open();
    QTest::mouseClick(find<QToolButton>(QStringLiteral("on-chart-settings-vol#1")), Qt::LeftButton);
    settle();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.uid, "vol#1");
    EXPECT_EQ(find(QStringLiteral("on-chart-vol#1")), nullptr) << "refreshed after it closed";
    // The picker is still open behind the settings, so its barrier must remain.
    EXPECT_TRUE(overlays().barrierShown());
}

TEST_F(IndicatorPickerTest, TheChartGoingClosesThePicker) {
    open();
    // Destroys the chart under an open picker, which must end its coroutine and take down the
    // barrier without a user closing it. The fixture's destructor then finds no controller to
    // dispose.
    controller.reset();
    settle();
    EXPECT_TRUE(picker->isReady());
    EXPECT_FALSE(overlays().barrierShown());
}

}  // namespace
}  // namespace pm::app::terminal::ui
