/*
 * Shows the account's open positions as a table, with a skeleton page until the account has a
 * value and a text page when no position is left. Listeners on the account, market, closings,
 * trails, bot marks and sort all ask for the same refresh, which builds one row view for each
 * position, hands the rows to the model, sets the header and then matches the row buttons to the
 * rows. Rows and buttons are both keyed by symbol, so buttons follow a position when the order
 * changes. Clicks and buttons act through the symbol desk as detached tasks, and their results
 * come back through the listeners.
 */
#include "app/terminal/ui/tables/positions_panel.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/trading/trail_texts.h"
#include "app/terminal/ui/open_in_window_menu.h"
#include "app/terminal/ui/skeleton.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/table_icons.h"
#include "app/terminal/ui/trail/trail_plan_dialog.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::terminal {

namespace {

constexpr int kLongPressMs = 500;
// Two buttons side by side take 48 px, the fixed width of Spinner, so swapping close and reverse
// for the ring leaves the trail button where it is.
constexpr int kButton = 24;

// The key becomes the object name, which with the symbol in it tells one row's buttons from
// another's.
QToolButton* actionButton(const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setFixedSize(kButton, kButton);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    return button;
}

// A 14 px ring turning while a close or reverse waits for the exchange.
class Spinner final : public QWidget {
  public:
    explicit Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(48, 24); }

  protected:
    // The timer runs only while the ring is shown, so the idle spinners of the other rows cause no
    // repaints.
    void showEvent(QShowEvent*) override { timer_ = startTimer(50); }
    void hideEvent(QHideEvent*) override {
        if (timer_ != 0) {
            killTimer(timer_);
            timer_ = 0;
        }
    }
    void timerEvent(QTimerEvent*) override {
        // A step of 30 degrees every 50 ms makes a full turn in 12 steps, about 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TerminalTheme theme = WindowContext::themeOf(this);
        QPen pen(argb(theme.chrome.accent), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 12 px square is the middle line of the stroke: with the 2 px pen the ring measures
        // 14 px. In the 48 by 24 widget its corner lies at (18, 6).
        const QRectF ring(width() / 2.0 - 6, height() / 2.0 - 6, 12, 12);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise when positive. The
        // negated start makes the ring turn clockwise, and a span of 270 leaves a quarter open.
        painter.drawArc(ring, -angle_ * 16, 270 * 16);
    }

  private:
    int timer_ = 0;
    int angle_ = 0;
};

}  // namespace

// The symbol is the row's key, so the model expects one row per symbol; syncActions finds the
// buttons by the same keys.
PositionsModel::PositionsModel(QObject* parent)
    : KeyedTableModel<PositionRowView>(
          kPositionsColumns, [](const PositionRowView& row) { return row.symbol; }, parent) {}

// Builds one PaneCell for the column and serves both roles from it, so the plain text and the
// painted cell can't drift apart. Other roles, and rows the model doesn't have, give an empty
// QVariant.
QVariant PositionsModel::data(const QModelIndex& index, int role) const {
    const PositionRowView* v = rowAt(index.row());
    if (v == nullptr) {
        return {};
    }
    const auto column = static_cast<PositionsColumn>(index.column());
    // Null outside the two bracket columns. The switch below dereferences it only in the cases for
    // those same columns, so the two tests have to stay in step.
    const BracketView* bracket = column == PositionsColumn::takeProfit ? &v->takeProfit
                                 : column == PositionsColumn::stopLoss ? &v->stopLoss
                                                                       : nullptr;
    if (role == Qt::ToolTipRole) {
        return bracket != nullptr && bracket->price ? QVariant(bracket->tooltip) : QVariant();
    }
    if (role != Qt::DisplayRole && role != kPaneCellRole) {
        return {};
    }
    const QColor text = v->textColor;
    // The starting cell is a plain figure in the row's colour. Cases that set only fields keep
    // that; cases that assign a whole new cell drop it, so they must state numeric again where
    // they want it.
    PaneCell cell{.color = text, .numeric = true};
    switch (column) {
        case PositionsColumn::symbol:
            cell = {.text = v->symbol, .color = text, .symbol = true};
            break;
        case PositionsColumn::side:
            cell = {
                .text = v->side, .color = v->sideColor, .weight = QFont::DemiBold, .bot = v->bot};
            break;
        case PositionsColumn::qty:
            cell.text = v->qty;
            break;
        case PositionsColumn::avgPrice:
            cell.text = v->avgPrice;
            break;
        case PositionsColumn::takeProfit:
        case PositionsColumn::stopLoss:
            cell.text = bracket->price ? *bracket->price : QStringLiteral("—");
            cell.weight = QFont::Medium;
            // Without a price the cell is a lone dash, so a tick distance must not follow it.
            cell.suffix = bracket->price ? bracket->ticks : QString();
            cell.suffixColor = v->softColor;
            break;
        case PositionsColumn::last:
            cell.text = v->last;
            break;
        case PositionsColumn::pnl:
            // The amount without its unit goes along as bare, which the table shows instead of
            // text when its columns run short of room.
            cell = {.text = v->pnl,
                    .color = v->pnlColor,
                    .numeric = true,
                    .weight = QFont::DemiBold,
                    .bare = v->pnlBare};
            break;
        case PositionsColumn::pnlPercent:
            cell = {.text = v->pnlPercent,
                    .color = v->pnlColor,
                    .numeric = true,
                    .weight = QFont::DemiBold};
            break;
        case PositionsColumn::actions:
            // This column has no cell data: its content is the index widget set in addActions, and
            // the table measures that widget's size hint for the width.
            return {};
    }
    if (role == Qt::DisplayRole) {
        // The painted cell keeps value and suffix apart by a pixel gap; plain text needs a space,
        // so "101.25" with "8t" reads "101.25 8t".
        return cell.suffix.isEmpty() ? cell.text : cell.text + QLatin1Char(' ') + cell.suffix;
    }
    return QVariant::fromValue(cell);
}

PositionActionsCell::PositionActionsCell(const QString& symbol, QWidget* parent)
    : QWidget(parent),
      trail_(actionButton(QStringLiteral("trail-toggle:") + symbol, this)),
      close_(actionButton(QStringLiteral("position-close:") + symbol, this)),
      reverse_(actionButton(QStringLiteral("position-reverse:") + symbol, this)),
      spinner_(new Spinner(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(trail_);
    layout->addWidget(spinner_);
    layout->addWidget(close_);
    layout->addWidget(reverse_);
    // The trail button has three gestures: a click toggles, while a secondary click or a long
    // press edits. The last two are caught in eventFilter before the button sees them.
    trail_->installEventFilter(this);
    trail_->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The callbacks are tested at the click, not here, because addActions assigns them after
    // construction.
    connect(trail_, &QToolButton::clicked, this, [this] {
        if (onTrail) {
            onTrail();
        }
    });
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose) {
            onClose();
        }
    });
    connect(reverse_, &QToolButton::clicked, this, [this] {
        if (onReverse) {
            onReverse();
        }
    });
}

// Runs for each row on every refresh that has rows, so it must bring the whole cell to the view's
// state, including back from closing or locked. Closing shows the spinner in place of close and
// reverse; a bot's lock keeps both visible but disabled, with a tip that tells why.
void PositionActionsCell::present(const PositionRowView& view) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const QColor plain = argb(theme.textPrimary());
    const bool closing = view.actions == PositionActions::closing;
    const bool locked = view.actions == PositionActions::botLocked;
    const TrailToggleView& trail = view.trail;
    trail_->setEnabled(trail.enabled);
    showTableTip(*trail_, trail.tooltip);
    showTableIcon(*trail_, tableIcon(trail.icon == TrailIcon::paused ? TableIcon::trailPaused
                                                                     : TableIcon::trail,
                                     trail.iconColor.value_or(plain)));
    // Kept for the edit gestures, which arrive between refreshes with no row view at hand.
    editable_ = trail.editable;
    spinner_->setVisible(closing);
    if (spinner_->toolTip() != view.closingTip) {
        spinner_->setToolTip(view.closingTip);
    }
    close_->setVisible(!closing);
    reverse_->setVisible(!closing);
    close_->setEnabled(!locked);
    reverse_->setEnabled(!locked);
    showTableTip(*close_, locked ? view.managedTip : view.closeTip);
    showTableTip(*reverse_, locked ? view.managedTip : view.reverseTip);
    showTableIcon(*close_, tableIcon(TableIcon::close, plain));
    showTableIcon(*reverse_, tableIcon(TableIcon::reverse, plain));
}

// Returning true keeps an event from the button. A press is passed on, so a short click still
// works as usual while the hold is being timed.
bool PositionActionsCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched != trail_) {
        return QWidget::eventFilter(watched, event);
    }
    const auto edit = [this] {
        if (editable_ && trail_->isEnabled() && onEditTrail) {
            onEditTrail();
        }
    };
    switch (event->type()) {
        case QEvent::ContextMenu:
            edit();
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                holdTimer_ = startTimer(kLongPressMs);
            }
            break;
        // Leaving the button ends the hold too, so a pointer dragged away can't open the editor.
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
            if (holdTimer_ != 0) {
                killTimer(holdTimer_);
                holdTimer_ = 0;
            }
            // The hold has already opened the editor; passing this release on could count as a
            // click and toggle the trail as well.
            if (suppressClick_ && event->type() == QEvent::MouseButtonRelease) {
                suppressClick_ = false;
                trail_->setDown(false);
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void PositionActionsCell::timerEvent(QTimerEvent* event) {
    if (event->timerId() != holdTimer_) {
        QWidget::timerEvent(event);
        return;
    }
    // QObject timers repeat, so the hold timer is stopped at its first tick to fire once per
    // press.
    killTimer(holdTimer_);
    holdTimer_ = 0;
    trail_->setDown(false);
    if (editable_ && trail_->isEnabled() && onEditTrail) {
        // Set before the call, since editTrail runs a modal dialog and returns only once it
        // closes: a release delivered meanwhile must already find the flag.
        suppressClick_ = true;
        onEditTrail();
    }
}

// The sort is the caller's when one is given, else one the panel owns; sort_ refers to whichever
// applies. Its initialiser reads options_ and ownSort_, so both must be declared ahead of it. A
// caller's sort must outlive the panel.
PositionsPanel::PositionsPanel(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      ownSort_(options_.sort == nullptr ? std::make_unique<PaneSort>() : nullptr),
      sort_(options_.sort != nullptr ? *options_.sort : *ownSort_),
      model_(new PositionsModel(this)),
      stack_(new QStackedWidget(this)),
      empty_(new QLabel(this)),
      table_(new PaneTableView({kPositionsBaseWidths.begin(), kPositionsBaseWidths.end()}, this)),
      refreshSoon_(*this, [this] { refresh(); }) {
    setObjectName(QStringLiteral("positions-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    skeleton_ = makeSkeleton();
    empty_->setObjectName(QStringLiteral("positions-empty"));
    empty_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    empty_->setContentsMargins(10, 8, 10, 8);
    table_->setObjectName(QStringLiteral("positions-table"));
    table_->setModel(model_);
    stack_->addWidget(skeleton_);
    stack_->addWidget(empty_);
    stack_->addWidget(table_);
    connect(table_, &QTableView::clicked, this, &PositionsPanel::onClicked);
    // A secondary click on a row offers a symbol window for its contract.
    table_->onRowContextMenu = [this](int row, QPoint globalPos) {
        // The row is looked up when the menu is asked for, and a row the model no longer has opens
        // nothing.
        if (const PositionRowView* view = model_->rowAt(row)) {
            core::detach(
                showOpenInWindowMenu(this, globalPos, view->symbol, options_.openSymbolWindow),
                QStringLiteral("positions: the row menu failed: "));
        }
    };
    // The hand cursor promises that a click does something, so it appears only when there is a
    // symbol handler.
    if (options_.onSymbol) {
        table_->viewport()->setCursor(Qt::PointingHandCursor);
    }
    SymbolDesk& desk = options_.desk;
    AccountFeed& feed = options_.feed;
    const auto refreshLater = [this] { refreshSoon_.request(); };
    listeners_.push_back(feed.account.addListener(refreshLater));
    listeners_.push_back(desk.market().addListener(refreshLater));
    listeners_.push_back(feed.closingChanges.addListener(refreshLater));
    listeners_.push_back(feed.trails.addListener(refreshLater));
    listeners_.push_back(feed.botMarks.addListener(refreshLater));
    listeners_.push_back(sort_.addListener(refreshLater));
    // Language is left out here because the handler below follows it and must empty the row cache
    // before refreshing; a plain refresh could reuse rows with the old texts.
    WindowContext::keepFollowing(*this, [this] { refresh(); }, {.language = false});
    // A new language makes every row again.
    WindowContext::followLanguage(*this, [this] {
        rowCache_.clear();
        refresh();
    });
    // Picks the first page at once, without waiting for a listener to fire.
    refresh();
}

PositionsPanel::~PositionsPanel() = default;

// Lays out five placeholder rows from the table's own base widths and heights, the first as high
// as the header, so the page resembles the table that replaces it.
QWidget* PositionsPanel::makeSkeleton() {
    auto* scope = new SkeletonScope(this);
    scope->setObjectName(QStringLiteral("positions-skeleton"));
    auto* column = new QVBoxLayout(scope);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::vector<double> widths = tableWidths(
        std::vector<double>(kPositionsBaseWidths.begin(), kPositionsBaseWidths.end()), 0);
    for (int r = 0; r < 5; ++r) {
        auto* row = new QWidget(scope);
        row->setFixedHeight(r == 0 ? PaneTableView::kHeaderHeight : PaneTableView::kRowHeight);
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        for (int c = 0; c < kPositionsColumns; ++c) {
            // The part of a cell's inner width its bar fills, chosen by column number, so
            // reordering the columns means changing these too. The 12 taken off below is the two 6
            // px margins: a 72 px second column gets a bar of (72 - 12) * 0.55 = 33 px.
            const double share = c == 1 ? 0.55 : c == 2 ? 0.4 : c == 9 ? 0.35 : 0.75;
            auto* box = new QWidget(row);
            box->setFixedWidth(static_cast<int>(widths[c]));
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(6, 0, 6, 0);
            boxLayout->addWidget(new Skeleton((widths[c] - 12) * share, 9, 2, box), 0,
                                 Qt::AlignLeading | Qt::AlignVCenter);
            boxLayout->addStretch(1);
            cells->addWidget(box);
        }
        cells->addStretch(1);
        column->addWidget(row);
    }
    column->addStretch(1);
    return scope;
}

// Null for a symbol without a row, and also once the view has deleted the cell, since the map
// holds QPointers.
PositionActionsCell* PositionsPanel::actionsFor(const QString& symbol) const {
    return actions_.value(symbol);
}

// Chooses among the three pages and fills the chosen one. It is the one place that sets the
// model's rows, and each time it does, syncActions has to follow.
void PositionsPanel::refresh() {
    SymbolDesk& desk = options_.desk;
    const TerminalTheme theme = WindowContext::themeOf(this);
    const chart::ChartTheme& chart = *theme.chart;
    // Without an account value nothing is known about positions, which differs from having none.
    // The model and the buttons stay as they are behind the skeleton.
    if (!desk.feed().account.value()) {
        content_ = Content::skeleton;
        stack_->setCurrentWidget(skeleton_);
        return;
    }
    const std::vector<broker::Position> positions =
        positionRows(desk, options_.symbol, sort_.value());
    if (positions.empty()) {
        content_ = Content::empty;
        empty_->setText(i18n::t().positions.empty());
        showStyleSheet(*empty_, QStringLiteral("color: %1; font-size: %2px;")
                                    .arg(argb(chart.textSoft.value_or(chart.text)).name())
                                    .arg(panePixels(12, WindowContext::textScaleOf(this))));
        stack_->setCurrentWidget(empty_);
        // Emptying the model as well as hiding the table lets syncActions forget every cell, so a
        // position that comes back gets new buttons.
        model_->setRows({});
        syncActions();
        return;
    }
    std::vector<PositionRowView> rows;
    rows.reserve(positions.size());
    for (const auto& position : positions) {
        rows.push_back(positionRowOf(desk, position, theme, rowCache_));
    }
    rowCache_.sweep();
    model_->setRows(std::move(rows));
    // Every column can be sorted by except the last.
    std::vector<bool> sortable(kPositionsColumns, true);
    sortable.back() = false;
    table_->paneHeader()->setCells(paneHeaderCells(
        positionsHeaders(), sort_.value(),
        [this](std::optional<SortState> next) { sort_.set(next); }, sortable));
    content_ = Content::rows;
    stack_->setCurrentWidget(table_);
    // Comes after setRows, because it reads the model's new rows and keys and places new widgets
    // by row number.
    syncActions();
}

// Cells still needed move from actions_ to kept, and what remains is dropped when kept replaces
// the map. With cells for A and B and new rows B and C, B's cell is reused, C gets a new one and
// A's is forgotten.
void PositionsPanel::syncActions() {
    // A row's buttons belong to its position and move with the row (the view holds them on a
    // persistent index): a frame makes buttons only for the positions it adds. A removed row's
    // cell is the view's to delete (later); forgetting it here gives a returning position a new
    // one.
    QHash<QString, QPointer<PositionActionsCell>> kept;
    const auto& rows = model_->rows();
    const auto& keys = model_->keys();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        QPointer<PositionActionsCell> cell = actions_.take(keys[r]);
        // Null both for a symbol not seen before and for a cell the view has since deleted; either
        // way a new one is made.
        if (cell.isNull()) {
            cell = addActions(rows[r].symbol, r);
        }
        cell->present(rows[r]);
        kept.insert(keys[r], cell);
    }
    actions_ = std::move(kept);
}

// The row must already be in the model. The cell starts without a parent because setIndexWidget
// hands it to the view, which then owns it. Callbacks hold the symbol and not the row number,
// which changes with sorting; they hold the desk by reference, so it must outlive the cell.
PositionActionsCell* PositionsPanel::addActions(const QString& symbol, int row) {
    auto* cell = new PositionActionsCell(symbol);
    SymbolDesk& desk = options_.desk;
    cell->onClose = [&desk, symbol] {
        core::detach(desk.flatten(symbol), QStringLiteral("positions: close: "));
    };
    cell->onReverse = [&desk, symbol] {
        core::detach(desk.reverse(symbol), QStringLiteral("positions: reverse: "));
    };
    cell->onTrail = [&desk, symbol] {
        std::optional<broker::TrailPlan> plan;
        // Asked at the click, so the toggle goes by the trail's present state: with a trail
        // running the plan stays empty, otherwise the desk's current plan is sent.
        if (!desk.trailFor(symbol)) {
            plan = desk.trailPlan();
        }
        core::detach(desk.setTrail(symbol, plan), QStringLiteral("positions: trail: "));
    };
    cell->onEditTrail = [this, symbol] { editTrail(symbol); };
    table_->setIndexWidget(model_->index(row, static_cast<int>(PositionsColumn::actions)), cell);
    return cell;
}

// A bracket cell that shows a price acts on that leg; a click anywhere else in a row, a dash
// included, picks the row's symbol.
void PositionsPanel::onClicked(const QModelIndex& index) {
    const PositionRowView* view = model_->rowAt(index.row());
    if (view == nullptr) {
        return;
    }
    const auto column = static_cast<PositionsColumn>(index.column());
    if (column == PositionsColumn::takeProfit || column == PositionsColumn::stopLoss) {
        const BracketView& bracket =
            column == PositionsColumn::takeProfit ? view->takeProfit : view->stopLoss;
        if (bracket.price) {
            // A leg that can't be removed still uses up the click, so it doesn't switch the symbol
            // by surprise.
            if (bracket.removable) {
                const auto kind = column == PositionsColumn::takeProfit
                                      ? chart::BracketKind::takeProfit
                                      : chart::BracketKind::stopLoss;
                core::detach(options_.desk.removeBracket(view->symbol, kind),
                             QStringLiteral("positions: remove bracket: "));
            }
            return;  // a leg's cell is its own target, also when the bot holds it
        }
    }
    if (options_.onSymbol) {
        options_.onSymbol(view->symbol);
    }
}

// Opens the dialog on the running trail's plan, or on the desk's plan when the symbol has no
// trail. The status is a copy taken before the dialog opens, so updates that arrive meanwhile
// don't change what it shows.
void PositionsPanel::editTrail(const QString& symbol) {
    SymbolDesk& desk = options_.desk;
    const std::optional<broker::TrailStatus> status = desk.trailFor(symbol);
    // The chart's ATR belongs to the desk's own contract, so it may stand in only when that is the
    // symbol being edited.
    const bool active = desk.contract() && desk.contract()->symbol == symbol;
    ui::TrailPlanDialog dialog(
        {.symbol = symbol,
         .plan = status ? status->plan : desk.trailPlan(),
         .units = trading::TrailUnits{.tickSize = positionTick(desk, symbol)},
         .atrFor = [&desk, status, active](int length) -> std::optional<double> {
             // The running trail's own ATR comes first, but holds only for the length it was made
             // with. If that is 14, asking for 14 returns it, while asking for 20 goes to the
             // chart or, for another symbol, gives no value.
             if (status && status->atr && status->plan.atrLength == length) {
                 return status->atr;
             }
             return active ? desk.chartAtr(length) : std::nullopt;
         },
         .timeframe = desk.timeframe()},
        window());
    // Cancelling, or accepting without a plan, leaves both the desk's plan and the trail
    // unchanged.
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen()) {
        return;
    }
    const broker::TrailPlan plan = *dialog.chosen();
    // The plan is also stored on the desk, so the trail buttons of other rows start from it at
    // their next click.
    desk.setTrailPlan(plan);
    core::detach(desk.setTrail(symbol, plan), QStringLiteral("positions: trail: "));
}

}  // namespace pm::app::terminal
