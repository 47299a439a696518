#include "app/mac/ui/symbol_window.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/appearance.h"
#include "app/settings/terminal_theme.h"
#include "app/settings/update_gate.h"
#include "app/shell/floor_host.h"
#include "app/shell/ui/main_window_app.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/book_panel.h"
#include "app/terminal/ui/chart_controls/chart_bar.h"
#include "app/terminal/ui/chart_controls/chart_range_bar.h"
#include "app/terminal/ui/chart_controls/chart_theme_binder.h"
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/search_key_filter.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/tables/orders_panel.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"
#include "core/random.h"
#include "platform/animation_setting.h"
#include "platform/platform_services.h"

namespace pm::app::mac {

using terminal::FloorServices;
using terminal::SymbolDesk;
using terminal::WindowContext;

// --- Symbol window -------------------------------------------------------------------------------

namespace {

enum class Edge { none, bottom, leading };

// A filled box with a one-pixel border on one edge (the header's bottom, the side's leading
// edge), or a divider when the edge is none and the fill is the border colour.
class Box : public QWidget {
  public:
    Box(const QString& name, Edge edge, QWidget* parent = nullptr) : QWidget(parent), edge_(edge) {
        setObjectName(name);
    }
    void setColours(QColor fill, QColor border) {
        fill_ = fill;
        border_ = border;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill_);
        if (edge_ == Edge::bottom) {
            painter.fillRect(QRect(0, height() - 1, width(), 1), border_);
        } else if (edge_ == Edge::leading) {
            const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
            painter.fillRect(QRect(x, 0, 1, height()), border_);
        }
    }

  private:
    Edge edge_;
    QColor fill_;
    QColor border_;
};

Box* divider(QWidget* parent) {
    auto* line = new Box(QStringLiteral("symbol-window-divider"), Edge::none, parent);
    line->setFixedHeight(1);
    return line;
}

std::unique_ptr<SymbolDesk> processDesk(terminal::AccountFeed& feed, const QString& symbol,
                                        terminal::DeskChartStore* store) {
    return std::make_unique<SymbolDesk>(SymbolDesk::Services{.feed = feed,
                                                             .floorStream = {},
                                                             .signIn = shell::processSignIn(),
                                                             .clock = core::Clock::system(),
                                                             .random = core::RandomSource::secure(),
                                                             .chartStore = store},
                                        symbol);
}

}  // namespace

SymbolWindow::SymbolWindow(SlotPtr slot, Services services, QWidget* parent)
    : QWidget(parent),
      slot_(std::move(slot)),
      services_(std::move(services)),
      frames_(services_.frames != nullptr ? *services_.frames : FrameScheduler::standard()) {
    setObjectName(QStringLiteral("symbol-window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (services_.floor == nullptr) {
        services_.floor = &FloorServices::current();
    }
    if (!services_.makeDesk) {
        services_.makeDesk = processDesk;
    }
    searchKey_ = new terminal::SearchKeyFilter(*this, [this] { searchSymbol(); });
    servicesListener_ = services_.floor->addListener([this] { onServices(); });

    const FloorServices* found = floorServices();
    const QPointer<SymbolWindow> self(this);
    if (found == nullptr) {
        // Opened while the floor went: the window closes itself, its record stays.
        const std::int64_t viewId = slot_->viewId;
        frames_.afterNextFrame([self, viewId] {
            if (self) {
                core::detach(self->windows().close(viewId),
                             QStringLiteral("symbol window: closing itself: "));
            }
        });
        return;
    }
    makeDesk(*found);
    terminal::DeskWindow* made = deskWindow_.get();
    frames_.afterNextFrame([self, made] {
        if (self) {
            self->afterFirstFrame(made);
        }
    });
}

SymbolWindow::~SymbolWindow() {
    servicesListener_.reset();
    closeDesk();
}

const FloorServices* SymbolWindow::floorServices() const {
    const FloorServices* found = services_.floor->value().get();
    return found != nullptr && found->feed != nullptr ? found : nullptr;
}

MacWindows& SymbolWindow::windows() const {
    return services_.windows != nullptr ? *services_.windows : MacWindows::instance();
}

void SymbolWindow::makeDesk(const FloorServices& services) {
    MacWindows& manager = windows();
    const QString symbol = manager.symbolOf(*slot_).value_or(MacWindows::kDefaultSymbol);
    store_ = manager.chartStoreOf(*slot_);
    desk_ = services_.makeDesk(*services.feed, symbol, store_.get());
    deskWindow_ = std::make_unique<terminal::DeskWindow>(*desk_);
    const QPointer<SymbolWindow> self(this);
    deskWindow_->onSearch.set(this, [self] { return self && self->searchSymbol(); });
    deskWindow_->toastContext = this;
    binder_ = std::make_unique<terminal::ui::ChartThemeBinder>(terminal::ui::ChartThemeBinder::Args{
        .controller = &desk_->chart(), .widget = this, .symbol = &desk_->activeSymbol});
    build(*services.feed);
    intents_ = desk_->chart().intents().listen(
        [this](const chart::ChartIntent& intent) { onIntent(intent); });
    symbolListener_ = desk_->activeSymbol.addListener([this] { onSymbol(); });
    onSymbol();
}

void SymbolWindow::afterFirstFrame(terminal::DeskWindow* made) {
    if (made == nullptr || deskWindow_.get() != made) {
        return;
    }
    windows().attachDesk(*slot_, made);
    if (slot_->searchOnOpen) {
        searchSymbol();
    }
}

void SymbolWindow::build(terminal::AccountFeed& feed) {
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("symbol-window-content"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(feed));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeChartColumn(), 1);
    row->addWidget(makeSide());
    column->addLayout(row, 1);
    layout()->addWidget(content_);
    restyle();
}

QWidget* SymbolWindow::makeHeader(terminal::AccountFeed& feed) {
    auto* header = new Box(QStringLiteral("symbol-window-header"), Edge::bottom);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    const QPointer<SymbolWindow> self(this);
    auto pick = [self](const QString& symbol) {
        if (self && self->desk_) {
            core::detach(self->desk_->selectSymbol(symbol),
                         QStringLiteral("symbol window: selecting a symbol: "));
        }
    };
    row->addWidget(new terminal::SymbolSearchButton(feed, pick, pick, header));
    row->addSpacing(10);
    row->addWidget(new terminal::ui::ChartBar(*desk_, header), 1);
    header_ = header;
    return header;
}

QWidget* SymbolWindow::makeChartColumn() {
    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chartArea_ = new terminal::ChartArea(*desk_, *desk_, chartState_, left);
    column->addWidget(chartArea_, 1);
    const QPointer<SymbolWindow> self(this);
    column->addWidget(new terminal::ui::ChartRangeBar(
        *desk_, [self] { return self ? self->chartState_.plotWidth : kPlotWidthBeforeLayout; },
        left));
    column->addWidget(divider(left));
    auto* holder = new QWidget(left);
    holder->setObjectName(QStringLiteral("symbol-window-strip"));
    holder->setFixedHeight(kStripHeight);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    stripHolder_ = holder;
    column->addWidget(holder);
    return left;
}

QWidget* SymbolWindow::makeSide() {
    auto* side = new Box(QStringLiteral("symbol-window-side"), Edge::leading);
    side->setFixedWidth(kSideWidth);
    auto* column = new QVBoxLayout(side);
    // Inside the leading border.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new terminal::ui::TicketPanel(
            terminal::trading::TicketPanel{.desk = *desk_,
                                           .fit = terminal::trading::TicketFit::docked,
                                           .side = std::nullopt,
                                           .onDone = {},
                                           .asks = deskWindow_->asks()},
            side),
        1);
    column->addWidget(divider(side));
    auto* book = new terminal::BookPanel(*desk_, side);
    book->setFixedHeight(kBookHeight);
    column->addWidget(book);
    side_ = side;
    return side;
}

void SymbolWindow::rebuildStrip() {
    if (!desk_ || !stripHolder_) {
        return;
    }
    const std::optional<QString> symbol = desk_->activeSymbol.value();
    if (symbol == stripSymbol_ && (strip_ || !symbol)) {
        return;
    }
    stripSymbol_ = symbol;
    delete strip_.data();
    if (!symbol) {
        return;
    }
    const FloorServices* found = floorServices();
    if (found == nullptr) {
        return;
    }
    auto* strip = new QWidget(stripHolder_);
    strip->setObjectName(QStringLiteral("symbol-window-tables"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new terminal::PositionsPanel(
                          terminal::PositionsPanel::Options{
                              .desk = *desk_,
                              .feed = *found->feed,
                              .onSymbol = {},
                              .symbol = symbol,
                              .openSymbolWindow =
                                  [services = *found](QString chosen) {
                                      return services.openSymbolWindow(std::move(chosen));
                                  }},
                          strip),
                      1);
    column->addWidget(new terminal::OrdersPanel(
                          terminal::OrdersPanel::Options{.desk = *desk_, .symbol = symbol}, strip),
                      1);
    stripHolder_->layout()->addWidget(strip);
    strip_ = strip;
}

void SymbolWindow::restyle() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const chart::ChartTheme& chart = *theme.chart;
    const QColor border = terminal::argb(theme.chrome.border);
    const QColor background = terminal::argb(chart.background);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    setAutoFillBackground(true);
    if (auto* header = static_cast<Box*>(header_.data())) {
        header->setColours(background, border);
    }
    if (auto* side = static_cast<Box*>(side_.data())) {
        side->setColours(terminal::argb(chart.panel.value_or(chart.background)), border);
    }
    if (content_) {
        for (auto* line :
             content_->findChildren<QWidget*>(QStringLiteral("symbol-window-divider"))) {
            static_cast<Box*>(line)->setColours(border, border);
        }
    }
}

void SymbolWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    searchKey_->install();
    if (WindowContext::follow(*this, context_, [this] { restyle(); })) {
        restyle();
    }
}

bool SymbolWindow::searchSymbol() {
    const FloorServices* found = floorServices();
    if (!desk_ || found == nullptr) {
        return false;
    }
    const QPointer<SymbolWindow> self(this);
    auto pick = [self](const QString& symbol) {
        if (self && self->desk_) {
            core::detach(self->desk_->selectSymbol(symbol),
                         QStringLiteral("symbol window: selecting a symbol: "));
        }
    };
    core::detach(terminal::showSymbolSearch(
                     this,
                     terminal::SymbolSearchArgs{
                         .feed = *found->feed, .onSymbol = pick, .onPick = pick, .clock = nullptr}),
                 QStringLiteral("symbol window: the symbol search failed: "));
    return true;
}

void SymbolWindow::onSymbol() {
    if (!desk_) {
        return;
    }
    if (const std::optional<QString> symbol = desk_->activeSymbol.value()) {
        MacWindows& manager = windows();
        manager.saveSymbol(*slot_, *symbol);
        core::detach(
            manager.setTitle(slot_->viewId, i18n::t().macWindow.title({.symbol = *symbol})),
            QStringLiteral("symbol window: the title: "));
    }
    rebuildStrip();
}

void SymbolWindow::onIntent(const chart::ChartIntent& intent) {
    if (!desk_) {
        return;
    }
    if (const auto* tapped = std::get_if<chart::QuickQtyTapped>(&intent)) {
        if (chartArea_) {
            chartArea_->openStrip(tapped->anchor);
        }
    } else if (const auto* settings = std::get_if<chart::IndicatorSettingsRequested>(&intent)) {
        core::detach(terminal::ui::showIndicatorSettings(this, &desk_->chart(), settings->uid()),
                     QStringLiteral("symbol window: the study settings failed: "));
    }
}

void SymbolWindow::onServices() {
    if (floorServices() == nullptr && desk_) {
        closeDesk();
        update();
    }
}

void SymbolWindow::closeDesk() {
    if (!desk_) {
        return;
    }
    windows().attachDesk(*slot_, nullptr);
    intents_ = {};
    symbolListener_.reset();
    // The views read the desk: they go first, at once, so none draws a closed desk.
    delete content_.data();
    binder_.reset();
    if (deskWindow_) {
        deskWindow_->onSearch.clearIf(this);
        deskWindow_->dispose();
        deskWindow_.reset();
    }
    desk_->dispose();
    desk_.reset();
    store_.reset();
    stripSymbol_.reset();
}

// --- Symbol window app ---------------------------------------------------------------------------

SymbolWindowApp::Services SymbolWindowApp::Services::fromProcess() {
    return {.appearance = &shell::Appearance::instance(),
            .locales = &i18n::LocaleSettings::instance(),
            .gate = &shell::UpdateGate::instance(),
            .launcher = platform::PlatformServices::instance().urlLauncher.get(),
            .window = {},
            .animations = &platform::AnimationSetting::desktop()};
}

SymbolWindowApp::SymbolWindowApp(SlotPtr slot, Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("symbol-window-app"));
    const Services process = Services::fromProcess();
    if (services_.appearance == nullptr) {
        services_.appearance = process.appearance;
    }
    if (services_.locales == nullptr) {
        services_.locales = process.locales;
    }
    if (services_.animations == nullptr) {
        services_.animations = process.animations;
    }
    if (services_.gate == nullptr) {
        services_.gate = process.gate;
    }
    if (services_.launcher == nullptr) {
        services_.launcher = process.launcher;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    looks_ = std::make_unique<shell::AppLookBuilder>(*services_.appearance, *services_.locales);
    // In its window first, so the window's views find its context as they are made.
    if (parent != nullptr) {
        bindWindow();
    }
    window_ = new SymbolWindow(std::move(slot), services_.window);
    frame_ = new shell::AppLookFrame(window_, looks_->look(), *services_.gate, *services_.launcher,
                                     this);
    layout->addWidget(frame_);
    lookListener_ = looks_->addListener([this] {
        frame_->setLook(looks_->look());
        applyWindowStyle();
    });
}

SymbolWindowApp::~SymbolWindowApp() {
    lookListener_.reset();
    // The window (and its desk) goes before the look it is framed in.
    delete frame_;
    frame_ = nullptr;
}

void SymbolWindowApp::bindWindow() {
    WindowContext* context = WindowContext::find(this);
    if (context == nullptr) {
        // Each symbol window has its own theme and overlay host.
        context = &WindowContext::install(window(), {.appearance = services_.appearance,
                                                     .styleWindow = false,
                                                     .themeFade = services_.animations});
    }
    QObject::disconnect(themeConnection_);
    themeConnection_ =
        connect(context, &WindowContext::themeChanged, this, [this] { applyWindowStyle(); });
    applyWindowStyle();
}

void SymbolWindowApp::applyWindowStyle() {
    WindowContext* context = WindowContext::find(this);
    if (context == nullptr) {
        return;
    }
    terminal::applyAppStyle(*context->window(), shell::AppThemes::instance().themeFor(
                                                    context->brightness(), *services_.appearance));
}

void SymbolWindowApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!themeConnection_) {
        bindWindow();
    }
}

}  // namespace pm::app::mac
