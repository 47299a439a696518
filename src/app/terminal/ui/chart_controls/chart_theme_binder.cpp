#include "app/terminal/ui/chart_controls/chart_theme_binder.h"

#include <QEvent>
#include <QGuiApplication>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/shell/appearance.h"
#include "app/terminal/chart_controls/chart_text.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/terminal_theme.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"

namespace pm::app::terminal::ui {

namespace {
constexpr double kCompactTextScale = 1.1;
}

ChartThemeBinder::ChartThemeBinder(Args args)
    : QObject(args.widget), args_(args), widget_(args.widget) {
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
    lastCompact_ = compact();
    apply();
}

ChartThemeBinder::~ChartThemeBinder() {
    disconnect(fontsConnection_);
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
    const QString font = uiFontFamily(appearance);
    const double scale =
        shell::textScale(appearance.textSize()) * (isCompact ? kCompactTextScale : 1.0);
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const Key key{theme.id, font, scale, &texts, &fmt};
    if (key != lastKey_) {
        lastKey_ = key;
        const chart::ChartThemePtr scaled = theme.chartWithFont(font, font)->withTextScale(scale);
        args_.controller->setTheme(scaled->withText(chart_controls::chartStringsOf(texts, fmt),
                                                    chart_controls::chartFormatOf(texts, fmt)));
        ++installs_;
    }
    args_.controller->setShowTradeChips(!isCompact);
    args_.controller->setMaxPaneStudies(isCompact ? std::optional<int>(1) : std::nullopt);
}

}  // namespace pm::app::terminal::ui
