/*
 * Keeps the main window on the screen the router's address resolves to, in the current theme,
 * language and text scale. A router change is deferred by a zero timer to onRoute, which rebuilds
 * the page and its frame when the screen differs and leaves a running shell alone. Appearance and
 * locale changes are folded into one look value, announced when it differs from the last. The
 * frame takes its text scale from that look, while the window's style comes from a shared cache
 * and needs a window context, which may be found only once the widget is shown.
 */
#include "app/shell/ui/main_window_app.h"

#include <QLabel>
#include <QTimer>

#include <QVBoxLayout>
#include <utility>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/screens/consent_banner.h"
#include "app/screens/sign_in_screen.h"
#include "app/screens/username_screen.h"
#include "app/settings/consent.h"
#include "app/settings/system_brightness.h"
#include "app/settings/theme_resolver.h"
#include "app/settings/update_gate.h"
#include "app/shell/ui/update_required.h"
#include "app/terminal/ui/window_context.h"
#include "platform/animation_setting.h"
#include "platform/platform_services.h"
#include "platform/toolkit_texts.h"

namespace pm::app::shell {

// --- AppLookBuilder ---

AppLookBuilder::AppLookBuilder(Appearance& appearance, i18n::LocaleSettings& locales,
                               QObject* parent)
    : core::ChangeNotifier(parent), appearance_(appearance), locales_(locales) {
    appearanceListener_ = appearance_.addListener([this] { rebuild(); });
    localeSubscription_ =
        locales_.localeStream().listen([this](const i18n::AppLocale&) { rebuild(); });
    // Fills the look before the constructor returns, so the owner can read it at once without
    // waiting for a notification.
    rebuild();
}

AppLookBuilder::~AppLookBuilder() = default;

void AppLookBuilder::rebuild() {
    const i18n::AppLocale locale = locales_.currentLocale();
    AppLook next{.themeMode = appearance_.shownMode(),
                 .locale = i18n::toQLocale(locale),
                 .appLocale = locale,
                 .textScale = textScale(appearance_.textSize())};
    // A notification that leaves all these values as they were ends here, so listeners do no
    // needless work.
    if (next == look_) {
        return;
    }
    look_ = std::move(next);
    // The toolkit's own texts (a text field's context menu) in the look's language too.
    platform::ToolkitTexts::use(look_.locale);
    notifyListeners();
}

// --- AppThemes ---

AppThemes& AppThemes::instance() {
    // Never deleted, so the styles handed out by reference stay valid even while other statics are
    // torn down at exit.
    static AppThemes* const themes = new AppThemes();
    return *themes;
}

const terminal::AppStyle& AppThemes::themeFor(Brightness brightness, const Appearance& appearance) {
    return themeFor(ThemeResolver::of(appearance).themeFor(brightness, appearance),
                    ThemeResolver::uiFontFamily(appearance));
}

const terminal::AppStyle& AppThemes::themeFor(const terminal::TerminalTheme& theme,
                                              const QString& fontFamily) {
    // The id stands for the whole theme: a second theme with the same id and font gets the style
    // built for the first, whatever its colours.
    auto key = std::make_pair(theme.id, fontFamily);
    auto found = themes_.find(key);
    if (found == themes_.end()) {
        ++builds_;
        found = themes_
                    .emplace(std::move(key),
                             std::make_unique<const terminal::AppStyle>(
                                 terminal::toMaterialTheme(theme, {.fontFamily = fontFamily})))
                    .first;
    }
    return *found->second;
}

// --- AppLookFrame ---

AppLookFrame::AppLookFrame(QWidget* page, const AppLook& look, UpdateGate& gate,
                           platform::UrlLauncher& launcher, QWidget* parent)
    : QWidget(parent), look_(look), page_(page) {
    setObjectName(QStringLiteral("app-look-frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    gate_ = new UpdateRequired(page, gate, launcher, this);
    layout->addWidget(gate_);
    applyScale();
}

void AppLookFrame::setLook(const AppLook& look) {
    // Stored even when the scale turns out unchanged, because fmt() reads the language from it.
    look_ = look;
    applyScale();
}

const i18n::Fmt& AppLookFrame::fmt() const {
    return i18n::Fmt::forLocale(look_.appLocale);
}

void AppLookFrame::applyScale() {
    const double scale = layoutTextScale(this, look_.textScale);
    // Resizes arrive constantly, and setting a font makes the widgets below lay out again, so only
    // a new scale goes further. With a text scale of 1.0, a window 839 wide gives 1.1 and one 840
    // wide gives 1.0; dragging between 900 and 1000 stops here.
    if (scale == applied_) {
        return;
    }
    applied_ = scale;
    QFont font = gate_->font();
    font.setPixelSize(qRound(kBasePixelSize * scale));
    // Child widgets inherit this font, but one that sets its own pixel size, like the error page's
    // title, keeps that size.
    gate_->setFont(font);
}

void AppLookFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Crossing the compact width changes the scale.
    applyScale();
}

// --- MainWindowApp ---

namespace {

QWidget* errorPage(const QString& path, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("error-page"));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* title = new QLabel(QStringLiteral("404"), page);
    QFont font = title->font();
    font.setPixelSize(32);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // The address as typed: plain text.
    auto* address = new QLabel(path, page);
    address->setObjectName(QStringLiteral("error-page-path"));
    // By default QLabel guesses the format, and an address containing tags would be drawn as rich
    // text.
    address->setTextFormat(Qt::PlainText);
    address->setAlignment(Qt::AlignHCenter);
    column->addWidget(address);
    column->addStretch();
    return page;
}

}  // namespace

MainWindowApp::Services MainWindowApp::Services::fromProcess() {
    auto& platform = platform::PlatformServices::instance();
    return {
        .router = &Router::instance(),
        .appearance = &Appearance::instance(),
        .locales = &i18n::LocaleSettings::instance(),
        .gate = &UpdateGate::instance(),
        .launcher = platform.urlLauncher.get(),
        .analytics = &Analytics::instance(),
        .entryScreen = {},
        .shellOptions =
            [] { return AppShell::Options{.services = FloorHostState::Services::fromProcess()}; },
    };
}

MainWindowApp::MainWindowApp(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("main-window-app"));
    // Comes before the first onRoute, since showScreen reads the look to build the frame.
    looks_ = std::make_unique<AppLookBuilder>(*services_.appearance, *services_.locales);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lookListener_ = looks_->addListener([this] { applyLook(); });
    // Pages change after the event that moved the router has finished: the button or flow that
    // caused it may belong to the page that goes.
    routerListener_ = services_.router->addListener([this] {
        // Several router changes in one event lead to a single onRoute, which reads the address as
        // it stands by then.
        if (!routePending_) {
            routePending_ = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the call, so a router change made while the page is being built
                // schedules another pass.
                routePending_ = false;
                onRoute();
            });
        }
    });
    // Made before it is placed in its window: the window's context is looked up once it shows.
    if (parent != nullptr) {
        // Without a parent, window() would be this widget itself, and a context would be installed
        // on it although it may still be placed in another window.
        ensureWindowContext();
    }
    onRoute();
}

MainWindowApp::~MainWindowApp() {
    // Both handles are emptied before any member is destroyed, so neither callback can run on a
    // half-destroyed object.
    routerListener_ = {};
    lookListener_ = {};
}

AppShell* MainWindowApp::shell() const {
    // Null while another screen is shown, as the cast then fails.
    return qobject_cast<AppShell*>(page_.data());
}

void MainWindowApp::onRoute() {
    const RouteMatch match = services_.router->match();
    const QString path = services_.router->path();
    // The shell follows the router itself while the address stays in it.
    if (hasPage_ && match.screen == screen_ &&
        (match.screen != Screen::notFound || path == shownPath_)) {
        return;
    }
    // Set before showScreen, because makePage passes it to the error page. The early return above
    // skips it, so during a shell's life it stays the address the shell was opened with.
    shownPath_ = path;
    showScreen(match.screen);
}

QWidget* MainWindowApp::makePage(Screen screen) {
    switch (screen) {
        case Screen::signIn:
        case Screen::username:
            if (services_.entryScreen) {
                return services_.entryScreen(screen, nullptr);
            }
            if (screen == Screen::signIn) {
                return new screens::SignInScreen(new QWidget());
            }
            return new screens::UsernameScreen();
        case Screen::shell: {
            AppShell::Options options =
                services_.shellOptions ? services_.shellOptions() : AppShell::Options{};
            return new AppShell(*services_.router, std::move(options));
        }
        // Leaves the switch for the error page below. With no default case, compilers can warn
        // when a new screen is not handled.
        case Screen::notFound:
            break;
    }
    return errorPage(shownPath_, nullptr);
}

void MainWindowApp::showScreen(Screen screen) {
    // The old page (and with the shell the floor host and its services) goes first, so a new
    // shell never meets the old one's published services.
    if (frame_ != nullptr) {
        // Deleted at once: deleteLater would keep the old shell alive while makePage builds the
        // next one. Page changes reach this point from a timer, so no handler of the old page is
        // still running in the event that moved the router.
        delete frame_;
        frame_ = nullptr;
    }
    screen_ = screen;
    hasPage_ = true;
    QWidget* page = makePage(screen);
    // The frame holds the page inside the banner, so the page is remembered separately for shell()
    // to cast.
    page_ = page;
    auto* banner = new screens::ConsentBanner(page, *services_.analytics);
    frame_ = new AppLookFrame(banner, looks_->look(), *services_.gate, *services_.launcher, this);
    layout()->addWidget(frame_);
}

void MainWindowApp::applyLook() {
    if (frame_ != nullptr) {
        frame_->setLook(looks_->look());
    }
    applyWindowStyle();
}

void MainWindowApp::ensureWindowContext() {
    QWidget* top = window();
    terminal::WindowContext* context = terminal::WindowContext::find(this);
    if (context == nullptr && top == this) {
        // Shown on its own: its own window, styled from the shared themes.
        context = &terminal::WindowContext::install(
            this, {.appearance = services_.appearance,
                   .styleWindow = false,
                   .themeFade = services_.animations != nullptr
                                    ? services_.animations
                                    : &platform::AnimationSetting::desktop()});
    }
    if (context == nullptr) {
        // Inside another window that has no context yet. The connection stays unset, so showEvent
        // tries again.
        return;
    }
    if (top != this) {
        top->setWindowTitle(kTitle);
    } else {
        setWindowTitle(kTitle);
    }
    // Drops an earlier connection so that one theme change does not style the window twice. On an
    // unset connection this does nothing.
    QObject::disconnect(themeConnection_);
    themeConnection_ = connect(context, &terminal::WindowContext::themeChanged, this,
                               [this] { applyWindowStyle(); });
    // The signal reports later changes only, so the present theme is applied here.
    applyWindowStyle();
}

void MainWindowApp::applyWindowStyle() {
    terminal::WindowContext* context = terminal::WindowContext::find(this);
    if (context == nullptr) {
        return;
    }
    const Brightness brightness = context->brightness();
    // The style goes on the context's window rather than on this widget, so it also covers what
    // surrounds the page.
    terminal::applyAppStyle(*context->window(),
                            AppThemes::instance().themeFor(brightness, *services_.appearance));
}

void MainWindowApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows skip the lookup while the connection stands.
    if (!themeConnection_) {
        ensureWindowContext();
    }
}

}  // namespace pm::app::shell
