/*
 * Checks how a theme reaches the screen: from a theme to the style, palette and style sheet made
 * of it, then through a window's context to the window and the views inside it. The context
 * listens to the appearance settings and the platform's brightness, applies the outcome to its
 * window and announces it with themeChanged, which the tests count without resetting, so each
 * expected count includes the changes before it. Previews recolour at once and leave the style
 * sheet for later, and saved changes may fade in. The rest covers the compact width, views that
 * follow whichever window they are shown in, and the desktop's brightness as read from the portal
 * or the palette.
 */
#include "app/terminal/ui/window_context.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "../theme_fixture.h"
#include "app/fonts/fonts.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/theme_fade.h"
#include "platform/animation_setting.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

using shell::Brightness;
using shell::ThemeMode;

// The style draws on two parts of the theme: the accent, borders and raised surfaces come from its
// chrome, while the up and down colours and the page background come from its chart.
TEST(AppStyle, ColourSchemeAndPaletteComeFromTheTheme) {
    const TerminalTheme& theme = TerminalTheme::builtInLight();
    const AppStyle style = toMaterialTheme(theme, {.fontFamily = QStringLiteral("Work Sans")});
    EXPECT_EQ(style.brightness, Brightness::light);
    EXPECT_EQ(style.primary, argb(theme.chrome.accent));
    EXPECT_EQ(style.onPrimary, argb(theme.chrome.onAccent));
    EXPECT_EQ(style.secondary, argb(theme.chart->up));
    EXPECT_EQ(style.error, argb(theme.chart->down));
    EXPECT_EQ(style.surface, argb(theme.panel()));
    EXPECT_EQ(style.onSurface, argb(theme.textPrimary()));
    EXPECT_EQ(style.surfaceContainerHighest, argb(theme.chrome.raised));
    EXPECT_EQ(style.onSurfaceVariant, argb(theme.textMuted()));
    EXPECT_EQ(style.outline, argb(theme.chrome.border));
    EXPECT_EQ(style.outlineVariant, argb(theme.chrome.divider));
    EXPECT_EQ(style.pageBackground, argb(theme.chart->background));
    EXPECT_EQ(style.iconSize, 18);
    EXPECT_EQ(style.smallText.font.pixelSize(), 11);
    EXPECT_EQ(style.smallText.color, argb(theme.textMuted()));
    EXPECT_EQ(style.font.family(), "Work Sans");

    EXPECT_EQ(style.palette.color(QPalette::Window), argb(theme.chart->background));
    EXPECT_EQ(style.palette.color(QPalette::WindowText), argb(theme.textPrimary()));
    EXPECT_EQ(style.palette.color(QPalette::Highlight), argb(theme.chrome.accent));
    EXPECT_EQ(style.palette.color(QPalette::ToolTipBase), argb(theme.chrome.overlay));
    EXPECT_EQ(style.palette.color(QPalette::PlaceholderText), argb(theme.textMuted()));
    EXPECT_TRUE(style.styleSheet.contains("font-family: \"Work Sans\""));
    // The palette can also be made alone, and must equal the one inside the full style, or a
    // window would change colour depending on which of the two was applied to it.
    EXPECT_EQ(materialPalette(theme, {.fontFamily = QStringLiteral("Work Sans")}), style.palette);
}

// Text on a coloured surface is white or black, whichever stands out. The teal and the red count
// as dark and get white; the cream and the yellow count as light and get black.
TEST(AppStyle, OnColoursFollowTheBrightnessEstimate) {
    EXPECT_EQ(onColourFor(QColor(0x08, 0x99, 0x81)), QColor(Qt::white));
    EXPECT_EQ(onColourFor(QColor(0xF2, 0x36, 0x45)), QColor(Qt::white));
    EXPECT_EQ(onColourFor(QColor(0xF4, 0xEF, 0xE4)), QColor(Qt::black));
    EXPECT_EQ(onColourFor(QColor(0xFF, 0xEB, 0x3B)), QColor(Qt::black));
    EXPECT_EQ(estimateBrightness(Qt::black), Brightness::dark);
    EXPECT_EQ(estimateBrightness(Qt::white), Brightness::light);
}

TEST(AppStyle, RadiiAreTheThemesOwnAndFamiliesCannotBreakOutOfTheirValue) {
    TerminalTheme classic = TerminalTheme::builtInDark();
    // Just the style is changed and the colours stay the built-in dark ones, so the radii found
    // below can come from nothing else.
    classic.style = ThemeStyle::classic;
    // The family holds a quote and a semicolon, which would end the quoted value and start a new
    // declaration if they were put into the sheet unchanged.
    const QString sheet =
        toMaterialTheme(classic, {.fontFamily = QStringLiteral("Odd\"; x")}).styleSheet;
    EXPECT_TRUE(sheet.contains("border-radius: 6px")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("border-radius: 4px"));
    EXPECT_FALSE(sheet.contains("Odd\""));
    // The counterpart: the built-in dark theme in its own style has no 6px radius, so the check
    // above does not pass for just any theme.
    const QString ink =
        toMaterialTheme(TerminalTheme::builtInDark(), {.fontFamily = "A"}).styleSheet;
    EXPECT_FALSE(ink.contains("border-radius: 6px"));
}

// The window is declared after the world and so destroyed first, while the appearance and
// brightness its context was given still exist.
class FollowingWindow : public ::testing::Test {
  protected:
    test::ThemeWorld world;
    QWidget window;
};

TEST_F(FollowingWindow, TheWindowsThemeFollowsTheAppearanceAndThePlatform) {
    // Starts out dark by the saved appearance. The later steps change one input at a time and
    // expect exactly one more signal for each.
    WindowContext& context = WindowContext::install(
        &window, {.appearance = &world.appearance, .systemBrightness = &world.platform});
    EXPECT_EQ(context.theme().id, "plovermint-dark");
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x14, 0x14, 0x15));

    QSignalSpy changed(&context, &WindowContext::themeChanged);
    // runTask drives the setter to its end, so the checks can follow directly. The platform
    // reports light here, so following the system turns the dark window light.
    pm::test::runTask(world.appearance.setMode(ThemeMode::system));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(context.theme().id, "plovermint-light");
    EXPECT_EQ(context.brightness(), Brightness::light);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));

    // No setting changes this time: in system mode the platform's own switch has to be enough.
    world.platform.set(Brightness::dark);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(context.theme().id, "plovermint-dark");

    // A text size is a change of what the views set their texts at.
    const double standard = context.textScale();
    pm::test::runTask(world.appearance.setTextSize(shell::TextSize::small));
    // The theme stays the same, yet the signal is sent, since views set their font sizes from
    // textScale() and would otherwise keep the old ones.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_LT(context.textScale(), standard);

    // Another catalogue theme of the shown brightness, and the interface font.
    world.catalogue.add(
        test::variantOf(TerminalTheme::builtInDark(), "dracula", ThemeStyle::classic));
    // The platform is dark by now, and the chosen theme is a dark one, so it is shown at once and
    // its classic radii arrive in the style sheet.
    pm::test::runTask(world.appearance.setTheme("dracula"));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(context.theme().id, "dracula");
    EXPECT_TRUE(window.styleSheet().contains("border-radius: 6px"));
    const QString family = fonts::fontFamilyFor(QStringLiteral("plus-jakarta-sans"));
    // Makes sure that the new font resolves to a different family; otherwise the last check would
    // pass without any change.
    ASSERT_NE(family, fonts::fontFamilyFor(world.appearance.fontId()));
    pm::test::runTask(world.appearance.setFontId(QStringLiteral("plus-jakarta-sans")));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(window.font().family(), family);
}

// A preview comes in two halves: colours and signal at once, style sheet when the theme is kept or
// the preview ends.
TEST_F(FollowingWindow, APreviewRecoloursAtOnceAndRestylesWhenItEnds) {
    WindowContext& context = WindowContext::install(
        &window, {.appearance = &world.appearance, .systemBrightness = &world.platform});
    // Kept to compare with, since a preview must leave the sheet exactly as it was.
    const QString before = window.styleSheet();
    world.catalogue.add(
        test::variantOf(TerminalTheme::builtInDark(), "dracula", ThemeStyle::classic));
    QSignalSpy changed(&context, &WindowContext::themeChanged);
    world.appearance.previewTheme(QStringLiteral("dracula"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(context.theme().id, "dracula");
    EXPECT_EQ(window.palette().color(QPalette::Window), argb(context.theme().chart->background));
    EXPECT_EQ(window.styleSheet(), before) << "no restyle while previewing";

    // Keeping the previewed theme changes nothing shown but brings the style sheet along.
    pm::test::runTask(world.appearance.setTheme(QStringLiteral("dracula")));
    // The colours on screen are already those of the saved theme, so views are not told a second
    // time.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(window.styleSheet().contains("border-radius: 6px"));

    // Previewing another theme and then leaving the preview are two visible changes, which takes
    // the count from 1 to 3. The sheet checked at the end is again that of the saved theme.
    world.appearance.previewTheme(QStringLiteral("plovermint-dark"));
    world.appearance.previewTheme(std::nullopt);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(window.styleSheet().contains("border-radius: 6px")) << "the saved theme's";
}

// Counts the paint events a widget gets.
class PaintCount final : public QObject {
  public:
    using QObject::QObject;
    int paints = 0;

  protected:
    // Returning false passes the event on, so the widget still paints as it would without the
    // filter.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(FollowingWindow, APreviewPaintsTheWindowOnce) {
    WindowContext& context = WindowContext::install(
        &window, {.appearance = &world.appearance, .systemBrightness = &world.platform});
    // Another dark theme, in other colours.
    TerminalTheme other =
        test::variantOf(TerminalTheme::builtInDark(), "dracula", ThemeStyle::classic);
    // The variant otherwise shares the built-in dark colours, so two are altered to give the
    // preview something to recolour.
    other.chrome.raised = 0xFF3A2F4B;
    other.chrome.text = 0xFFF0E8FF;
    world.catalogue.add(other);
    window.resize(300, 200);
    // A page that repaints itself on theme changes, as views do.
    auto* page = new QLabel(QStringLiteral("page"), &window);
    page->setGeometry(window.rect());
    // The page is also the connection's context object, so the connection ends with it.
    QObject::connect(&context, &WindowContext::themeChanged, page, [page] { page->update(); });
    // The window is shown and its first paints are done before the filter goes on, so just the
    // preview's paints are counted.
    window.show();
    QCoreApplication::processEvents();
    PaintCount count;
    page->installEventFilter(&count);
    world.appearance.previewTheme(QStringLiteral("dracula"));
    // Paints now what was merely scheduled. The page has its own update() pending besides the
    // window's recolouring, and the two have to merge into one paint.
    window.repaint();
    EXPECT_EQ(count.paints, 1);
}

// A theme change fades in: the old look lies over the window and fades out on a linear curve
// over 200 ms while clicks pass through it; a resize ends it, and with animations off (or in a
// preview) the new theme shows at once.
TEST_F(FollowingWindow, AThemeChangeFadesInOver200Milliseconds) {
    // The switch is handed to the context as themeFade. The fixture's other tests leave it out.
    platform::FakeAnimationSetting animations{true};
    WindowContext::install(&window, {.appearance = &world.appearance,
                                     .systemBrightness = &world.platform,
                                     .themeFade = &animations});
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    const QPoint at(150, 100);
    // Grabs the window with its children, so the reading includes the old look lying on top and
    // not just the new background.
    const auto shown = [&] { return window.grab().toImage().pixelColor(at); };
    const QColor dark(0x14, 0x14, 0x15);
    ASSERT_EQ(shown(), dark);

    pm::test::runTask(world.appearance.setMode(ThemeMode::light));
    // Gives the fade now running over the window, or null, which is how the rest of the test tells
    // whether there is one.
    ThemeFade* fade = ThemeFade::of(window);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->geometry(), window.rect());
    // childAt passes over widgets that let the mouse through, so null means the overlay is there
    // but does not take clicks.
    EXPECT_EQ(window.childAt(at), nullptr) << "clicks reach what lies under it";
    auto* animation = fade->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(shown(), dark) << "the old look at first";
    // Moves the animation to its middle by hand, so the colour does not depend on timing. Halfway,
    // red is (20 + 255) / 2 = 137 and blue (21 + 255) / 2 = 138, with 3 allowed for blending.
    animation->setCurrentTime(100);
    const QColor half = shown();
    EXPECT_NEAR(half.red(), (0x14 + 0xFF) / 2, 3) << "halfway, half of each";
    EXPECT_NEAR(half.blue(), (0x15 + 0xFF) / 2, 3);
    // From here the fade runs in real time. It has to remove itself when done, well inside the two
    // seconds allowed.
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return ThemeFade::of(window) == nullptr; },
                                             std::chrono::seconds(2)));
    EXPECT_EQ(shown(), QColor(Qt::white));

    pm::test::runTask(world.appearance.setMode(ThemeMode::dark));
    ASSERT_NE(ThemeFade::of(window), nullptr);
    // The old look was taken at 300 by 200, so a resize in the middle of the fade drops it and
    // leaves the new theme showing.
    window.resize(320, 200);
    EXPECT_EQ(ThemeFade::of(window), nullptr) << "the old look fits no other size";
    EXPECT_EQ(shown(), dark);

    animations.set(false);
    pm::test::runTask(world.appearance.setMode(ThemeMode::light));
    EXPECT_EQ(ThemeFade::of(window), nullptr);
    EXPECT_EQ(shown(), QColor(Qt::white)) << "at once without animations";

    // The picker's previews show at once, as fast as keys repeat; leaving them fades.
    animations.set(true);
    world.catalogue.add(
        test::variantOf(TerminalTheme::builtInDark(), "dracula", ThemeStyle::classic));
    // The variant keeps the built-in dark background, which is why the next check can compare with
    // that theme.
    world.appearance.previewTheme(QStringLiteral("dracula"));
    EXPECT_EQ(ThemeFade::of(window), nullptr);
    EXPECT_EQ(shown(), argb(TerminalTheme::builtInDark().chart->background));
    // The saved mode is light and the preview was dark, so leaving it is a visible change, and
    // unlike the preview itself it fades.
    world.appearance.previewTheme(std::nullopt);
    EXPECT_NE(ThemeFade::of(window), nullptr) << "back to the saved theme";
}

// Qt can leave a widget that joins a styled window with the palette it had before, so this checks
// a page that is made without a parent and added later.
TEST_F(FollowingWindow, PagesPlacedAfterTheStyleTakeTheWindowsPalette) {
    pm::test::runTask(world.appearance.setMode(ThemeMode::dark));
    WindowContext& context = WindowContext::install(
        &window, {.appearance = &world.appearance, .systemBrightness = &world.platform});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(300, 200);
    window.show();
    // Made without a parent after the window got its style sheet, as pages are.
    auto* page = new QWidget();
    // Lets the page paint its own background, so the pixel read below tells which palette the page
    // has and not merely what lies behind it.
    page->setAutoFillBackground(true);
    auto* label = new QLabel(QStringLiteral("text"), page);
    auto* own = new QLabel(QStringLiteral("own"), page);
    // This label sets its text colour itself. The window's palette must not overwrite it, either
    // on joining or on a later theme change.
    QPalette red = own->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    own->setPalette(red);
    layout->addWidget(page);
    page->show();
    QCoreApplication::processEvents();
    const AppStyle dark = toMaterialTheme(context.theme());
    ASSERT_EQ(dark.brightness, Brightness::dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), dark.onSurface);
    EXPECT_EQ(own->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Read two points in from the bottom right corner, away from the labels at the top left.
    EXPECT_EQ(page->grab().toImage().pixelColor(page->width() - 2, page->height() - 2),
              dark.pageBackground);

    // A new theme reaches it too.
    pm::test::runTask(world.appearance.setMode(ThemeMode::light));
    QCoreApplication::processEvents();
    const AppStyle light = toMaterialTheme(context.theme());
    // Makes sure that the theme did change; otherwise the colours below would just repeat the dark
    // case.
    ASSERT_EQ(light.brightness, Brightness::light);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), light.onSurface);
    EXPECT_EQ(page->grab().toImage().pixelColor(page->width() - 2, page->height() - 2),
              light.pageBackground);
    EXPECT_EQ(own->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The limit lies between 839 and 840 points: the first is compact and the second is not.
TEST_F(FollowingWindow, CompactWidthIsReported) {
    window.resize(1000, 600);
    // No appearance is given, and styleWindow is off: the width and text scale still work, while
    // the window's style sheet stays empty.
    WindowContext& context = WindowContext::install(&window, {.styleWindow = false});
    window.show();
    EXPECT_FALSE(context.isCompact());
    QSignalSpy compact(&context, &WindowContext::compactChanged);
    EXPECT_EQ(context.textScale(), 1.0);
    window.resize(839, 600);
    EXPECT_TRUE(context.isCompact());
    // The phone's larger text while compact, and the desktop's again after.
    EXPECT_EQ(context.textScale(), shell::ThemeResolver::kCompactTextScale);
    // Going from 839 to 700 stays compact and must send nothing, so the two signals are the one on
    // entering and the one on leaving.
    window.resize(700, 600);
    window.resize(840, 600);
    EXPECT_EQ(context.textScale(), 1.0);
    ASSERT_EQ(compact.count(), 2);
    EXPECT_TRUE(compact.at(0).at(0).toBool());
    EXPECT_FALSE(compact.at(1).at(0).toBool());
    EXPECT_TRUE(window.styleSheet().isEmpty());
}

// A view made inside a page that joins its window later learns of the window when shown, and
// follows the context of whichever window it is shown in from then on.
TEST(KeepFollowing, AViewMadeBeforeItsWindowFollowsTheWindowItShowsIn) {
    // Two windows with a context each, so that a change in one can be told from a change in the
    // other.
    QWidget first;
    QWidget second;
    WindowContext& one = WindowContext::install(&first, {.styleWindow = false});
    WindowContext& two = WindowContext::install(&second, {.styleWindow = false});
    auto* page = new QWidget();
    auto* view = new QWidget(page);
    int refreshed = 0;
    // Asked for while the page has no window, so there is no context to follow yet. The refresh
    // has to wait until the view is shown.
    WindowContext::keepFollowing(*view, [&] { ++refreshed; });
    one.setTheme(TerminalTheme::builtInLight());
    EXPECT_EQ(refreshed, 0) << "in no window yet";

    page->setParent(&first);
    first.show();
    EXPECT_EQ(refreshed, 1) << "shown in the first window";
    // Once shown, the view hears the theme changes of that window's context.
    one.setTheme(TerminalTheme::builtInDark());
    EXPECT_EQ(refreshed, 2);

    page->setParent(&second);
    second.show();
    // Setting a new parent hides a widget, so the page has to be shown again before the view can
    // learn of its second window.
    page->show();
    EXPECT_EQ(refreshed, 3) << "shown in the second window";
    // Changing the window left behind must not refresh the view, or it would redraw for a theme it
    // does not show.
    one.setTheme(TerminalTheme::builtInLight());
    EXPECT_EQ(refreshed, 3) << "the first window is no longer followed";
    two.setTheme(TerminalTheme::builtInLight());
    EXPECT_EQ(refreshed, 4);
}

// A language change reaches a following view before its children, as a changeEvent would;
// a view that asked for none, or that follows the language alone, hears what it asked for.
TEST(KeepFollowing, ALanguageChangeReachesTheViewsThatAskedBeforeTheirChildren) {
    // Four views ask for different things: theme and language, language alone in a child, theme
    // without language, and language alone beside them.
    QWidget window;
    WindowContext::install(&window, {.styleWindow = false});
    auto* view = new QWidget(&window);
    auto* child = new QWidget(view);
    auto* quiet = new QWidget(&window);
    auto* alone = new QWidget(&window);
    std::vector<QString> heard;
    WindowContext::keepFollowing(*view, [&] { heard.emplace_back(QStringLiteral("view")); });
    WindowContext::followLanguage(*child, [&] { heard.emplace_back(QStringLiteral("child")); });
    WindowContext::keepFollowing(*quiet, [&] { heard.emplace_back(QStringLiteral("quiet")); },
                                 {.language = false});
    WindowContext::followLanguage(*alone, [&] { heard.emplace_back(QStringLiteral("alone")); });
    window.show();
    // Showing the window already refreshes the views that follow the theme, and those calls are
    // dropped before the language is tried.
    heard.clear();

    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns, so the list is complete at the next line. The parent
    // comes before its child, so a child refreshes after whatever its parent has done.
    QCoreApplication::sendEvent(&window, &change);
    EXPECT_EQ(heard, (std::vector<QString>{"view", "child", "alone"}));

    // Only a language: a theme change is no news to a view that follows the language alone.
    heard.clear();
    WindowContext::of(&window).setTheme(TerminalTheme::builtInLight());
    EXPECT_EQ(heard, (std::vector<QString>{"view", "quiet"}));
}

// The values follow the desktop portal's colour scheme setting: 1 prefers dark, 2 prefers light
// and 0 has no preference. An unknown value such as 7 counts as no preference too.
TEST(DesktopBrightnessTest, PortalValuesMapToPreferences) {
    EXPECT_EQ(shell::DesktopBrightness::fromColorScheme(1), Brightness::dark);
    EXPECT_EQ(shell::DesktopBrightness::fromColorScheme(2), Brightness::light);
    EXPECT_EQ(shell::DesktopBrightness::fromColorScheme(0), std::nullopt);
    EXPECT_EQ(shell::DesktopBrightness::fromColorScheme(7), std::nullopt);
}

TEST(DesktopBrightnessTest, WithoutAPortalAnswerThePaletteDecidesAndIsFollowed) {
    shell::DesktopBrightness brightness;
    // The portal's answer, where there is one, comes in later through the event loop.
    ASSERT_FALSE(brightness.portalPreference().has_value());
    // The palette belongs to the whole application, so it is saved here and put back at the end
    // for the tests that come after.
    const QPalette original = QGuiApplication::palette();
    int notified = 0;
    // The returned handle is kept in a variable so that it lasts to the end of the test.
    auto listening = brightness.addListener([&] { ++notified; });

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(brightness.current(), Brightness::dark);
    // At least one call is asked for and not exactly one, so the test does not rest on how many
    // notices a single palette change brings.
    EXPECT_GE(notified, 1);

    // The way back to light is tried as well, so an answer that stays dark after the first change
    // would be caught.
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(brightness.current(), Brightness::light);
    QGuiApplication::setPalette(original);
}

}  // namespace
}  // namespace pm::app::terminal
