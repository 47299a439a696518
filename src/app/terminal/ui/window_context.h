#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/settings/theme_resolver.h"
#include "core/observable.h"

namespace pm::core {
class TimerFactory;
}
namespace pm::platform {
class AnimationSetting;
}

namespace pm::app::shell {
class Appearance;
class SystemBrightness;
}  // namespace pm::app::shell

namespace pm::app::terminal {

class OverlayHost;

// What the views of one window read from around them: the window's terminal theme (with its
// change signal), its overlay host (toasts, sheets, the modal barrier) and whether the window
// is compact. One per window, installed once when the window is made and owned by it; any
// widget reaches it through its window with WindowContext::of(widget). A dialog parented to a
// window shares that window's context.
class WindowContext : public QObject {
    Q_OBJECT

  public:
    // Windows narrower than this use the compact (phone) layout.
    static constexpr int kCompactWidth = 840;

    struct Options {
        // The appearance the theme follows (its shown mode and theme ids); none keeps the
        // built-in dark theme until setTheme.
        shell::Appearance* appearance = nullptr;
        // What turns the appearance into the window's theme; none: a resolver over the themes
        // the appearance checks its ids against.
        const shell::ThemeResolver* themes = nullptr;
        // The platform brightness behind the "system" mode; none: SystemBrightness::instance().
        shell::SystemBrightness* systemBrightness = nullptr;
        // The overlays' timers (toast durations); none: the system clock.
        core::TimerFactory* timers = nullptr;
        // Whether the window gets the theme's palette and style sheet (app_style).
        bool styleWindow = true;
        // What lets the window's theme changes fade in over 200 ms (ThemeFade; the main window
        // and symbol windows follow the desktop's animation setting); none: a new theme shows
        // at once.
        const platform::AnimationSetting* themeFade = nullptr;
    };

    // Makes the window's context (the window must be a top-level widget without one).
    static WindowContext& install(QWidget* window, Options options);
    static WindowContext& install(QWidget* window) { return install(window, Options{}); }
    // The context of the widget's window, else of the window it was parented to (dialogs,
    // pop-ups); std::logic_error when there is none.
    static WindowContext& of(const QWidget* widget);
    // As `of`, or null.
    static WindowContext* find(const QWidget* widget);
    // Keeps `followed` on the context `view` is in now, with `refresh` called on its theme and
    // compact changes (the previous context's connections dropped). Returns whether it moved.
    static bool follow(QWidget& view, QPointer<WindowContext>& followed,
                       const std::function<void()>& refresh);
    // What a view that keeps following hears besides its context's changes.
    struct Follow {
        // Each language change, before the view's children hear of it.
        bool language = true;
    };
    // As `follow`, for the view's whole life: the view also changes context whenever it is shown
    // or re-parented, and `refresh` runs after such a change, and on each language change. A
    // view made inside a page that joins its window later (the workspace's panels, the shell's
    // bar) finds no context when it is made; it learns of its window when shown.
    static void keepFollowing(QWidget& view, std::function<void()> refresh);
    static void keepFollowing(QWidget& view, std::function<void()> refresh, Follow follow);
    // Runs `retranslate` on each language change the view hears, before its children hear of it:
    // for a view that follows its context in a way of its own, or not at all.
    static void followLanguage(QWidget& view, std::function<void()> retranslate);
    // The theme of the widget's window; the built-in dark theme outside any window context.
    static TerminalTheme themeOf(const QWidget* widget);
    // Lays out `window` in the language's direction, and with it every pop-up, menu and dialog
    // the program opens (they take the application's direction, not their window's).
    static void followDirection(QWidget& window, bool rightToLeft);
    // The scale of the texts of the widget's window (`textScale`); 1 outside any window context.
    static double textScaleOf(const QWidget* widget);
    // The scales of the smaller text sizes in the widget's window (`smallerTextScales`).
    static std::vector<double> smallerTextScalesOf(const QWidget* widget);
    // Whether the widget's window sets its texts larger than the default text size does.
    static bool aboveDefaultTextSizeOf(const QWidget* widget);

    ~WindowContext() override;

    QWidget* window() const { return window_; }
    const TerminalTheme& theme() const { return theme_; }
    Brightness brightness() const { return theme_.brightness; }
    bool isCompact() const;
    // The scale views set their texts at: the appearance's text size, larger while the window is
    // compact (the phone's text). Views that follow their context hear of its changes.
    double textScale() const;
    // The scales the smaller text sizes would set the texts at, the next smaller first; none at
    // the smallest.
    std::vector<double> smallerTextScales() const;
    // Whether the texts are set larger than at the default text size.
    bool aboveDefaultTextSize() const;
    OverlayHost& overlays() const { return *overlays_; }
    // The appearance the theme follows, or null.
    shell::Appearance* appearance() const { return options_.appearance; }
    // What the window's theme is resolved with, for the window's views.
    const shell::ThemeResolver& themes() const { return themes_; }

    // Draws the window with this theme from now on (until the followed appearance changes).
    void setTheme(TerminalTheme theme);
    // Reads the followed appearance again (a no-op without one).
    void refreshTheme();

  signals:
    // The window's theme, interface font or text scale changed: views refresh their colours and
    // fonts.
    void themeChanged();
    // The window crossed the compact width.
    void compactChanged(bool compact);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    WindowContext(QWidget* window, Options options);
    void applyStyle();
    void applyPreviewStyle();
    QString fontFamily() const;
    // The window's look before a theme change, when the change is to fade in; else null.
    QPixmap lookBeforeChange() const;
    void fadeFrom(const QPixmap& before);

    QWidget* window_;
    Options options_;
    shell::ThemeResolver themes_;
    TerminalTheme theme_;
    QString styledFamily_;
    // A preview left the window's style sheet on the theme before it.
    bool sheetStale_ = false;
    bool compact_ = false;
    double textScale_ = 1;
    OverlayHost* overlays_ = nullptr;
    core::ListenerList<>::Handle appearanceListener_;
    core::ListenerList<>::Handle brightnessListener_;
};

}  // namespace pm::app::terminal
