/*
 * Checks the theme search and its helpers directly, then drives the picker with simulated keys,
 * clicks and drags, both as a dialog in a wide window and as a sheet in a narrow one. The picker
 * runs as a detached coroutine that raises a flag when it ends; tests act on the picker, wait for
 * that flag, then read the appearance. A highlighted theme is merely a preview there, and it
 * becomes the stored theme when the user keeps it. Every test that opens the picker also closes
 * it, so the coroutine ends while the objects it uses still exist.
 */
#include "app/theme/theme_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/settings/appearance.h"
#include "app/settings/system_brightness.h"
#include "app/settings/theme_resolver.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "app/theme/themes.h"
#include "core/clock.h"
#include "core/detach.h"
#include "platform/animation_setting.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::theme {
namespace {

using pm::test::processEventsUntil;
using pm::test::runTask;

QStringList idsOf(const std::vector<TerminalThemePtr>& themes) {
    QStringList ids;
    for (const TerminalThemePtr& theme : themes) {
        ids << theme->id;
    }
    return ids;
}

// Each word of the query must be found, in whatever order: "light git" finds github-light. Case
// and the accent in "FRAPPÉ" make no difference.
TEST(MatchThemes, FoldsSplitsAndMatchesEveryWord) {
    const struct {
        const char* query;
        QStringList ids;
    } cases[] = {
        {"frappe", {"catppuccin-frappe"}},
        {"FRAPPÉ", {"catppuccin-frappe"}},
        {"frappé", {"catppuccin-frappe"}},
        {"rose", {"rose-pine"}},
        {"light git", {"github-light"}},
        {"solar dark", {"solarized-dark"}},
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(matchThemes(QString::fromUtf8(c.query))), c.ids) << c.query;
    }
    // Spaces around the word are dropped, and a blank query matches the whole list. Of the 21
    // themes 15 are dark, so adding a theme changes these numbers and the same counts in the tests
    // below.
    EXPECT_EQ(matchThemes(QStringLiteral(" Dark ")).size(), 15u);
    EXPECT_EQ(matchThemes(QString()).size(), 21u);
    EXPECT_EQ(matchThemes(QStringLiteral("   ")).size(), 21u);
}

// The locale belongs to a shared instance, so it is put back to English at the end; later tests
// compare English texts.
TEST(MatchThemes, TheLanguagesWordForDarkFindsTheDarkThemesToo) {
    runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::de));
    const QString word = i18n::t().appearance.mode.dark();
    // If the German word were "dark" itself, the search below would prove nothing about translated
    // words.
    ASSERT_NE(word.toLower(), "dark");
    EXPECT_EQ(matchThemes(word).size(), 15u);
    EXPECT_EQ(matchThemes(QStringLiteral("dark")).size(), 15u);
    runTask(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en));
}

// Folding also lowers the case: "Á" becomes "a" and "Ç" becomes "c".
TEST(Fold, SixteenCharactersOnly) {
    EXPECT_EQ(ThemePicker::fold(QStringLiteral("ÁàÂäÇéÈêËíÏóÔöÚü")),
              QStringLiteral("aaaaceeeeiiooouu"));
    // Accented letters outside the sixteen stay as they are, so "ñ" is not folded to "n".
    EXPECT_EQ(ThemePicker::fold(QStringLiteral("ñåîùû")), QStringLiteral("ñåîùû"));
}

TEST(RowHeight, GrowsWithTheTextScaleOnly) {
    const struct {
        bool sheet;
        double scale;
        double height;
    } cases[] = {
        {false, 1.3, 46.8}, {true, 1.3, 67.6}, {false, 0.9, 36}, {true, 0.9, 52}, {false, 1.0, 36}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ThemePicker::rowHeight(c.sheet, 14 * c.scale), c.height, 1e-9)
            << c.sheet << " " << c.scale;
    }
}

// The flag is set after the picker's task has finished, not when a key or click asks it to close.
// The coroutine keeps bare pointers, so what they point to must outlive it.
QCoro::Task<void> pickAndFlag(QWidget* context, shell::Appearance* appearance,
                              platform::AnimationSetting* animations, bool* done) {
    co_await showThemePicker(context, {.appearance = appearance, .animations = animations});
    *done = true;
}

// Each test gets its own window, appearance and empty store. The order of the members matters: the
// store comes before the appearance built on it, and the window after the objects its context
// points to.
class ThemePickerTest : public ::testing::Test {
  protected:
    ThemePickerTest() {
        window->resize(1000, 800);
        context = &terminal::WindowContext::install(window.get(), {.appearance = &appearance,
                                                                   .systemBrightness = &brightness,
                                                                   .timers = &clock,
                                                                   .styleWindow = false});
        window->show();
    }
    // The window goes first, while the appearance, brightness and clock its context was given
    // still exist; events left in the queue then run before those go too.
    ~ThemePickerTest() override {
        window.reset();
        pm::test::drainEvents();
    }

    // The width picks the form: 1000 opens the dialog and 600 the sheet. The resize is worked off
    // before opening, so the picker starts from the new width. The result stays null if no picker
    // becomes visible.
    ThemePicker* openPicker(int width = 1000) {
        window->resize(width, 800);
        pm::test::drainEvents();
        core::detach(pickAndFlag(window.get(), &appearance, &animations, &done),
                     QStringLiteral("test: "));
        ThemePicker* picker = nullptr;
        processEventsUntil([&] {
            // Hidden pickers are passed over, because a test that opens a second one may still
            // find the first among the window's children.
            for (ThemePicker* open : window->findChildren<ThemePicker*>()) {
                if (open->isVisible()) {
                    picker = open;
                }
            }
            return picker != nullptr;
        });
        pm::test::drainEvents();
        return picker;
    }
    // Waits for the picker's coroutine to end. The flag stays set afterwards, so a test that opens
    // the picker again must clear it first or this returns at once.
    bool closed() {
        return processEventsUntil([&] { return done; });
    }
    // The assertion leaves only this helper when the widget is null; the calling test goes on.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Presses the sheet's handle and moves the pointer `distance` down the window in `steps`
    // moves `stepMs` apart; the moves land where the pointer is on the moving sheet.
    QPoint pressHandle(ThemePicker* picker) {
        // The point must lie in the grip area, or the press would not begin a drag. It is returned
        // in window coordinates because the sheet moves during the drag, which would shift a point
        // held in its own.
        const QPoint handle(picker->width() / 2, 10);
        EXPECT_TRUE(picker->gripArea().contains(handle));
        QTest::mousePress(picker, Qt::LeftButton, {}, handle);
        return picker->mapTo(window.get(), handle);
    }
    QPoint dragBy(ThemePicker* picker, QPoint from, int distance, int steps, int stepMs) {
        QPoint at = from;
        for (int i = 1; i <= steps; ++i) {
            // Each position is worked out from the start, so rounding does not add up and the last
            // move lands on the full distance: 80 in 4 steps gives 20, 40, 60 and 80.
            at = from + QPoint(0, distance * i / steps);
            // Mapped anew for each move, since the move before may have shifted the sheet under
            // the pointer.
            QTest::mouseMove(picker, picker->mapFrom(window.get(), at), stepMs);
        }
        return at;
    }
    void releaseAt(ThemePicker* picker, QPoint at, int delayMs) {
        // The delay passes before the release is sent, so it is part of the drag's timing.
        QTest::mouseRelease(picker, Qt::LeftButton, {}, picker->mapFrom(window.get(), at), delayMs);
    }

    platform::InMemoryPreferencesStore store;
    shell::Appearance appearance{{.preferences = store, .themes = Themes::source()}};
    // System mode resolves to dark in these tests.
    shell::FixedBrightness brightness{shell::Brightness::dark};
    core::FakeClock clock;
    // Off by default, so the sheet's position can be read right after a release; the sliding test
    // turns it on.
    platform::FakeAnimationSetting animations{false};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
    bool done = false;
};

TEST_F(ThemePickerTest, OpeningPreviewsNothingAndShowsTheCurrentRow) {
    // A theme far enough down the list that showing its row needs scrolling.
    runTask(appearance.setTheme(QStringLiteral("github-dark")));
    ThemePicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->sheet());
    EXPECT_FALSE(appearance.previewId().has_value());
    EXPECT_EQ(picker->currentId(), "github-dark");
    ThemeRow* row = picker->row(QStringLiteral("github-dark"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isHighlighted());
    EXPECT_TRUE(row->isCurrent());
    // The design's row at the trader's text size.
    const int rowPixels =
        static_cast<int>(std::lround(36 * shell::textScale(appearance.textSize())));
    EXPECT_EQ(picker->rowPixels(), rowPixels);
    EXPECT_EQ(row->height(), rowPixels);
    // The scrolling may come only after the picker is visible, so it is waited for.
    ASSERT_TRUE(processEventsUntil([&] {
        return picker->list()->verticalScrollBar()->value() > 0;
    })) << "scrolled into view";
    // The row's geometry is relative to the scrolled content; taking off the scroll offset gives
    // its place in the viewport.
    const QRect inView =
        row->geometry().translated(0, -picker->list()->verticalScrollBar()->value());
    EXPECT_TRUE(picker->list()->viewport()->rect().contains(inView));
    auto* dialog = window->findChild<ThemePickerDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Asks the dialog which child holds its focus, which does not depend on the test window being
    // active as hasFocus() would.
    EXPECT_EQ(dialog->focusWidget(), picker->searchField());
    EXPECT_LE(dialog->width(), 420);
    EXPECT_LE(dialog->height(), 520);
    EXPECT_TRUE(context->overlays().barrierShown());
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

TEST_F(ThemePickerTest, TypingNordPreviewsItAndReturnKeepsIt) {
    ThemePicker* picker = openPicker();
    QTest::keyClicks(picker->searchField(), QStringLiteral("nord"));
    ASSERT_EQ(picker->matches().size(), 1u);
    EXPECT_EQ(appearance.previewId(), std::optional<QString>("nord"));
    EXPECT_EQ(context->theme().id, "nord") << "the window shows the preview";
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(closed());
    // Nord is a dark theme, so keeping it fills the dark slot.
    EXPECT_EQ(appearance.darkTheme(), "nord");
    EXPECT_FALSE(appearance.previewId().has_value());
    EXPECT_FALSE(context->overlays().barrierShown());
}

TEST_F(ThemePickerTest, NoMatchEndsThePreviewAndKeysDoNothing) {
    ThemePicker* picker = openPicker();
    QTest::keyClicks(picker->searchField(), QStringLiteral("dra"));
    EXPECT_EQ(appearance.previewId(), std::optional<QString>("dracula"));
    // The keys add to what is there, so the query is now "draxyz".
    QTest::keyClicks(picker->searchField(), QStringLiteral("xyz"));
    EXPECT_TRUE(picker->matches().empty());
    EXPECT_FALSE(picker->noMatches()->isHidden());
    EXPECT_EQ(picker->noMatches()->text(), "No themes match.");
    EXPECT_FALSE(appearance.previewId().has_value());
    // With nothing highlighted, Down has no row to move from and Return nothing to keep, so the
    // picker stays open.
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_EQ(picker->highlight(), -1);
    EXPECT_FALSE(done);
    picker->searchField()->clear();
    EXPECT_EQ(picker->matches().size(), 21u);
    EXPECT_EQ(picker->highlight(), 0);
    // The first row is previewed after the field is cleared, even though it is also the theme in
    // use.
    EXPECT_EQ(appearance.previewId(), std::optional<QString>("plovermint-dark"));
    QTest::keyClick(picker->searchField(), Qt::Key_Up);
    EXPECT_EQ(picker->highlight(), 0) << "clamped at the top";
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(appearance.previewId().has_value());
    EXPECT_EQ(appearance.darkTheme(), "plovermint-dark");
}

TEST_F(ThemePickerTest, HoverPreviewsAndOneClickKeepsInTheDialog) {
    ThemePicker* picker = openPicker();
    ThemeRow* dracula = picker->row(QStringLiteral("dracula"));
    picker->list()->ensureWidgetVisible(dracula);
    const QPointF inside = dracula->rect().center();
    // The enter event is sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(inside, inside, dracula->mapToGlobal(inside));
    QApplication::sendEvent(dracula, &enter);
    ASSERT_TRUE(processEventsUntil([&] { return dracula->isHighlighted(); }));
    EXPECT_EQ(appearance.previewId(), std::optional<QString>("dracula"));
    ThemeRow* nord = picker->row(QStringLiteral("nord"));
    // The click keeps the row it lands on, not dracula, which the hover had previewed.
    click(nord);
    ASSERT_TRUE(closed());
    EXPECT_EQ(appearance.darkTheme(), "nord");
}

TEST_F(ThemePickerTest, TheBarrierClosesWithoutStoring) {
    ThemePicker* picker = openPicker();
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    EXPECT_TRUE(appearance.previewId().has_value());
    QWidget* barrier = context->overlays().widgetIn(terminal::OverlayHost::Layer::barrier);
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(appearance.previewId().has_value());
    EXPECT_EQ(appearance.darkTheme(), "plovermint-dark");
    // The default theme would read the same whether stored or not, so the store itself is asked:
    // nothing was written.
    EXPECT_EQ(store.getString(shell::Appearance::kDarkThemeKey), std::nullopt);
}

TEST_F(ThemePickerTest, TheSheetTriesOnTheFirstTapAndKeepsOnTheSecond) {
    ThemePicker* picker = openPicker(600);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->sheet());
    EXPECT_EQ(context->overlays().sheet(), picker);
    EXPECT_FALSE(picker->searchField()->hasFocus());
    // The sheet's rows at the trader's text size, with the phone's larger text.
    EXPECT_EQ(picker->rowPixels(),
              std::lround(52 * shell::ThemeResolver::textScaleOf(appearance.textSize(), true)));
    EXPECT_EQ(picker->useButton()->text(), "Use PloverMint Dark");
    ThemeRow* dracula = picker->row(QStringLiteral("dracula"));
    picker->list()->ensureWidgetVisible(dracula);
    // The first tap only highlights and previews. The second, on the row now highlighted, keeps
    // it, where the dialog needs a single click.
    click(dracula);
    EXPECT_TRUE(dracula->isHighlighted());
    EXPECT_EQ(appearance.previewId(), std::optional<QString>("dracula"));
    EXPECT_FALSE(done);
    click(dracula);
    ASSERT_TRUE(closed());
    EXPECT_EQ(appearance.darkTheme(), "dracula");
}

TEST_F(ThemePickerTest, TheSheetsButtonKeepsAndItsCloseStoresNothing) {
    ThemePicker* picker = openPicker(600);
    // Down moves from PloverMint Dark, the current theme, to PloverMint Light, the row after it.
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    EXPECT_EQ(picker->useButton()->text(), "Use PloverMint Light");
    click(picker->closeButton());
    ASSERT_TRUE(closed());
    EXPECT_FALSE(appearance.previewId().has_value());
    // Previewing a light theme leaves the mode alone; keeping one in dark mode, as below, switches
    // it to light.
    EXPECT_EQ(appearance.mode(), shell::ThemeMode::dark);

    // Without this the second wait would see the first picker's flag and return too early.
    done = false;
    picker = openPicker(600);
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    click(picker->useButton());
    ASSERT_TRUE(closed());
    EXPECT_EQ(appearance.lightTheme(), "plovermint-light");
    EXPECT_EQ(appearance.mode(), shell::ThemeMode::light);
}

// Distance or speed alone is enough to close. The fling covers a tenth of the height in about 40
// ms, some five times the pace of the short slow drag, which takes 400 ms for a fifth and springs
// back.
TEST_F(ThemePickerTest, TheSheetFollowsItsHandleDownAndClosesPastHalfOrOnAFling) {
    const struct {
        const char* name;
        double share;  // of the sheet's height
        int steps;
        int stepMs;
        bool closes;
    } cases[] = {
        {"slow, past half", 0.6, 6, 100, true},
        {"slow, short", 0.2, 4, 100, false},
        {"flung, short", 0.1, 4, 10, true},
    };
    for (const auto& c : cases) {
        done = false;
        ThemePicker* picker = openPicker(600);
        ASSERT_NE(picker, nullptr) << c.name;
        // Previews a light theme, so a close has something to undo and a drag that springs back
        // has something to keep.
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        const QString previewed = appearance.previewId().value_or(QString());
        const int home = picker->y();
        const int distance = static_cast<int>(picker->height() * c.share);
        const QPoint pressed = pressHandle(picker);
        // Pulls upward first: the sheet stays at its place.
        dragBy(picker, pressed, -40, 2, c.stepMs);
        EXPECT_EQ(picker->y(), home) << c.name << ": never above its place";
        // Starts again from the pressed point. The sheet's offset is measured from the press, so
        // the upward pull before it must not add to or take from the distance.
        const QPoint at = dragBy(picker, pressed, distance, c.steps, c.stepMs);
        EXPECT_EQ(picker->y(), home + distance) << c.name << ": follows the pointer";
        releaseAt(picker, at, c.stepMs);
        if (c.closes) {
            ASSERT_TRUE(closed()) << c.name;
            EXPECT_FALSE(appearance.previewId().has_value()) << c.name;
            EXPECT_EQ(appearance.darkTheme(), "plovermint-dark") << c.name;
            // The previewed theme is a light one, so it is the light key that a wrong store would
            // have written.
            EXPECT_EQ(store.getString(shell::Appearance::kLightThemeKey), std::nullopt) << c.name;
            EXPECT_EQ(context->overlays().sheet(), nullptr) << c.name;
        } else {
            // Read without waiting for events: with animations off the release itself puts the
            // sheet back.
            EXPECT_EQ(picker->y(), home) << c.name << ": back at once without animations";
            EXPECT_EQ(context->overlays().sheet(), picker) << c.name;
            EXPECT_EQ(appearance.previewId(), std::optional<QString>(previewed)) << c.name;
            // Closed by its button, so the next case opens a fresh sheet.
            click(picker->closeButton());
            ASSERT_TRUE(closed()) << c.name;
        }
    }
}

TEST_F(ThemePickerTest, TheSheetSlidesBackOrOutWithAnimations) {
    animations.set(true);
    ThemePicker* picker = openPicker(600);
    const int home = picker->y();
    QPoint at = dragBy(picker, pressHandle(picker), 80, 4, 100);
    releaseAt(picker, at, 100);
    EXPECT_GT(picker->y(), home) << "slides back from where it was let go";
    // Waits until the slide has begun, so that the next press catches the sheet on its way.
    ASSERT_TRUE(processEventsUntil([&] { return picker->y() < home + 80; }));
    const int caught = picker->y();
    at = dragBy(picker, pressHandle(picker), 10, 1, 100);
    // Had the slide run on under the press, the sheet would be higher than 10 below where it was
    // caught.
    EXPECT_EQ(picker->y(), caught + 10) << "caught where it was";
    releaseAt(picker, at, 100);
    ASSERT_TRUE(processEventsUntil([&] { return picker->y() == home; }));
    pm::test::drainEvents();
    EXPECT_EQ(context->overlays().sheet(), picker);

    // Three quarters of the height is past half, so even this slow drag closes the sheet.
    at = dragBy(picker, pressHandle(picker), picker->height() * 3 / 4, 6, 100);
    releaseAt(picker, at, 100);
    // The flag is still down right after the release, because the coroutine ends only once the
    // slide is over.
    EXPECT_FALSE(done) << "slides out first";
    ASSERT_TRUE(closed());
    EXPECT_FALSE(appearance.previewId().has_value());
}

TEST_F(ThemePickerTest, KeepingALightThemeInDarkAndInSystemMode) {
    const struct {
        shell::ThemeMode before;
        shell::ThemeMode after;
    } cases[] = {{shell::ThemeMode::dark, shell::ThemeMode::light},
                 {shell::ThemeMode::system, shell::ThemeMode::system}};
    for (const auto& c : cases) {
        // The mode is set again after the theme, because choosing a theme can itself change the
        // mode, as keeping a light one in dark mode does. Each case thus starts from the mode it
        // names.
        runTask(appearance.setMode(c.before));
        runTask(appearance.setTheme(QStringLiteral("nord")));
        runTask(appearance.setMode(c.before));
        done = false;
        ThemePicker* picker = openPicker();
        QTest::keyClicks(picker->searchField(), QStringLiteral("gruvbox light"));
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        ASSERT_TRUE(closed());
        EXPECT_EQ(appearance.lightTheme(), "gruvbox-light");
        // Light and dark themes have separate slots, so keeping gruvbox-light leaves nord in
        // place.
        EXPECT_EQ(appearance.darkTheme(), "nord");
        // Dark mode gives way to light so that the kept theme shows; system mode stays, even
        // though the system here is dark.
        EXPECT_EQ(appearance.mode(), c.after);
    }
}

TEST_F(ThemePickerTest, TheSettingRowNamesTheThemesInUse) {
    ThemeSetting setting(&appearance, window.get());
    setting.resize(600, setting.heightForWidth(600));
    EXPECT_EQ(setting.objectName(), "theme-setting");
    EXPECT_EQ(setting.hintText(), "PloverMint Dark in dark, PloverMint Light in light.");
    EXPECT_EQ(setting.valueText(), "PloverMint Dark");
    EXPECT_TRUE(setting.oneLine());
    EXPECT_GE(setting.heightForWidth(600), 48);
    // Somewhere between 519 and 600 the row stops fitting on one line; the narrower form stacks
    // its parts and so needs more height.
    setting.resize(519, setting.heightForWidth(519));
    EXPECT_FALSE(setting.oneLine());
    EXPECT_GT(setting.heightForWidth(519), setting.heightForWidth(600));
}

TEST_F(ThemePickerTest, RowsPaintTheHighlightAndTheSwatch) {
    ThemePicker* picker = openPicker();
    ThemeRow* current = picker->row(QStringLiteral("plovermint-dark"));
    ThemeRow* other = picker->row(QStringLiteral("plovermint-light"));
    // Samples the middle of the row 3 pixels from its top, near the edge, where the row's own
    // ground is expected rather than its text.
    const auto probe = [](ThemeRow* row) {
        return row->grab().toImage().pixelColor(row->width() / 2, 3);
    };
    // The highlight fades in, so the two rows may look alike at first; the image below is taken
    // after they differ.
    ASSERT_TRUE(processEventsUntil([&] { return probe(current) != probe(other); }))
        << "the highlight faded in";
    const QImage image = current->grab().toImage();
    const TerminalThemePtr dark = Themes::byId(QStringLiteral("plovermint-dark"));
    // A point 13 pixels in and 7 above the row's middle falls on the swatch's ground, which takes
    // the theme's chart background.
    EXPECT_EQ(image.pixelColor(10 + 3, current->height() / 2 - 7),
              terminal::argb(dark->chart->background))
        << "the swatch's ground";
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

}  // namespace
}  // namespace pm::app::theme
