/*
 * Tests the indicator settings dialog against a real chart controller: edits show on the chart at
 * once, while the undo history gets one entry on OK and none on another close. The fixture adds a
 * study, opens the dialog and types into its fields; tests then compare the study on the chart,
 * the undo entries and the depth of the open edit group. After a closing action, finish() must run
 * before the final state is read, because the dialog's coroutine completes there. Further tests
 * cover number parsing, language, painting, button layout and placement.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/indicator_settings.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "indicator_settings_fixture.h"

namespace pm::app::terminal::ui {
namespace {

using SettingsDialog = IndicatorSettingsFixture;

// Gives JSON null when the study stores no length of its own, so a default that was never edited
// does not compare equal to a number.
core::Json lengthOf(const std::shared_ptr<const chart::StudyIndicator>& indicator) {
    return indicator->inputs().value("length", core::Json());
}

TEST_F(SettingsDialog, OkWithoutChangesLeavesNoEntryAndTakesDownItsBarrier) {
    add("bb", "bb#1");
    IndicatorSettingsDialog* shown = open("bb#1");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(context->overlays().barrierShown());
    // The dialog holds an edit group open for as long as it is shown; its depth must be back at 0
    // after closing.
    EXPECT_EQ(chart->editDepth(), 1);
    EXPECT_LE(shown->width(), IndicatorSettingsDialog::kMaxWidth);
    EXPECT_EQ(find<QTabWidget>(QStringLiteral("indicator-tabs"))->currentIndex(), 0);
    QTest::mouseClick(button("indicator-ok"), Qt::LeftButton);
    finish();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(chart->editDepth(), 0);
    EXPECT_FALSE(context->overlays().barrierShown());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SettingsDialog, OkKeepsTheEditsAsOneEntry) {
    add("bb", "bb#1");
    open("bb#1");
    // Pressing Enter replaces the study on the chart immediately, inside the open group.
    enter(field("input-length"), QStringLiteral("30"));
    enter(field("input-mult"), QStringLiteral("2.5"));
    EXPECT_EQ(entries(), 0u) << "single replacements inside the group record nothing";
    QTest::mouseClick(button("indicator-ok"), Qt::LeftButton);
    finish();
    EXPECT_EQ(lengthOf(onChart("bb#1")), 30);
    EXPECT_EQ(onChart("bb#1")->inputs()["mult"], 2.5);
    ASSERT_EQ(entries(), 1u);
    // The two field edits end up as one undo step of the edit kind.
    EXPECT_EQ(chart->undoStack().back()->edit.kind, chart::ChartEditKind::editIndicator);
}

TEST_F(SettingsDialog, EveryOtherCloseRestoresTheOldValuesWithoutAnEntry) {
    enum class Close { cancel, closeButton, escape, barrier };
    for (const Close how : {Close::cancel, Close::closeButton, Close::escape, Close::barrier}) {
        // A new controller for each way of closing, so an entry or a group left by one round
        // cannot affect the next.
        chart = std::make_unique<chart::ChartController>(clock);
        // Kept to compare with after closing.
        const auto unedited = add("bb", "bb#1");
        open("bb#1");
        enter(field("input-length"), QStringLiteral("30"));
        ASSERT_EQ(lengthOf(onChart("bb#1")), 30) << "the chart shows the change at once";
        switch (how) {
            case Close::cancel:
                QTest::mouseClick(button("indicator-cancel"), Qt::LeftButton);
                break;
            case Close::closeButton:
                QTest::mouseClick(button("indicator-close"), Qt::LeftButton);
                break;
            case Close::escape:
                QTest::keyClick(field("input-length"), Qt::Key_Escape);
                break;
            case Close::barrier:
                QTest::mouseClick(context->overlays().widgetIn(OverlayHost::Layer::barrier),
                                  Qt::LeftButton);
                break;
        }
        finish();
        // Compares pointers, so the very object from before the edit must be back on the chart,
        // not an equal copy.
        EXPECT_EQ(onChart("bb#1"), unedited) << static_cast<int>(how);
        EXPECT_EQ(entries(), 0u) << static_cast<int>(how);
        EXPECT_EQ(chart->editDepth(), 0);
    }
}

TEST_F(SettingsDialog, IntegerInputsClampBeforeTheyDropTheFraction) {
    add("bb", "bb#1");
    open("bb#1");
    QLineEdit* length = field("input-length");
    EXPECT_EQ(length->text(), QStringLiteral("20"));
    EXPECT_EQ(length->width(), IndicatorSettingsDialog::kControlWidth);
    struct Row {
        const char* typed;
        const char* shown;
        int applied;
    };
    // The allowed range is 1 to 5000. "12.7" is inside it and loses its fraction to give 12, while
    // "1e30" is brought down to 5000 first, since converting it to an integer directly would
    // overflow.
    for (const Row& row :
         {Row{"0", "1", 1}, Row{"12.7", "12", 12}, Row{"1e30", "5000", 5000}, Row{"-7", "1", 1}}) {
        enter(length, QString::fromLatin1(row.typed));
        EXPECT_EQ(length->text(), QString::fromLatin1(row.shown)) << row.typed;
        EXPECT_EQ(lengthOf(onChart("bb#1")), row.applied) << row.typed;
        // A JSON 12.0 compares equal to 12, so the stored number type needs its own check.
        EXPECT_TRUE(lengthOf(onChart("bb#1")).is_number_integer());
    }
}

TEST_F(SettingsDialog, JunkPutsTheLastTextBackAndAnEqualValueReportsNothing) {
    add("bb", "bb#1");
    open("bb#1");
    QLineEdit* mult = field("input-mult");
    EXPECT_EQ(mult->text(), QStringLiteral("2.0"));
    mult->setFocus();
    mult->selectAll();
    QTest::keyClicks(mult, QStringLiteral("abc"));
    field("input-length")->setFocus();  // leaving the field commits
    EXPECT_EQ(mult->text(), QStringLiteral("2.0"));
    // The stored inputs hold only values that were set, so an empty object means the study still
    // runs on its defaults.
    EXPECT_EQ(onChart("bb#1")->inputs(), core::Json::object()) << "nothing was applied";
    // "2" parses to the value already in use: the field is rewritten as "2.0", but no input is
    // stored.
    enter(mult, QStringLiteral("2"));
    EXPECT_EQ(mult->text(), QStringLiteral("2.0"));
    EXPECT_EQ(onChart("bb#1")->inputs(), core::Json::object()) << "an equal value reports nothing";
}

// Switches the app to a language for one test.
struct LanguageScope {
    explicit LanguageScope(i18n::AppLocale locale) { use(locale); }
    // Returns to English whatever was set before, so later tests see English texts and number
    // formats.
    ~LanguageScope() { use(i18n::AppLocale::en); }
    static void use(i18n::AppLocale locale) {
        // The number format and the language setting are two separate pieces of shared state, and
        // both have to be switched.
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
    }
};

TEST_F(SettingsDialog, ADecimalCommaIsReadInGerman) {
    // Must come before open(), so the fields are filled in the German format. It is also destroyed
    // last, after the dialog has finished.
    const LanguageScope german(i18n::AppLocale::de);
    add("bb", "bb#1");
    open("bb#1");
    QLineEdit* mult = field("input-mult");
    EXPECT_EQ(mult->text(), QStringLiteral("2,0"));
    enter(mult, QStringLiteral("1,5"));
    EXPECT_EQ(onChart("bb#1")->inputs()["mult"], 1.5);
    EXPECT_EQ(mult->text(), QStringLiteral("1,5"));
    QTest::mouseClick(button("indicator-ok"), Qt::LeftButton);
    finish();
}

TEST_F(SettingsDialog, MenusAndSwitchesStoreTheirValues) {
    // Stores a source that the menu does not offer, to see how the dialog shows it.
    add("bb", "bb#1", false, {.inputs = core::Json::parse(R"({"source":"typical"})")});
    open("bb#1");
    QComboBox* source = menu("input-source");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->count(), 8);
    EXPECT_EQ(source->itemText(0), QStringLiteral("Close"));
    EXPECT_EQ(source->currentIndex(), -1) << "a value outside the eight shows no selection";
    // Emits the signal for a choice by the user, because setting the index from code would not
    // send it. The emission alone leaves the index unchanged, so the 5 checked below comes from
    // the dialog's own refresh.
    emit source->activated(5);
    EXPECT_EQ(onChart("bb#1")->inputs()["source"], "hlc3");
    EXPECT_EQ(source->currentIndex(), 5);
    // The shown value in the chart's strong text, in the theme of the moment.
    for (const TerminalTheme& theme :
         {TerminalTheme::builtInLight(), TerminalTheme::builtInDark()}) {
        context->setTheme(theme);
        // A chart theme may have no strong text colour, in which case the normal text colour is
        // expected.
        const QColor strong = argb(theme.chart->textStrong.value_or(theme.chart->text));
        const QImage image = source->grab().toImage();
        bool inked = false;
        // One pixel of exactly this colour is enough; edges smoothed by antialiasing have blended
        // colours and do not match.
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = image.pixelColor(x, y) == strong;
        EXPECT_TRUE(inked) << theme.id.toStdString();
    }
    QComboBox* maType = menu("input-maType");
    EXPECT_EQ(maType->currentText(), QStringLiteral("SMA"));
    emit maType->activated(1);
    EXPECT_EQ(onChart("bb#1")->inputs()["maType"], "EMA");
    QTest::mouseClick(button("indicator-ok"), Qt::LeftButton);
    finish();

    add("vol", "vol#1");
    open("vol#1");
    auto* prevClose = find<QCheckBox>(QStringLiteral("input-prevClose"));
    ASSERT_NE(prevClose, nullptr);
    EXPECT_FALSE(prevClose->isChecked());
    prevClose->click();
    EXPECT_EQ(onChart("vol#1")->inputs()["prevClose"], true);
}

TEST_F(SettingsDialog, DefaultsMoveTheVolumeStudyToItsOwnPaneAndLeaveOthersStrips) {
    // Starts as a strip with a fraction of 0.25, both different from the defaults, so the reset to
    // a separate pane and 0.18 can be seen.
    add("vol", "vol#1", true, {.stripFraction = 0.25});
    open("vol#1");
    enter(field("input-maLength"), QStringLiteral("50"));
    button("indicator-defaults")->setFocus();  // a focused field keeps what is typed
    QTest::mouseClick(button("indicator-defaults"), Qt::LeftButton);
    EXPECT_EQ(field("input-maLength")->text(), QStringLiteral("20"));
    const auto reset = onChart("vol#1");
    EXPECT_FALSE(reset->strip());
    EXPECT_DOUBLE_EQ(reset->stripFraction(), 0.18);
    EXPECT_EQ(reset->inputs()["maLength"], 20);
    QTest::mouseClick(button("indicator-ok"), Qt::LeftButton);
    finish();
    // Typing 50 and then resetting are two changes in one group, hence a single entry.
    EXPECT_EQ(entries(), 1u);

    // For a study that is not the volume study, the defaults leave the strip fraction alone: 0.3
    // stays 0.3.
    add("rsi", "rsi#1", false, {.stripFraction = 0.3});
    open("rsi#1");
    QTest::mouseClick(button("indicator-defaults"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(onChart("rsi#1")->stripFraction(), 0.3);
}

TEST_F(SettingsDialog, AFocusedFieldKeepsWhatIsTyped) {
    add("bb", "bb#1");
    open("bb#1");
    QLineEdit* length = field("input-length");
    enter(length, QStringLiteral("30"));
    ASSERT_TRUE(length->hasFocus());
    // After Enter the cursor stands at the end with nothing selected, so the "5" is appended to
    // "30" and makes 305.
    QTest::keyClicks(length, QStringLiteral("5"));
    emit button("indicator-defaults")->clicked();  // Defaults without taking the focus
    EXPECT_EQ(length->text(), QStringLiteral("305"));
    // Field and chart differ on purpose here: the chart has the default 20, while the focused
    // field keeps the uncommitted 305.
    EXPECT_EQ(lengthOf(onChart("bb#1")), 20);
    field("input-mult")->setFocus();
    EXPECT_EQ(lengthOf(onChart("bb#1")), 305) << "leaving the field commits what it holds";
}

TEST_F(SettingsDialog, ABuiltInOrAnUnknownIdOpensNothing) {
    chart->addIndicator(std::make_shared<chart::SmaIndicator>(20));
    // The first id is on the chart but is not a study with settings; the second is not there at
    // all. Both must end the task at once, without opening an edit group or raising the barrier.
    for (const char* id : {"sma(20)", "nothing#1"}) {
        EXPECT_EQ(open(id), nullptr) << id;
        EXPECT_TRUE(task->isReady()) << id;
        EXPECT_EQ(chart->editDepth(), 0) << id;
        EXPECT_FALSE(context->overlays().barrierShown());
        task.reset();
    }
}

TEST_F(SettingsDialog, AStudyWithoutInputsSaysSo) {
    // Searches the registry for a study without inputs that needs only bars, so the test is not
    // tied to one id.
    const auto* study = [] {
        for (const auto& candidate : market::allStudies()) {
            if (candidate->meta().inputs.empty() &&
                candidate->meta().needs == market::StudyNeeds::bars) {
                return candidate.get();
            }
        }
        // The cast gives both return statements the same type, which the lambda's deduced return
        // type requires.
        return static_cast<const market::Study*>(nullptr);
    }();
    ASSERT_NE(study, nullptr);
    add(study->meta().id.c_str(), "none#1");
    open("none#1");
    auto* none = find<QLabel>(QStringLiteral("inputs-none"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("This indicator has no inputs."));
}

TEST_F(SettingsDialog, TheSelectedTabIsMarkedInTheAccentColourAndItsLabelIsStrong) {
    add("bb", "bb#1");
    IndicatorSettingsDialog* shown = open("bb#1");
    ASSERT_NE(shown, nullptr);
    QTabBar* bar = find<QTabWidget>(QStringLiteral("indicator-tabs"))->tabBar();
    const ChartControlsStyle style = ChartControlsStyle::of(bar);
    // If the two colours were equal, the pixel checks below could not tell the marker from the
    // label.
    ASSERT_NE(style.accent, style.textStrong);
    const QImage image = bar->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto colourAt = [&](QPoint at) {
        // Widget positions are logical, while the image has device pixels. At a ratio of 2, the
        // point (10, 5) is read at (20, 10).
        return image.pixelColor((QPointF(at) * ratio).toPoint());
    };
    const QRect inputs = bar->tabRect(0);
    const QRect style_ = bar->tabRect(1);
    // The marker is looked for at the bottom edge of the tab, under the middle of its label.
    EXPECT_EQ(colourAt({inputs.center().x(), inputs.bottom()}), style.accent);
    EXPECT_NE(colourAt({style_.center().x(), style_.bottom()}), style.accent);
    // Some pixel of each label has its colour: strong when selected, muted otherwise.
    const auto inks = [&](const QRect& box, const QColor& colour) {
        // Stops short of the lowest rows so that the marker at the bottom is not taken for label
        // text.
        for (int y = box.top(); y < box.bottom() - 2; ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (colourAt({x, y}) == colour)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inks(inputs, style.textStrong));
    EXPECT_TRUE(inks(style_, style.textSoft));
}

TEST_F(SettingsDialog, CancelAndOkStandUnderEachOtherWhenTheRowIsTooNarrow) {
    add("bb", "bb#1");
    IndicatorSettingsDialog* shown = open("bb#1");
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->buttonsStacked());
    EXPECT_EQ(button("indicator-cancel")->y(), button("indicator-ok")->y());
    // Leaves only 40 pixels beyond Defaults and OK for Cancel, the gaps and the margins, which
    // forces the buttons to stack.
    shown->setFixedWidth(button("indicator-defaults")->sizeHint().width() +
                         button("indicator-ok")->sizeHint().width() + 40);
    // The new width takes effect when the pending layout events are processed.
    pm::test::drainEvents();
    ASSERT_TRUE(shown->buttonsStacked());
    QPushButton* cancel = button("indicator-cancel");
    QPushButton* ok = button("indicator-ok");
    EXPECT_GT(ok->y(), cancel->y() + cancel->height() - 1) << "OK comes under Cancel";
    EXPECT_EQ(ok->geometry().right(), cancel->geometry().right()) << "both at the end";
    // The stacked buttons must also lie within 24 pixels of the dialog's right edge, not merely
    // line up with each other.
    EXPECT_GT(ok->geometry().right(), shown->width() - 24);
}

TEST_F(SettingsDialog, ClosingTheChartWithTheDialogOpenTouchesNothing) {
    add("bb", "bb#1");
    open("bb#1");
    enter(field("input-length"), QStringLiteral("30"));
    // The edit group is still open when the controller is destroyed, so closing must not try to
    // restore anything on it. From here on chart is null and helpers that read it cannot be used.
    chart.reset();  // the symbol window went, and its desk's chart with it
    finish();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(context->overlays().barrierShown());
}

TEST_F(SettingsDialog, ClosingTheWindowEndsTheDialogAsCancel) {
    const auto unedited = add("bb", "bb#1");
    open("bb#1");
    enter(field("input-length"), QStringLiteral("30"));
    // The dialog is destroyed as a child of the window without having been accepted, so the
    // coroutine must restore the old study and close the group on the surviving chart.
    window.reset();  // the dialog goes with its window
    finish();
    EXPECT_EQ(onChart("bb#1"), unedited);
    EXPECT_EQ(chart->editDepth(), 0);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(SettingsDialog, OpenedFromAnotherDialogItSitsOverTheWindowAndLeavesItsBarrier) {
    add("bb", "bb#1");
    auto* picker = new QDialog(window.get());
    picker->resize(300, 300);
    picker->show();
    // Stands for the barrier of the dialog that was open first. The settings dialog did not raise
    // it and so must not lower it.
    context->overlays().showBarrier();
    // Starts the task directly because open() would pass the window as the parent instead of the
    // picker.
    task.emplace(showIndicatorSettings(picker, chart.get(), QStringLiteral("bb#1")));
    QCoreApplication::processEvents();
    auto* shown = picker->findChild<IndicatorSettingsDialog*>();
    ASSERT_NE(shown, nullptr);
    // The picker is only 300 wide, so reaching the full width shows that its size is not the
    // limit.
    EXPECT_EQ(shown->width(), IndicatorSettingsDialog::kMaxWidth) << "placed by the window";
    shown->reject();
    finish();
    EXPECT_TRUE(context->overlays().barrierShown()) << "the picker's barrier stays up";
    // The test raised this barrier itself, so it also takes it down.
    context->overlays().hideBarrier();
}

TEST(SettingsDialogPlacement, AtMost460By620InsideTheWindowsInset) {
    struct Row {
        QRect window;
        int content;
        bool compact;
        QRect placed;
    };
    // Row one: the width stops at 460 and the height at 620, centred at (1000 - 460) / 2 = 270 and
    // (800 - 620) / 2 = 90. Row two is only as high as its content, 300. The compact row keeps an
    // inset of 12, so 400 - 24 = 376. The last keeps 24, so 440 - 48 = 392, and the window's own
    // origin is added: x = 100 + 24 = 124, y = 50 + (700 - 400) / 2 = 200.
    const Row rows[] = {
        {{0, 0, 1000, 800}, 900, false, {270, 90, 460, 620}},
        {{0, 0, 1000, 800}, 300, false, {270, 250, 460, 300}},
        {{0, 0, 400, 500}, 900, true, {12, 12, 376, 476}},
        {{100, 50, 440, 700}, 400, false, {124, 200, 392, 400}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IndicatorSettingsDialog::placement(row.window, row.content, row.compact),
                  row.placed);
    }
}

}  // namespace
}  // namespace pm::app::terminal::ui
