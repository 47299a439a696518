#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/i18n/app_locale.h"
#include "app/settings/appearance.h"
#include "app/shell/router.h"
#include "app/shell/ui/app_shell.h"
#include "app/terminal/ui/app_style.h"
#include "core/observable.h"

namespace pm::app::i18n {
class Fmt;
class LocaleSettings;
}  // namespace pm::app::i18n
namespace pm::platform {
class AnimationSetting;
class UrlLauncher;
}  // namespace pm::platform

namespace pm::app::shell {

class Analytics;
class UpdateGate;
class UpdateRequired;

// How every page of a window looks: the theme mode, the locale (as Qt's and as the app's) and
// the text scale of the appearance's text size.
struct AppLook {
    ThemeMode themeMode = ThemeMode::dark;
    QLocale locale;
    i18n::AppLocale appLocale = i18n::AppLocale::en;
    double textScale = 1.0;
    friend bool operator==(const AppLook&, const AppLook&) = default;
};

// The look of the moment, told of every change of the appearance or of the current locale.
class AppLookBuilder : public core::ChangeNotifier {
  public:
    AppLookBuilder(Appearance& appearance, i18n::LocaleSettings& locales,
                   QObject* parent = nullptr);
    ~AppLookBuilder() override;

    const AppLook& look() const { return look_; }

  private:
    void rebuild();

    Appearance& appearance_;
    i18n::LocaleSettings& locales_;
    AppLook look_;
    core::ListenerList<>::Handle appearanceListener_;
    core::StreamSubscription localeSubscription_;
};

// The window styles built from terminal themes, one per (theme id, interface font family),
// built on first request and never emptied: a new theme mode, language or text size reuses them.
class AppThemes {
  public:
    // The process's cache, shared by every window.
    static AppThemes& instance();

    // The style of the theme the appearance picks for the brightness, in its interface font.
    const terminal::AppStyle& themeFor(Brightness brightness, const Appearance& appearance);
    const terminal::AppStyle& themeFor(const terminal::TerminalTheme& theme,
                                       const QString& fontFamily);
    // How many styles were built.
    int builds() const { return builds_; }

  private:
    std::map<std::pair<QString, QString>, std::unique_ptr<const terminal::AppStyle>> themes_;
    int builds_ = 0;
};

// Wraps one page in the window's look: the formatter of the look's language, the text scale
// (times 1.1 in a compact window) carried by the page's base font, and the update gate's
// blocking screen around the page. The activity bar draws its own sizes, so it stays unscaled.
class AppLookFrame : public QWidget {
    Q_OBJECT

  public:
    // The base font's pixel size at a text scale of 1.
    static constexpr double kBasePixelSize = 14;

    AppLookFrame(QWidget* page, const AppLook& look, UpdateGate& gate,
                 platform::UrlLauncher& launcher, QWidget* parent = nullptr);

    void setLook(const AppLook& look);
    const AppLook& look() const { return look_; }
    // The page's formatter.
    const i18n::Fmt& fmt() const;
    // The text scale applied now (the look's, times 1.1 when compact).
    double appliedScale() const { return applied_; }
    QWidget* page() const { return page_; }
    UpdateRequired* gate() const { return gate_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyScale();

    AppLook look_;
    QPointer<QWidget> page_;
    UpdateRequired* gate_ = nullptr;
    double applied_ = 0;
};

// The main window's app: it shows what the router's address asks for: the sign-in page at "/",
// the name claim at "/username", the shell for the seven branches (kept while the address stays
// in the shell, so branches keep their pages) and an error page for any other address. Every
// page is wrapped in the consent card, then in the look's frame. The look is applied again
// whenever the appearance or the language changes, without touching the router's state.
class MainWindowApp : public QWidget {
    Q_OBJECT

  public:
    inline static const QString kTitle = QStringLiteral("PloverMint");

    struct Services {
        Router* router = nullptr;
        Appearance* appearance = nullptr;
        i18n::LocaleSettings* locales = nullptr;
        UpdateGate* gate = nullptr;
        platform::UrlLauncher* launcher = nullptr;
        Analytics* analytics = nullptr;
        // The pages of "/" and "/username"; none: the app's screens.
        std::function<QWidget*(Screen screen, QWidget* parent)> entryScreen;
        // The shell's options for each new shell (a new sign-in gets new services).
        std::function<AppShell::Options()> shellOptions;
        // What lets theme changes fade in, in a window of its own; none: the desktop's
        // animation setting.
        const platform::AnimationSetting* animations = nullptr;

        // The process-wide router, appearance, language, update gate, analytics and services.
        static Services fromProcess();
    };

    explicit MainWindowApp(Services services, QWidget* parent = nullptr);
    ~MainWindowApp() override;

    Router& router() const { return *services_.router; }
    const AppLook& look() const { return looks_->look(); }
    AppLookFrame* frame() const { return frame_; }
    // The page inside the frame and the consent card.
    QWidget* page() const { return page_; }
    Screen screen() const { return screen_; }
    AppShell* shell() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void onRoute();
    void showScreen(Screen screen);
    QWidget* makePage(Screen screen);
    void applyLook();
    void ensureWindowContext();
    void applyWindowStyle();

    Services services_;
    std::unique_ptr<AppLookBuilder> looks_;
    AppLookFrame* frame_ = nullptr;
    QPointer<QWidget> page_;
    Screen screen_ = Screen::notFound;
    QString shownPath_;
    bool hasPage_ = false;
    bool routePending_ = false;
    core::ListenerList<>::Handle routerListener_;
    core::ListenerList<>::Handle lookListener_;
    QMetaObject::Connection themeConnection_;
};

}  // namespace pm::app::shell
