// The strategy panel over the strategy controller on the local floor server: the unsaved row,
// saving through the dialog, the plain-language view, the sliders and the pending notice.

#include "app/strategy/ui/strategy_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include "app/settings/terminal_theme.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/ui/bot_actions.h"
#include "app/strategy/ui/rule_text.h"
#include "app/strategy/ui/strategy_editor.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "controller_views_fixture.h"
#include "core/clock.h"
#include "core/detach.h"
#include "support/widget_probes.h"

namespace pm::app::strategy {
namespace strategy_panel_test {

using namespace std::chrono_literals;

// One input with default 14 and range 5..50, so the plain-language view shows one slider. Tests
// swap "top 3" for "top 2" or "top 1" to get a different draft that still checks, so that phrase
// has to stay in the text once. The closing line break lets a test append a further rule on a line
// of its own.
const QString kWithInput = QStringLiteral(
    "strategy \"s\"\nuniverse all\ninput lookback = 14 (5..50)\n"
    "score ta.roc(close, lookback)\npick top 3\nrebalance hourly\n");

// Adds the panel and the save dialog's steps to the controller, window, context and clock of the
// base fixture. A test calls showPanel first; until then panel is null and the save helpers can't
// run.
class PanelOnTheFloor : public test::ControllerViewsTest<test::FloorTest> {
  protected:
    explicit PanelOnTheFloor(floor::FloorOptions options = test::floorOptions())
        : ControllerViewsTest(std::move(options)) {}

    // The window is the panel's parent and deletes it, so the raw pointer is for looking only. The
    // window is shown before settling because a Qt child of a hidden window reports isVisible() as
    // false, whatever the panel decided.
    StrategyPanel& showPanel(StrategyPanelOptions options = {}) {
        panel = new StrategyPanel(*controller, std::move(options), window.get());
        panel->resize(window->size());
        window->show();
        pm::test::settle();
        return *panel;
    }

    // Empty text stands for no snack bar, which is what answerDialog waits to see end.
    QString snackBarText() const {
        const terminal::SnackBar* bar = terminal::currentSnackBar(context->overlays());
        return bar ? bar->text() : QString();
    }

    // Presses Save, fills the dialog and waits for the snack bar.
    QString saveWith(const QString& note, bool applyNow = false, bool pressEnter = false) {
        // The bar of an earlier save would end the wait in answerDialog at once and hand back the
        // old message.
        terminal::clearSnackBars(context->overlays());
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        return answerDialog(note, applyNow, pressEnter);
    }

    // Takes over once something has asked for the dialog, whether the Save button or a direct
    // saveDraft call. It doesn't clear old snack bars, so a caller that may have one on screen
    // does that first, as saveWith does.
    QString answerDialog(const QString& note, bool applyNow, bool pressEnter = false) {
        SaveDialog* dialog = nullptr;
        // The dialog opens from the event loop, so it is looked up again on each turn. A child can
        // be found before it is shown, hence the second condition.
        EXPECT_TRUE(test::processEventsUntil([&] {
            dialog = window->findChild<SaveDialog*>();
            return dialog && dialog->isVisible();
        }));
        // A failed EXPECT goes on running, and ASSERT can't be used in a function that returns a
        // value, so the null dialog is stopped by hand.
        if (!dialog)
            return {};
        // Read before the dialog is submitted, while the pointer is still good. A null choice
        // means that the dialog offers no timing.
        lastDialogHadTiming = dialog->nowChoice() != nullptr;
        dialog->note()->setText(note);
        // Asking for "now" in a dialog without that choice does nothing here; the caller sees it
        // in the returned message.
        if (applyNow && dialog->nowChoice())
            dialog->nowChoice()->setChecked(true);
        // Return in the note field and a click on Save have to lead to the same save.
        if (pressEnter)
            QTest::keyClick(dialog->note(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The result comes after a round trip to the floor server, hence the longer limit.
        // Refusals are reported in a snack bar too, so this also ends when nothing was saved.
        EXPECT_TRUE(test::processEventsUntil([&] { return !snackBarText().isEmpty(); }, 20s));
        return snackBarText();
    }

    StrategyPanel* panel = nullptr;
    // Written by each answerDialog that finds its dialog, so it speaks of the latest one.
    bool lastDialogHadTiming = false;
};

// Walks one draft through its states: nothing written, unsaved, saved as v1, changed and
// discarded, then saved as v2. Each step builds on the version left by the one before.
TEST_F(PanelOnTheFloor, UnsavedRowSavesVersionsAndDiscardsWithABot) {
    showPanel();
    EXPECT_FALSE(panel->unsavedLabel()->isVisible()) << "nothing written";
    controller->edit(QStringLiteral("  \n "));
    EXPECT_FALSE(panel->unsavedLabel()->isVisible()) << "blanks only";

    controller->edit(kWithInput);
    EXPECT_TRUE(panel->unsavedLabel()->isVisible());
    EXPECT_EQ(panel->unsavedLabel()->text(), "Unsaved changes");
    EXPECT_FALSE(panel->discardButton()->isVisible()) << "no bot yet";
    EXPECT_EQ(panel->saveButton()->text(), "Save v1");
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    {  // the unsaved text is drawn in the warning colour
        const QImage image = pm::test::rendered(*panel);
        // The label's place is mapped into the panel's coordinates because the image is of the
        // whole panel. QRect's right and bottom are the last pixels inside, so the loops use <=: a
        // label at x 10 that is 100 wide is scanned from 10 to 109.
        const QRect where(panel->unsavedLabel()->mapTo(panel, QPoint()),
                          panel->unsavedLabel()->size());
        const QColor warning =
            terminal::argb(terminal::WindowContext::themeOf(panel).chrome.warning);
        bool found = false;
        for (int x = where.left(); x <= where.right() && !found; ++x) {
            for (int y = where.top(); y <= where.bottom() && !found; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                // Smoothed glyph edges blend with the background, so a near match is enough: a red
                // of 200 accepts 177 to 223. One such opaque pixel proves the colour.
                found = pixel.alpha() == 255 && std::abs(pixel.red() - warning.red()) < 24 &&
                        std::abs(pixel.green() - warning.green()) < 24 &&
                        std::abs(pixel.blue() - warning.blue()) < 24;
            }
        }
        EXPECT_TRUE(found);
    }

    EXPECT_EQ(saveWith(QStringLiteral("  ")),
              "Saved as v1. A running bot trades it from its next rebalance.");
    EXPECT_FALSE(lastDialogHadTiming) << "the bot isn't running";
    ASSERT_EQ(controller->versions().size(), 1u);
    EXPECT_EQ(controller->versions().front().note, std::nullopt) << "blanks are no note";
    EXPECT_FALSE(panel->unsavedLabel()->isVisible());

    // The comparison with the saved version leaves out white space at the ends, so this draft
    // counts as saved.
    controller->edit(controller->current()->text + QStringLiteral("\n   "));
    EXPECT_FALSE(panel->unsavedLabel()->isVisible()) << "white space around is no change";
    // replace() changes the string it is called on, so it works on a copy of the constant.
    controller->edit(QString(kWithInput).replace(QStringLiteral("top 3"), QStringLiteral("top 2")));
    EXPECT_EQ(panel->saveButton()->text(), "Save v2");
    ASSERT_TRUE(controller->hasBot()) << "a saved bot is one, started or not";
    ASSERT_TRUE(panel->discardButton()->isVisible());
    QTest::mouseClick(panel->discardButton(), Qt::LeftButton);
    EXPECT_EQ(controller->text(), controller->current()->text);
    EXPECT_FALSE(panel->unsavedLabel()->isVisible());

    controller->edit(QString(kWithInput).replace(QStringLiteral("top 3"), QStringLiteral("top 2")));
    EXPECT_EQ(saveWith(QStringLiteral(" x "), false, true),
              "Saved as v2. A running bot trades it from its next rebalance.");
    // The list has the newest version in front. Spaces around a real note are kept, while the note
    // of blanks above became no note at all.
    EXPECT_EQ(controller->versions().front().note, " x ") << "sent as typed";
}

// The view keeps the rules of the last draft that checked, while the editor and the Save button
// follow the draft as it stands.
TEST_F(PanelOnTheFloor, ADraftWithErrorsKeepsTheLastGoodRules) {
    showPanel();
    controller->edit(kWithInput);
    StrategyEnglish* english = panel->english();
    ASSERT_TRUE(english->ruleList()->isVisible());
    const std::size_t good = english->ruleList()->ruleViews().size();
    // With no rules to begin with, the equal count after the error would prove nothing.
    ASSERT_GT(good, 0u);
    EXPECT_FALSE(english->doesNotCheck()->isVisible());
    EXPECT_EQ(english->sliders().size(), 1u);

    // "pick top" without its number is the error.
    controller->edit(kWithInput + QStringLiteral("pick top\n"));
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    EXPECT_TRUE(english->doesNotCheck()->isVisible());
    EXPECT_EQ(english->doesNotCheck()->text(), "The text has errors: see Text.");
    EXPECT_EQ(english->ruleList()->ruleViews().size(), good) << "the last rules that checked";

    panel->setView(StrategyView::text);
    ASSERT_TRUE(panel->editor()->isVisible());
    EXPECT_EQ(panel->editor()->text(), controller->text());
}

// Every move rewrites the number in the strategy text, and a backtest waits for 600 ms without a
// further move.
TEST_F(PanelOnTheFloor, SliderMovesWithin600MsRunOneBacktest) {
    showPanel();
    controller->edit(kWithInput);
    ASSERT_EQ(panel->english()->sliders().size(), 1u);
    InputSlider* input = panel->english()->sliders().front();
    EXPECT_EQ(input->valueLabel()->text(), "14");
    // The slider counts steps from the lower bound, so its end is 50 - 5 = 45 and position 30
    // stands for 5 + 30 = 35.
    EXPECT_EQ(input->slider()->maximum(), 45);
    EXPECT_LE(input->maximumWidth(), InputSlider::kMaxWidth);

    int runs = 0;
    bool was = false;
    // Counts changes from idle to backtesting. The listener may be called several times during one
    // run, and without the remembered state each call would count as another run.
    const auto counting = controller->addListener([&] {
        if (controller->backtesting() && !was)
            ++runs;
        was = controller->backtesting();
    });
    for (const int position : {10, 20, 30}) {
        input->slider()->setValue(position);
        clock.advance(200ms);
        test::drainEvents();
        // The move edits the strategy text, and the view may build its sliders anew from it, so
        // the pointer is fetched again instead of trusting the old one.
        input = panel->english()->sliders().front();
    }
    // The moves came at 0, 200 and 400 ms and the clock now stands at 600. A wait counted from the
    // first move would have run out; one that restarts with each move has 400 ms to go.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(controller->text().contains(u"input lookback = 35 (5..50)"));
    EXPECT_EQ(panel->english()->sliders().front()->valueLabel()->text(), "35");
    clock.advance(600ms);
    // Waits for the run to begin and to end, since backtesting() is also false before it starts.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return runs > 0 && !controller->backtesting(); }, 60s));
    EXPECT_EQ(runs, 1);
    EXPECT_NE(controller->backtest(), nullptr);
}

TEST_F(PanelOnTheFloor, ARunningBotOffersTimingAndAnnouncesThePendingVersion) {
    int applied = 0;
    showPanel({.applyNow = [&] { ++applied; }, .clock = &clock});
    controller->edit(kWithInput);
    // Saved while the bot is stopped, so v1 is what it trades once started and nothing is pending.
    saveWith(QString());
    test::runTask(controller->start());
    ASSERT_TRUE(controller->running());

    controller->edit(QString(kWithInput).replace(QStringLiteral("top 3"), QStringLiteral("top 2")));
    // No "now" is chosen, so v2 waits for the next rebalance while v1 goes on trading.
    saveWith(QString());
    EXPECT_TRUE(lastDialogHadTiming);
    ASSERT_EQ(controller->pendingVersion(), 2);
    PendingVersionNotice* notice = panel->english()->pendingNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->label()->text().startsWith(u"v2 takes over at the next rebalance"));
    EXPECT_TRUE(notice->label()->text().endsWith(u"Until then the bot trades v1."));
    ASSERT_TRUE(notice->applyButton()->isVisible());
    EXPECT_EQ(notice->applyButton()->text(), "Apply v2 now");
    // The panel hands the click to the action it was given. That action just counts, so v2 is
    // still pending for the block below.
    QTest::mouseClick(notice->applyButton(), Qt::LeftButton);
    EXPECT_EQ(applied, 1);
    {  // Without its owner's action the notice asks before it rebalances.
        // An empty action makes the notice open its own confirmation dialog.
        auto* own = new PendingVersionNotice(*controller, {}, window.get());
        own->setVersion(2, true);
        own->show();
        QTest::mouseClick(own->applyButton(), Qt::LeftButton);
        RebalanceNowDialog* asked = nullptr;
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return (asked = window->findChild<RebalanceNowDialog*>()) != nullptr; }));
        QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
        pm::test::settle();
        EXPECT_EQ(controller->pendingVersion(), 2) << "cancelled: nothing rebalanced";
        delete own;
    }

    // Applying v3 at once also ends the wait of v2: no version is left pending.
    controller->edit(QString(kWithInput).replace(QStringLiteral("top 3"), QStringLiteral("top 1")));
    EXPECT_EQ(saveWith(QStringLiteral("now"), true), "Saved as v3 and rebalanced.");
    EXPECT_FALSE(controller->pendingVersion().has_value());

    test::runTask(controller->pause());
    controller->edit(kWithInput);
    saveWith(QString());
    EXPECT_FALSE(lastDialogHadTiming) << "a paused bot trades nothing until it starts";
}

TEST_F(PanelOnTheFloor, ARefusedSaveShowsWhyAndCancelSavesNothing) {
    showPanel();
    controller->edit(QStringLiteral("strategy \"x\"\nscore (close"));
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    // The Save button is disabled for a draft with errors, so the save is started directly to
    // reach the refusal. The coroutine reads its captures through the lambda object, so the lambda
    // is a named local that stays alive while the coroutine is suspended; a temporary would be
    // gone by then.
    const auto save = [&]() -> QCoro::Task<void> { co_await saveDraft(panel, *controller); };
    core::detach(save(), QStringLiteral("save"));
    EXPECT_EQ(answerDialog(QString(), false), "The strategy has errors.");
    EXPECT_TRUE(controller->versions().empty());

    controller->edit(kWithInput);
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    SaveDialog* dialog = nullptr;
    ASSERT_TRUE(
        test::processEventsUntil([&] { return (dialog = window->findChild<SaveDialog*>()); }));
    EXPECT_EQ(dialog->width(), SaveDialog::kWidth);
    EXPECT_EQ(dialog->note()->maxLength(), 200);
    EXPECT_EQ(dialog->windowTitle(), "Save v1");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Lets the event loop finish taking the dialog down before the lookup that expects none.
    pm::test::settle();
    EXPECT_TRUE(controller->versions().empty());
    EXPECT_EQ(window->findChild<SaveDialog*>(), nullptr);
}

// The same panel and helpers on a floor that has the bot feature closed.
class ClosedPanelOnTheFloor : public PanelOnTheFloor {
  protected:
    ClosedPanelOnTheFloor() : PanelOnTheFloor(test::closedBotFloor()) {}
};

TEST_F(ClosedPanelOnTheFloor, ShowsNoUnsavedRowNoSlidersAndTheTextReadOnly) {
    ASSERT_TRUE(controller->closed());
    showPanel({.applyNow = [] {}});
    // The controller still takes a draft while the bot is closed; the panel just offers no way to
    // save it.
    controller->edit(kWithInput);
    EXPECT_FALSE(panel->unsavedLabel()->isVisible());
    EXPECT_FALSE(panel->saveButton()->isVisible());
    EXPECT_FALSE(panel->english()->inputsBlock()->isVisible());
    panel->setView(StrategyView::text);
    ASSERT_TRUE(panel->closedText()->isVisible());
    EXPECT_TRUE(panel->closedText()->isReadOnly());
    EXPECT_EQ(panel->closedText()->toPlainText(), kWithInput) << "no saved version: the draft";

    // A save the floor refuses for the closed feature says so.
    const auto save = [&]() -> QCoro::Task<void> { co_await saveDraft(panel, *controller); };
    core::detach(save(), QStringLiteral("save"));
    // The draft has no errors, so the refusal can come from the closed feature alone.
    EXPECT_EQ(answerDialog(QString(), false), "The Bot is closed for now.");
}

}  // namespace strategy_panel_test
}  // namespace pm::app::strategy
