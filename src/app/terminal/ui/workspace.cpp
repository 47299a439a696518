/*
 * Lays out a trading workspace as a column of top bar, dock of panels and status bar, and routes
 * keys, chart intents and the desk window's hooks to them. The constructor attaches the outside
 * listeners first and then makes the dock view, which gets its widgets from makePanel. Widgets and
 * dialogs given in inputs_.parts take the place of the built-in ones. The hooks and the chart
 * intents do nothing while the workspace is hidden, which leaves them to a visible one. Requests
 * for the chart's quantity strip wait in chartState_ until the chart area exists. FloorPage checks
 * a floor's services and wraps one workspace around them.
 */
#include "app/terminal/ui/workspace.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/auth/identity.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/ticket_model.h"
#include "app/terminal/ui/book_panel.h"
#include "app/terminal/ui/chart_controls/chart_bar.h"
#include "app/terminal/ui/chart_controls/chart_range_bar.h"
#include "app/terminal/ui/chart_controls/indicator_settings_dialog.h"
#include "app/terminal/ui/dock/dock_view.h"
#include "app/terminal/ui/quick_qty_panel.h"
#include "app/terminal/ui/quote_panel.h"
#include "app/terminal/ui/search_key_filter.h"
#include "app/terminal/ui/status_bar.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/tables/bottom_pane.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "app/terminal/ui/watchlist_panel.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/workspace_dock.h"
#include "core/detach.h"
#include "core/failures.h"

namespace pm::app::terminal {

using dock::DockLayout;
using dock::DockNode;

// The focus often sits on an inner part of an editor, so the search climbs the parents. It ends at
// the widget's own window: a text field that only parents a dialog does not count. Null answers
// false.
bool isTextField(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
            return true;
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

// --- Workspace -----------------------------------------------------------------------------------

Workspace::Workspace(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("workspace"));
    // Key events go to the focused widget, so the workspace must be able to take the focus by
    // click or Tab for its own keys to work.
    setFocusPolicy(Qt::StrongFocus);
    // Both moves are filled in here because onKey and zoom call them without a check. The defaults
    // ask the desk for its chart at each call instead of keeping it, and they need the desk to
    // outlive the workspace.
    if (!inputs_.chartMoves.panBy) {
        inputs_.chartMoves.panBy = [desk = &inputs_.desk](double dx) { desk->chart().panBy(dx); };
    }
    if (!inputs_.chartMoves.zoomAt) {
        inputs_.chartMoves.zoomAt = [desk = &inputs_.desk](double x, double right, double f) {
            desk->chart().zoomAt(x, right, f);
        };
    }

    intentSub_ = inputs_.desk.chart().intents().listen(
        [this](const chart::ChartIntent& intent) { onIntent(intent); });
    // Comes before the dock view is made, because makePanel passes the asks of window_ to the
    // ticket panel.
    attach(inputs_.window);
    searchKey_ = new SearchKeyFilter(*this, [this] { searchSymbol(); });
    if (inputs_.identity != nullptr) {
        identityListener_ = inputs_.identity->addListener([this] { syncBot(); });
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A given maker may return null to leave the bar out. The status bar below follows the same
    // rule.
    QWidget* top = inputs_.parts.topBar ? inputs_.parts.topBar() : makeTopBar();
    if (top != nullptr) {
        column->addWidget(top);
    }
    // The first call of dock() makes the layout here.
    view_ = new DockView(
        dock(), [this](const DockNode& item) { return makePanel(item); }, this);
    // The bars have no stretch, so the dock gets the height they leave.
    column->addWidget(view_, 1);
    QWidget* status = inputs_.parts.statusBar
                          ? inputs_.parts.statusBar()
                          : new FloorStatusBar(FloorStatusBar::Options{.desk = inputs_.desk});
    if (status != nullptr) {
        column->addWidget(status);
    }
    WindowContext::followLanguage(*this, [this] { retitle(); });
}

QWidget* Workspace::makeTopBar() {
    // The bar's search button opens the same search as Ctrl+K, which its label names.
    auto makeButton = [onSymbol = inputs_.onSymbol](AccountFeed& feed,
                                                    std::function<void(const QString&)>,
                                                    QWidget* parent) -> QWidget* {
        return new SymbolSearchButton(
            feed, [onSymbol](const QString& symbol) { onSymbol(symbol); }, {}, parent);
    };
    return new TopBar(TopBar::Options{.desk = inputs_.coordinator,
                                      .feed = inputs_.feed,
                                      .onPick = inputs_.onSymbol,
                                      .makeSearchButton = makeButton});
}

// Callbacks are dropped first, so that none runs on a workspace half torn down. The view is
// deleted by hand because dock_ is a member: members are destroyed before the QWidget base deletes
// the children, and the view would be left showing a layout that is gone.
Workspace::~Workspace() {
    delete searchKey_;
    detach();
    identityListener_.reset();
    intentSub_ = {};
    // The view goes before the layout it shows.
    delete view_;
    view_ = nullptr;
}

// Made on first use and then kept. A reset swaps the root inside it, so references to the layout
// stay good.
DockLayout& Workspace::dock() {
    if (!dock_) {
        dock_ = std::make_unique<DockLayout>(freshDock());
    }
    return *dock_;
}

// Reads the bot flag at each call, so a reset gives the default for the identity as it is now, not
// as it was at the start.
DockNode::Ptr Workspace::freshDock() {
    return defaultDock(workspaceItem, botFlag());
}

bool Workspace::botFlag() const {
    return inputs_.identity != nullptr && botFlagOf(*inputs_.identity);
}

// Also false while a parent is hidden, even if the workspace itself was not.
bool Workspace::shown() const {
    return isVisible();
}

// Null until the dock has asked for the chart panel.
QuickQtyPanel* Workspace::quickStrip() const {
    return chartArea_ != nullptr ? chartArea_->strip() : nullptr;
}

// --- Desk window ---------------------------------------------------------------------------------

void Workspace::setWindow(DeskWindow* window) {
    if (window == window_) {
        return;
    }
    // The old window's hooks are released before the new window's are set, since detach works on
    // the stored pointers that attach overwrites.
    detach();
    attach(window);
    if (view_ != nullptr) {
        // An existing ticket panel still holds the old window's asks; one made later reads the new
        // ones in makePanel. The cast gives null when there is no ticket panel or the given parts
        // supplied another kind of widget.
        if (auto* ticket = qobject_cast<ui::TicketPanel*>(view_->panel(panel_ids::ticket))) {
            ticket->setAsks(window != nullptr ? window->asks() : nullptr);
        }
    }
}

void Workspace::attach(DeskWindow* window) {
    window_ = window;
    windowGuard_ = window;
    if (window == nullptr) {
        return;
    }
    // The menu's search is the shown layout's: a workspace still hidden (built under the phone
    // layout, or before its window shows) takes it when it is shown.
    if (isVisible()) {
        takeSearch();
    }
    // The desk window can outlive the workspace, so its hook holds a guarded pointer and answers
    // false once the workspace is gone.
    const QPointer<Workspace> self(this);
    window->onResetLayout.set(this, [self] { return self && self->resetLayout(); });
    if (auto* asks = window->asks()) {
        asksListener_ = asks->addListener([self] {
            if (self) {
                self->showTicket();
            }
        });
    }
}

void Workspace::takeSearch() {
    // This runs at each show, and the owner test spares setting the hook again while the workspace
    // still holds it.
    if (window_ == nullptr || window_->onSearch.owner() == this) {
        return;
    }
    const QPointer<Workspace> self(this);
    window_->onSearch.set(this, [self] { return self && self->searchSymbol(); });
}

// Also works with nothing attached, as setWindow and the destructor both call it without asking.
// The guard is tested instead of window_ before the hooks are touched.
void Workspace::detach() {
    asksListener_.reset();
    if (windowGuard_) {
        // Another view (a symbol window) may have put its own callbacks there meanwhile.
        windowGuard_->onSearch.clearIf(this);
        windowGuard_->onResetLayout.clearIf(this);
    }
    window_ = nullptr;
    windowGuard_.clear();
}

// --- Hooks ---------------------------------------------------------------------------------------

bool Workspace::searchSymbol() {
    // False says that nothing was opened, so a hidden workspace does not claim the command.
    if (!shown()) {
        return false;
    }
    if (inputs_.parts.openSearch) {
        inputs_.parts.openSearch(this);
        return true;
    }
    // Watchlist mode: no pick callback, a tap adds the symbol to the watchlist or takes it off.
    core::detach(showSymbolSearch(this, SymbolSearchArgs{.feed = inputs_.feed,
                                                         .onSymbol = inputs_.onSymbol,
                                                         .onPick = {},
                                                         .clock = nullptr}),
                 QStringLiteral("workspace: the symbol search failed: "));
    // True means that the search was started, not that a symbol was chosen.
    return true;
}

bool Workspace::resetLayout() {
    if (!shown()) {
        return false;
    }
    dock().replaceRoot(freshDock());
    return true;
}

void Workspace::showTicket() {
    if (!shown()) {
        return;
    }
    DockLayout& layout = dock();
    DockNode* ticket = layout.findItem(panel_ids::ticket);
    // With no ticket in the layout, the layout stays as it is: an ask does not add the panel.
    if (ticket == nullptr) {
        return;
    }
    // Another panel shown maximised would hide the ticket. A maximised ticket stays maximised.
    if (layout.maximised() != nullptr && layout.maximised() != ticket) {
        layout.restore();
    }
    // Within a tab group only the selected tab shows, so the ticket has to become that tab.
    if (DockNode* parent = ticket->parent(); parent != nullptr && parent->isTabs()) {
        layout.setSelected(parent, parent->indexOf(ticket));
    }
    layout.notify();
}

void Workspace::syncBot() {
    if (!shown()) {
        return;
    }
    syncBotPanel(dock(), workspaceItem, botFlag());
}

void Workspace::onIntent(const chart::ChartIntent& intent) {
    if (!shown()) {
        return;
    }
    // Only these two intents are handled here; others pass without effect.
    if (const auto* tapped = std::get_if<chart::QuickQtyTapped>(&intent)) {
        openQuickStrip(tapped->anchor);
    } else if (const auto* settings = std::get_if<chart::IndicatorSettingsRequested>(&intent)) {
        if (inputs_.parts.openIndicatorSettings) {
            inputs_.parts.openIndicatorSettings(this, settings->uid());
        } else {
            core::detach(ui::showIndicatorSettings(this, &inputs_.desk.chart(), settings->uid()),
                         QStringLiteral("workspace: the study settings failed: "));
        }
    }
}

// --- Keys ----------------------------------------------------------------------------------------

bool Workspace::onKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool option = mods & Qt::AltModifier;
    // Tested before the modifiers and the focus, so that search also opens from inside a text
    // field and with its own modifier held.
    if (isSearchKey(event)) {
        searchSymbol();
        return true;
    }
    // Leaves combinations with Ctrl, Meta or Alt to others. Shift is not tested, so Shift with an
    // arrow key still moves the chart.
    if (command || option) {
        return false;
    }
    // In a text field the arrows move the cursor, and minus and equals are typed, so the chart
    // must not take them.
    if (isTextField(QApplication::focusWidget())) {
        return false;
    }
    switch (event.key()) {
        case Qt::Key_Left:
            // Left and Right pass the same step with opposite signs.
            inputs_.chartMoves.panBy(kPanStep);
            return true;
        case Qt::Key_Right:
            inputs_.chartMoves.panBy(-kPanStep);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Equal:
            zoom(kZoomIn);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Minus:
            zoom(kZoomOut);
            return true;
        default:
            return false;
    }
}

void Workspace::zoom(double factor) {
    const double plotWidth = chartState_.plotWidth;
    // Zooms about the middle of the plot: for a plot 800 wide, zoomAt gets 400 as the point to
    // hold and 800 as the right edge.
    inputs_.chartMoves.zoomAt(plotWidth / 2, plotWidth, factor);
}

void Workspace::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // Qt does not support exceptions that leave an event handler, so they are logged here. A key
    // that failed counts as unused and goes on to QWidget, which by default ignores it and lets
    // the parent have it.
    try {
        handled = onKey(*event);
    } catch (...) {
        core::logFailure(QStringLiteral("workspace: a key failed: "), std::current_exception());
    }
    if (handled) {
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void Workspace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    searchKey_->install();
    takeSearch();
    // Focus is taken on the first show only. Without it the arrow keys would not reach the
    // workspace until a click, and taking it at each show would pull it from where the user left
    // it.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void Workspace::retitle() {
    DockLayout& layout = dock();
    // The layout's items store their titles as text, so a new language has to be written into
    // each. Panels that are not in the layout are skipped.
    for (const QString& id : workspacePanelIds()) {
        if (DockNode* item = layout.findItem(id)) {
            item->item().name = panelEntryOf(id).title;
        }
    }
    // The same areas and panels with new titles: a rebuild would move every panel for nothing.
    if (view_ != nullptr) {
        view_->retitle();
    }
}

// --- Panels --------------------------------------------------------------------------------------

QWidget* Workspace::placeholder(const QString& id) {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("placeholder:") + id);
    return empty;
}

QWidget* Workspace::makePanel(const DockNode& item) {
    const QString& id = item.id();
    // A null from the given maker means that it has no panel for this id, and the built-in one is
    // used. Built-in panels are made without a parent and left to the caller to place.
    if (inputs_.parts.panel) {
        if (QWidget* given = inputs_.parts.panel(id)) {
            return given;
        }
    }
    if (id == panel_ids::chart) {
        return makeChartColumn();
    }
    if (id == panel_ids::account) {
        return new BottomPane(BottomPane::Options{.desk = inputs_.coordinator,
                                                  .feed = inputs_.feed,
                                                  .onSymbol = inputs_.onSymbol,
                                                  .decimalsOf = {},
                                                  .openSymbolWindow = inputs_.openSymbolWindow});
    }
    if (id == panel_ids::ticket) {
        return new ui::TicketPanel(
            trading::TicketPanel{.desk = inputs_.coordinator,
                                 .fit = trading::TicketFit::docked,
                                 .side = std::nullopt,
                                 .onDone = {},
                                 .asks = window_ != nullptr ? window_->asks() : nullptr});
    }
    if (id == panel_ids::book) {
        return new BookPanel(inputs_.coordinator);
    }
    if (id == panel_ids::watchlist) {
        return makeWatchlist();
    }
    if (id == panel_ids::quote) {
        return new QuotePanel(inputs_.coordinator, inputs_.feed,
                              [onSymbol = inputs_.onSymbol](const QString& s) { onSymbol(s); });
    }
    // The chat and bot panels come from the workspace's maker (parts.panel); without one they
    // hold an empty panel with their id. An unknown id gets an empty view of no size.
    QWidget* empty = placeholder(id);
    if (panelEntryOf(id).title.isEmpty()) {
        empty->setFixedSize(0, 0);
    }
    return empty;
}

QWidget* Workspace::makeWatchlist() {
    // Used for the first value and again by the listener, so both read the symbol the same way. It
    // captures the desk only, not the workspace, and gives none while the desk has no contract.
    auto activeSymbol = [desk = &inputs_.desk]() -> std::optional<QString> {
        const auto& contract = desk->contract();
        return contract ? std::optional<QString>(contract->symbol) : std::nullopt;
    };
    auto* panel =
        new WatchlistPanel(WatchlistPanel::Options{.feed = inputs_.feed,
                                                   .activeSymbol = activeSymbol(),
                                                   .onSymbol = inputs_.onSymbol,
                                                   .openSymbolWindow = inputs_.openSymbolWindow});
    // The workspace holds the listener, so it can still be called after the panel is deleted. The
    // guard makes such a call do nothing.
    const QPointer<WatchlistPanel> guard(panel);
    watchlistListener_ = inputs_.desk.addListener([guard, activeSymbol] {
        if (guard) {
            guard->setActiveSymbol(activeSymbol());
        }
    });
    return panel;
}

QWidget* Workspace::makeChartColumn() {
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new ui::ChartBar(inputs_.desk, column));
    // The state is the workspace's own, so an anchor stored before this point is there for the new
    // area to open.
    chartArea_ = new ChartArea(inputs_.desk, inputs_.coordinator, chartState_, column);
    box->addWidget(chartArea_, 1);
    // The range bar gets a function instead of a number, because the plot has no laid-out width
    // yet. The fixed width answers if the workspace is already gone.
    const QPointer<Workspace> self(this);
    box->addWidget(new ui::ChartRangeBar(
        inputs_.desk, [self] { return self ? self->plotWidth() : kPlotWidthBeforeLayout; },
        column));
    return column;
}

void Workspace::openQuickStrip(const QRectF& anchor) {
    if (chartArea_ != nullptr) {
        chartArea_->openStrip(anchor);
    } else {
        chartState_.quickAnchor = anchor;  // the chart area opens it when made
    }
}

void Workspace::closeQuickStrip() {
    if (chartArea_ != nullptr) {
        chartArea_->closeStrip();
    } else {
        // Forgets the waiting anchor: an open followed by a close, both before the chart area
        // exists, leaves no strip to show when it is made.
        chartState_.quickAnchor.reset();
    }
}

// --- Floor page ----------------------------------------------------------------------------------

FloorPage::FloorPage(Inputs inputs, QWidget* parent) : QWidget(parent), services_(inputs.services) {
    // Both pointers are dereferenced below, so a missing one is refused before any child is made.
    if (services_.feed == nullptr || services_.window == nullptr) {
        throw std::invalid_argument("the floor page needs the floor's feed and desk window");
    }
    setObjectName(QStringLiteral("floor-page"));
    // The window's one desk serves below as both the workspace's desk and its coordinator.
    SymbolDesk& desk = services_.window->desk();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The empty chartMoves let the workspace fill in its defaults, which move the desk's own
    // chart.
    workspace_ =
        new Workspace(Workspace::Inputs{.desk = desk,
                                        .feed = *services_.feed,
                                        .coordinator = desk,
                                        .onSymbol = std::move(inputs.onSymbol),
                                        .window = services_.window,
                                        .identity = inputs.identity,
                                        .chat = services_.chat,
                                        .parts = std::move(inputs.parts),
                                        .chartMoves = {},
                                        .openSymbolWindow =
                                            [services = services_](QString symbol) {
                                                // Calls through the lambda's own copy of the
                                                // services, so it does not reach back into the page.
                                                return services.openSymbolWindow(std::move(symbol));
                                            }},
                      this);
    box->addWidget(workspace_);
}

FloorPage::~FloorPage() = default;

}  // namespace pm::app::terminal
