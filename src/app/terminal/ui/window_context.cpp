/*
 * Finds, builds and refreshes the object that gives a window's views their theme, text scale and
 * overlays. Lookups climb from a widget through its window to the nearest context, and the static
 * readers fall back to defaults when there is none. Changes of the appearance or the platform
 * brightness end in refreshTheme, which compares the newly resolved theme, font and scale with the
 * stored ones and restyles only for a difference. The picture for a fade is taken before anything
 * changes, as the old look cannot be painted afterwards. Views hear of changes through signals,
 * which follow reconnects when a view moves to another context.
 */
#include "app/terminal/ui/window_context.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

#include "app/fonts/fonts.h"
#include "app/settings/appearance.h"
#include "app/settings/system_brightness.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/theme_fade.h"
#include "core/clock.h"
#include "platform/animation_setting.h"

namespace pm::app::terminal {

namespace {

shell::TextSize textSizeOf(const shell::Appearance* appearance) {
    return appearance != nullptr ? appearance->textSize() : shell::TextSize::standard;
}

// The context is a direct child of its window: the lookup needs no registry that could
// outlive either.
WindowContext* contextOf(const QWidget* window) {
    return window->findChild<WindowContext*>(QString(), Qt::FindDirectChildrenOnly);
}

// An explicit resolver wins over the appearance's, and the shared instance is the last resort. The
// context keeps the answer as a member of its own.
shell::ThemeResolver resolverOf(const WindowContext::Options& options) {
    if (options.themes != nullptr) {
        return *options.themes;
    }
    return options.appearance != nullptr ? shell::ThemeResolver::of(*options.appearance)
                                         : shell::ThemeResolver::instance();
}

}  // namespace

// The context becomes a child of the window, which deletes it, so the returned reference lasts as
// long as the window does. Both checks throw before anything is made.
WindowContext& WindowContext::install(QWidget* window, Options options) {
    if (window == nullptr || !window->isWindow()) {
        throw std::logic_error("A window context belongs to a window.");
    }
    if (contextOf(window) != nullptr) {
        throw std::logic_error("This window already has its context.");
    }
    return *new WindowContext(window, options);
}

WindowContext* WindowContext::find(const QWidget* widget) {
    // Each turn checks the window around `at`, then goes on from that window's parent. For a
    // dialog without a context whose parent is a panel of the main window, the first turn checks
    // the dialog and the second the main window. A null widget gives null at once.
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QWidget* window = at->window();
        if (WindowContext* context = contextOf(window)) {
            return context;
        }
        at = window;
    }
    return nullptr;
}

TerminalTheme WindowContext::themeOf(const QWidget* widget) {
    if (const WindowContext* context = find(widget)) {
        return context->theme();
    }
    return TerminalTheme::builtInDark();
}

WindowContext& WindowContext::of(const QWidget* widget) {
    if (WindowContext* context = find(widget)) {
        return *context;
    }
    throw std::logic_error("No window context above this widget.");
}

WindowContext::WindowContext(QWidget* window, Options options)
    : QObject(window), window_(window), options_(options), themes_(resolverOf(options)) {
    if (options_.appearance != nullptr) {
        appearanceListener_ = options_.appearance->addListener([this] { refreshTheme(); });
        shell::SystemBrightness& platform = options_.systemBrightness != nullptr
                                                ? *options_.systemBrightness
                                                : shell::SystemBrightness::instance();
        // Written back so that refreshTheme can dereference it whenever there is an appearance.
        options_.systemBrightness = &platform;
        brightnessListener_ = platform.addListener([this] { refreshTheme(); });
        theme_ = themes_.shown(*options_.appearance, *options_.systemBrightness);
    } else {
        theme_ = TerminalTheme::builtInDark();
    }
    // Set before the scale, because textScale() reads compact_.
    compact_ = isCompact();
    textScale_ = textScale();
    window_->installEventFilter(this);
    core::TimerFactory& timers =
        options_.timers != nullptr ? *options_.timers : core::Clock::system();
    overlays_ = new OverlayHost(*this, timers);
    applyStyle();
}

WindowContext::~WindowContext() = default;

// Reads the live width, while compact_ moves only when the event filter sees a resize. A width of
// 839 is compact, 840 is not.
bool WindowContext::isCompact() const {
    return window_->width() < kCompactWidth;
}

double WindowContext::textScale() const {
    return shell::ThemeResolver::textScaleOf(textSizeOf(options_.appearance), compact_);
}

void WindowContext::followDirection(QWidget& window, bool rightToLeft) {
    const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    window.setLayoutDirection(direction);
}

double WindowContext::textScaleOf(const QWidget* widget) {
    const WindowContext* context = find(widget);
    return context != nullptr ? context->textScale() : 1.0;
}

// Compares the sizes' own scales, without the window's compactness: a compact window at the
// default size answers false.
bool WindowContext::aboveDefaultTextSize() const {
    return shell::textScale(textSizeOf(options_.appearance)) >
           shell::textScale(shell::Appearance::kDefaultTextSize);
}

bool WindowContext::aboveDefaultTextSizeOf(const QWidget* widget) {
    const WindowContext* context = find(widget);
    return context != nullptr && context->aboveDefaultTextSize();
}

std::vector<double> WindowContext::smallerTextScales() const {
    const shell::TextSize size = textSizeOf(options_.appearance);
    std::vector<double> scales;
    for (const shell::TextSize smaller :
         {shell::TextSize::large, shell::TextSize::standard, shell::TextSize::small}) {
        // The test is strict, so the current size is not offered as smaller than itself. It
        // compares the sizes' plain scales, while the list gets the scales for the window's
        // current compactness.
        if (shell::textScale(smaller) < shell::textScale(size)) {
            scales.push_back(shell::ThemeResolver::textScaleOf(smaller, compact_));
        }
    }
    return scales;
}

std::vector<double> WindowContext::smallerTextScalesOf(const QWidget* widget) {
    const WindowContext* context = find(widget);
    return context != nullptr ? context->smallerTextScales() : std::vector<double>{};
}

void WindowContext::setTheme(TerminalTheme theme) {
    if (theme == theme_) {
        return;
    }
    const QPixmap before = lookBeforeChange();
    theme_ = std::move(theme);
    // Styled before the signal, so that views refresh against the new palette and style sheet. The
    // fade starts last, once the new look is in place.
    applyStyle();
    emit themeChanged();
    fadeFrom(before);
}

void WindowContext::refreshTheme() {
    if (options_.appearance == nullptr) {
        return;
    }
    TerminalTheme theme = themes_.shown(*options_.appearance, *options_.systemBrightness);
    const bool previewing = options_.appearance->previewId().has_value();
    const double scale = textScale();
    // The font counts too: a new interface font leaves the theme equal but still needs a new style
    // sheet.
    const bool restyled = !(theme == theme_ && fontFamily() == styledFamily_);
    // Taken before any view hears of the change. A preview shows at once: the picker steps
    // through themes as fast as keys repeat.
    const QPixmap before = restyled && !previewing ? lookBeforeChange() : QPixmap();
    // The style is built from the theme and the font alone, so a new scale needs only the signal,
    // not applyStyle.
    if (scale != textScale_) {
        textScale_ = scale;
        emit themeChanged();
    }
    if (!restyled) {
        // Reached when a previewed theme is kept. The preview already stored it in theme_, so the
        // comparison finds no difference, and without this test the window would keep the style
        // sheet from before the preview.
        if (!previewing && sheetStale_) {
            applyStyle();
        }
        return;
    }
    theme_ = std::move(theme);
    if (previewing) {
        // The views mark themselves dirty before the window does: Qt paints an opaque window
        // that is dirty before any of its children on its own, then again under them.
        emit themeChanged();
        applyPreviewStyle();
        ThemeFade::end(*window_);
        return;
    }
    applyStyle();
    emit themeChanged();
    fadeFrom(before);
}

// A null picture means no fade, and fadeFrom then shows the change at once.
QPixmap WindowContext::lookBeforeChange() const {
    if (options_.themeFade == nullptr || !options_.themeFade->enabled()) {
        return {};
    }
    return ThemeFade::snapshot(*window_);
}

void WindowContext::fadeFrom(const QPixmap& before) {
    if (before.isNull()) {
        // A fade of an earlier change would hide this one.
        ThemeFade::end(*window_);
        return;
    }
    ThemeFade::start(*window_, before);
}

void WindowContext::applyPreviewStyle() {
    // Restyling repolishes every widget of the window, too slow for each step through the
    // theme picker: a preview recolours the palette and the painted views, and the style sheet
    // follows when the preview ends.
    if (!options_.styleWindow) {
        return;
    }
    styledFamily_ = fontFamily();
    window_->setPalette(materialPalette(theme_, {.fontFamily = styledFamily_}));
    sheetStale_ = true;
}

QString WindowContext::fontFamily() const {
    // Without an appearance, the default interface font.
    return options_.appearance != nullptr ? shell::ThemeResolver::uiFontFamily(*options_.appearance)
                                          : fonts::fontFamilyFor(shell::Appearance::kDefaultFont);
}

// The family is recorded even when the window is not styled: refreshTheme compares against it, and
// an old value would make each later refresh count as a restyle.
void WindowContext::applyStyle() {
    styledFamily_ = fontFamily();
    sheetStale_ = false;
    if (options_.styleWindow) {
        applyAppStyle(*window_, toMaterialTheme(theme_, {.fontFamily = styledFamily_}));
    }
}

bool WindowContext::follow(QWidget& view, QPointer<WindowContext>& followed,
                           const std::function<void()>& refresh) {
    WindowContext* context = find(&view);
    if (context == followed) {
        return false;
    }
    if (followed) {
        // Drops each connection from the old context to this view, including any the view made
        // itself. A context already destroyed took its connections with it, and `followed` is then
        // null.
        disconnect(followed, nullptr, &view, nullptr);
    }
    followed = context;
    if (followed) {
        connect(followed, &WindowContext::themeChanged, &view, refresh);
        connect(followed, &WindowContext::compactChanged, &view, refresh);
    }
    return true;
}

namespace {

// Moves a view to the context it is in whenever it is shown or re-parented, and tells it of
// language changes: each as its owner asked.
class ViewFollower : public QObject {
  public:
    struct Hears {
        bool context = false;
        bool language = false;
    };

    // Owned by the view and gone with it. The first follow only connects: refresh_ is not called
    // here, so the owner gives the view its first look.
    ViewFollower(QWidget& view, std::function<void()> refresh, Hears hears)
        : QObject(&view), view_(view), refresh_(std::move(refresh)), hears_(hears) {
        if (hears_.context) {
            WindowContext::follow(view_, followed_, refresh_);
        }
        view_.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &view_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::LanguageChange:
            // A language's direction may come after its texts: what follows one follows both.
            case QEvent::LayoutDirectionChange:
                if (hears_.language) {
                    refresh_();
                }
                break;
            case QEvent::Show:
            case QEvent::ParentChange:
                // True only when the context changed, so showing a view again in the same window
                // costs no refresh.
                if (hears_.context && WindowContext::follow(view_, followed_, refresh_)) {
                    refresh_();
                }
                break;
            default:
                break;
        }
        // The follower only listens; the view still gets the event.
        return false;
    }

  private:
    QWidget& view_;
    std::function<void()> refresh_;
    Hears hears_;
    QPointer<WindowContext> followed_;
};

}  // namespace

void WindowContext::keepFollowing(QWidget& view, std::function<void()> refresh) {
    keepFollowing(view, std::move(refresh), Follow{});
}

void WindowContext::keepFollowing(QWidget& view, std::function<void()> refresh, Follow follow) {
    // Each call adds another follower, so a view that calls this twice is refreshed twice for one
    // change.
    new ViewFollower(view, std::move(refresh), {.context = true, .language = follow.language});
}

void WindowContext::followLanguage(QWidget& view, std::function<void()> retranslate) {
    new ViewFollower(view, std::move(retranslate), {.language = true});
}

bool WindowContext::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        const bool compact = window_->width() < kCompactWidth;
        // Only a crossing counts: going from 900 to 839 emits once, and on to 700 emits nothing.
        // Both fields are set before the signal, so that slots read the new scale, and a later
        // refreshTheme does not take it for a change.
        if (compact != compact_) {
            compact_ = compact;
            textScale_ = textScale();
            emit compactChanged(compact);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pm::app::terminal
