#include "app/terminal/ui/chart_controls/chart_theme_binder.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/appearance.h"
#include "app/settings/terminal_theme.h"
#include "app/settings/theme_resolver.h"
#include "app/terminal/chart_controls/chart_text.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"

namespace pm::app::terminal::ui {

namespace {
constexpr double kIconToTitle = 0.85;
}  // namespace

ChartThemeBinder::ChartThemeBinder(Args args)
    : QObject(args.widget), args_(args), widget_(args.widget) {
    if (args_.controller)
        art_ = std::make_unique<chart_controls::ChartArt>(chart_controls::ChartArt::Args{
            .controller = args_.controller, .assets = args_.assets, .post = args_.post});
    if (!args_.appearance)
        args_.appearance = &shell::Appearance::instance();
    appearanceListener_ = args_.appearance->addListener([this] { apply(); });
    if (args_.catalog)
        catalogListener_ = args_.catalog->addListener([this] { apply(); });
    if (args_.symbol)
        symbolListener_ = args_.symbol->addListener([this] { apply(); });
    fontsConnection_ = connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
        lastKey_.reset();
        apply();
    });
    if (widget_)
        widget_->installEventFilter(this);
    followScreen();
    lastCompact_ = compact();
    apply();
}

ChartThemeBinder::~ChartThemeBinder() {
    disconnect(fontsConnection_);
    disconnect(screenConnection_);
}

// The window's screen: a move to one of another pixel ratio redraws the chart art.
void ChartThemeBinder::followScreen() {
    QWindow* window = widget_ ? widget_->window()->windowHandle() : nullptr;
    if (!window || screenConnection_)
        return;
    screenConnection_ = connect(window, &QWindow::screenChanged, this, [this] {
        if (widget_ && widget_->devicePixelRatioF() != lastRatio_)
            apply();
    });
}

bool ChartThemeBinder::compact() const {
    if (!widget_)
        return false;
    const WindowContext* context = WindowContext::find(widget_);
    return context ? context->isCompact()
                   : widget_->window()->width() < WindowContext::kCompactWidth;
}

bool ChartThemeBinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::LanguageChange:
            case QEvent::LocaleChange:
            case QEvent::PaletteChange:
                apply();
                break;
            case QEvent::Show:
                followScreen();
                apply();
                break;
            case QEvent::Resize:
                if (compact() != lastCompact_)
                    apply();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChartThemeBinder::apply() {
    if (!widget_ || !args_.controller)
        return;
    const bool isCompact = compact();
    lastCompact_ = isCompact;
    const shell::Appearance& appearance = *args_.appearance;
    const TerminalTheme theme = WindowContext::themeOf(widget_);
    const shell::ChartLook look = shell::ThemeResolver::chartLookOf(appearance, isCompact);
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const Key key{theme.id, look, &texts, &fmt};
    if (key != lastKey_) {
        lastKey_ = key;
        const chart::ChartThemePtr scaled = shell::ThemeResolver::chartThemeOf(theme, look);
        args_.controller->setTheme(scaled->withText(chart_controls::chartStringsOf(texts, fmt),
                                                    chart_controls::chartFormatOf(texts, fmt)));
        ++installs_;
    }
    applyArt();
    args_.controller->setShowTradeChips(!isCompact);
    args_.controller->setMaxPaneStudies(isCompact ? std::optional<int>(1) : std::nullopt);
}

}  // namespace pm::app::terminal::ui

namespace pm::app::terminal::ui {

void ChartThemeBinder::applyArt() {
    if (!art_)
        return;
    lastRatio_ = widget_->devicePixelRatioF();
    const chart::ChartTheme& chartTheme = *args_.controller->theme();
    std::optional<SymbolGlyph> glyph;
    if (args_.symbol && args_.symbol->value()) {
        glyph = symbolGlyph(*args_.symbol->value(),
                            args_.catalog ? *args_.catalog : ContractCatalog::instance());
    }
    art_->update({
        .pixelRatio = lastRatio_,
        .glyph = std::move(glyph),
        .iconTint = QColor::fromRgba(WindowContext::themeOf(widget_).chrome.text),
        .iconSize = std::round(kIconToTitle * chartTheme.legendTitleSize),
        .watermarkTint = QColor::fromRgba(chartTheme.textStrong.value_or(chartTheme.text)),
    });
}

}  // namespace pm::app::terminal::ui
