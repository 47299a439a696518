/*
 * Shows the working orders with their warnings, a cancel button per row and a cancel-all
 * confirmation. Changes to the account, the bot's marks or the sort request a refresh through
 * refreshSoon_, while the window context callbacks call refresh() directly. Each refresh replaces
 * build_ with a new ordersBuild() result and pushes it into the widgets; the model must get its
 * rows before syncCancels(), which places buttons on model indexes. A cancel goes to the desk and
 * leaves the table alone: the row changes only when a later refresh reads a changed account.
 */
#include "app/terminal/ui/tables/orders_panel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/table_icons.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"
#include "core/detach.h"

namespace pm::app::terminal {

namespace {

// HexArgb keeps the alpha channel, which the default name format drops; the translucent fill of
// the warning row depends on it.
QString colorName(const QColor& color) {
    return color.name(QColor::HexArgb);
}

QWidget* warningRow(const QString& text, const TerminalTheme& theme, double scale,
                    QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("orders-warning"));
    // Makes the plain QWidget paint the background and border that its style sheet gives it.
    row->setAttribute(Qt::WA_StyledBackground);
    QColor fill = argb(kOrdersWarningColor);
    fill.setAlphaF(0.12);
    // The id selector keeps the border and fill on the row itself, so the icon and the label
    // inside do not get boxes of their own.
    row->setStyleSheet(QStringLiteral("#orders-warning { background: %1; border: 1px solid %2;"
                                      " border-radius: %3px; }")
                           .arg(colorName(fill), colorName(argb(kOrdersWarningColor)))
                           .arg(TerminalRadius::sm()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(tableIcon(TableIcon::warning, argb(kOrdersWarningColor)).pixmap(14, 14));
    layout->addWidget(icon);
    auto* label = new WrappedLabel(text, row);
    // syncWarnings() finds the label by this name to read back the sentence on show, so the two
    // names must stay the same.
    label->setObjectName(QStringLiteral("orders-warning-text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; background: transparent;"
                       " border: none;")
            .arg(colorName(argb(theme.chart->textStrong.value_or(theme.chart->text))))
            .arg(panePixels(12, scale)));
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// Rows are keyed by order id, which lets a cancel button be matched to its order across refreshes.
OrdersModel::OrdersModel(QObject* parent)
    : KeyedTableModel<OrderRowView>(
          kOrdersColumns, [](const OrderRowView& row) { return row.id; }, parent) {}

// Serves three roles: the tooltip, the display text, and the whole PaneCell for kPaneCellRole.
// Both of the last two come from the same cell, so the plain text cannot differ from what is
// painted. An index without a row gives an empty value.
QVariant OrdersModel::data(const QModelIndex& index, int role) const {
    const OrderRowView* v = rowAt(index.row());
    if (v == nullptr) {
        return {};
    }
    const auto column = static_cast<OrdersColumn>(index.column());
    if (role == Qt::ToolTipRole) {
        return column == OrdersColumn::status && !v->statusTip.isEmpty() ? QVariant(v->statusTip)
                                                                         : QVariant();
    }
    if (role != Qt::DisplayRole && role != kPaneCellRole) {
        return {};
    }
    // Cases that assign a whole cell replace this default, so they must name the color again; the
    // type column keeps it and sets only the text.
    PaneCell cell{.color = v->textColor};
    switch (column) {
        case OrdersColumn::symbol:
            cell = {.text = v->symbol, .color = v->textColor, .symbol = true};
            break;
        case OrdersColumn::order:
            cell = {.text = v->id, .color = v->softColor, .weight = QFont::Medium};
            break;
        case OrdersColumn::side:
            cell = {
                .text = v->side, .color = v->sideColor, .weight = QFont::DemiBold, .bot = v->bot};
            break;
        case OrdersColumn::type:
            cell.text = v->type;
            break;
        case OrdersColumn::qty:
            cell = {.text = v->qty, .color = v->textColor, .numeric = true};
            break;
        case OrdersColumn::price:
            cell = {.text = v->price, .color = v->textColor, .numeric = true};
            break;
        case OrdersColumn::status:
            cell = {.text = v->status,
                    .color = v->statusColor,
                    .weight = v->statusStrong ? QFont::DemiBold : QFont::Medium};
            break;
        case OrdersColumn::actions:
            // This column has no text for either role: addCancel() puts a widget over the cell.
            return {};
    }
    if (role == Qt::DisplayRole) {
        return cell.text;
    }
    return QVariant::fromValue(cell);
}

// Uses the caller's sort if one is given and otherwise creates its own, so sort_ refers to a live
// object in both cases. This relies on options_, ownSort_ and sort_ being declared in that order.
// A sort passed in must outlive the panel, since only a reference to it is kept.
OrdersPanel::OrdersPanel(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      ownSort_(options_.sort == nullptr ? std::make_unique<PaneSort>() : nullptr),
      sort_(options_.sort != nullptr ? *options_.sort : *ownSort_),
      model_(new OrdersModel(this)),
      stack_(new QStackedWidget(this)),
      empty_(new QLabel(this)),
      rowsPage_(new QWidget(this)),
      count_(new QLabel(this)),
      cancelAll_(new QPushButton(this)),
      table_(new PaneTableView({kOrdersBaseWidths.begin(), kOrdersBaseWidths.end()}, this)),
      refreshSoon_(*this, [this] { refresh(); }) {
    setObjectName(QStringLiteral("orders-panel"));
    if (!options_.decimalsOf) {
        // Captures the catalog by reference, so the desk's feed has to outlive this panel.
        options_.decimalsOf = [&catalog = options_.desk.feed().catalog()](const QString& symbol) {
            return catalog.decimalsOf(symbol);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    empty_->setObjectName(QStringLiteral("orders-empty"));
    empty_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    empty_->setContentsMargins(10, 8, 10, 8);
    auto* page = new QVBoxLayout(rowsPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* warnings = new QWidget(rowsPage_);
    warningsBox_ = new QVBoxLayout(warnings);
    warningsBox_->setContentsMargins(8, 4, 8, 0);
    warningsBox_->setSpacing(4);
    page->addWidget(warnings);
    auto* cancelRow = new QWidget(rowsPage_);
    auto* cancelLayout = new QHBoxLayout(cancelRow);
    cancelLayout->setContentsMargins(8, 2, 8, 2);
    count_->setObjectName(QStringLiteral("orders-working-count"));
    cancelAll_->setObjectName(QStringLiteral("orders-cancel-all"));
    cancelAll_->setFlat(true);
    cancelAll_->setCursor(Qt::PointingHandCursor);
    cancelLayout->addWidget(count_, 1);
    cancelLayout->addWidget(cancelAll_);
    page->addWidget(cancelRow);
    table_->setObjectName(QStringLiteral("orders-table"));
    table_->setModel(model_);
    page->addWidget(table_, 1);
    stack_->addWidget(empty_);
    stack_->addWidget(rowsPage_);
    connect(cancelAll_, &QPushButton::clicked, this, &OrdersPanel::confirmCancelAll);
    AccountFeed& feed = options_.desk.feed();
    const auto refreshLater = [this] { refreshSoon_.request(); };
    // The handles are kept in listeners_, the last member declared. They are therefore destroyed
    // before refreshSoon_, which the listeners call.
    listeners_.push_back(feed.account.addListener(refreshLater));
    listeners_.push_back(feed.botMarks.addListener(refreshLater));
    listeners_.push_back(sort_.addListener(refreshLater));
    // Language is left out here because it needs the extra step below; otherwise a refresh could
    // run before the row cache is cleared.
    WindowContext::keepFollowing(*this, [this] { refresh(); }, {.language = false});
    // A new language makes every row again.
    WindowContext::followLanguage(*this, [this] {
        // Row inputs hold the formatter and the texts as pointers and compare the addresses, so
        // new wording behind the same address would look unchanged to the cache.
        rowCache_.clear();
        refresh();
    });
    refresh();
}

OrdersPanel::~OrdersPanel() = default;

// Gives null when no row has this key. For a repeated order id the key includes the occurrence, so
// the bare id does not reach each of them.
QToolButton* OrdersPanel::cancelButtonFor(const QString& id) const {
    return cancels_.value(id);
}

QDialog* OrdersPanel::confirmation() const {
    return confirm_;
}

bool OrdersPanel::showsEmpty() const {
    return stack_->currentWidget() == empty_;
}

void OrdersPanel::refresh() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const chart::ChartTheme& chart = *theme.chart;
    const auto& texts = i18n::t().orders;
    AccountFeed& feed = options_.desk.feed();
    const auto& account = feed.account.value();
    // Replaces the whole previous build, which warnings() and confirmCancelAll() read between
    // refreshes. A null account gives an empty build and so leads to the empty page.
    build_ = ordersBuild({.account = account.get(),
                          .marks = feed.botMarks.value(),
                          .symbol = options_.symbol,
                          .sort = sort_.value(),
                          .decimalsOf = options_.decimalsOf,
                          .theme = theme,
                          .cache = &rowCache_});
    const QString soft = colorName(argb(chart.textSoft.value_or(chart.text)));
    const int pixels = panePixels(12, WindowContext::textScaleOf(this));
    if (build_.rows.empty()) {
        // warnings() reads build_ directly, so it is emptied to agree with a page that shows none.
        build_.warnings.clear();
        empty_->setText(texts.empty());
        showStyleSheet(*empty_,
                       QStringLiteral("color: %1; font-size: %2px;").arg(soft).arg(pixels));
        stack_->setCurrentWidget(empty_);
        model_->setRows({});
        // With no rows in the model this forgets each button, so an order that comes back gets a
        // new one.
        syncCancels();
        return;
    }
    syncWarnings();
    // Counts each listed row, including orders that cannot be cancelled here. With 3 rows of which
    // 1 is managed the label says 3, while cancel-all covers 2.
    const int listed = static_cast<int>(build_.rows.size());
    count_->setText(
        texts.workingCount({.count = i18n::Fmt::current().number(listed, 0), .n = listed}));
    showStyleSheet(*count_, QStringLiteral("color: %1; font-size: %2px;").arg(soft).arg(pixels));
    cancelAll_->setText(texts.cancelAll());
    // The two-argument arg() fills %1 and %2 together, then the next call fills the lowest marker
    // left, %3.
    showStyleSheet(*cancelAll_,
                   QStringLiteral("QPushButton { color: %1; font-size: %3px; border: none;"
                                  " padding: 2px 6px; } QPushButton:disabled { color: %2; }")
                       .arg(colorName(argb(chart.down)), soft)
                       .arg(pixels));
    // Stays disabled when each listed order is managed, since cancel-all would have nothing to
    // send.
    cancelAll_->setEnabled(!build_.cancellable.empty());
    model_->setRows(build_.rows);
    std::vector<bool> sortable(kOrdersColumns, true);
    // The last column is actions, for which there is no sort key.
    sortable.back() = false;
    // A header click only sets sort_. Its listener then requests a refresh, which sorts the rows
    // and makes these cells again with the new state.
    table_->paneHeader()->setCells(paneHeaderCells(
        ordersHeaders(), sort_.value(), [this](std::optional<SortState> next) { sort_.set(next); },
        sortable));
    stack_->setCurrentWidget(rowsPage_);
    syncCancels();
}

// Compares the sentences on show, in order, and the text scale with what is wanted, and leaves the
// widgets alone when both match. warningsScale_ starts at 0, so the first call gets past the check
// and records the real scale.
void OrdersPanel::syncWarnings() {
    // The sentences change rarely and are few: rebuilt only when they differ.
    std::vector<QString> shown;
    for (QWidget* row : warningRows_) {
        shown.push_back(row->findChild<QLabel*>(QStringLiteral("orders-warning-text"))->text());
    }
    const double scale = WindowContext::textScaleOf(this);
    if (shown == build_.warnings && scale == warningsScale_) {
        return;
    }
    warningsScale_ = scale;
    for (QWidget* row : warningRows_) {
        // Deleting a widget also takes it out of its layout, so warningsBox_ needs no separate
        // removal.
        delete row;
    }
    warningRows_.clear();
    const TerminalTheme theme = WindowContext::themeOf(this);
    for (const QString& text : build_.warnings) {
        QWidget* row = warningRow(text, theme, scale, rowsPage_);
        warningsBox_->addWidget(row);
        warningRows_.push_back(row);
    }
}

void OrdersPanel::syncCancels() {
    // A cancel control belongs to its order: the view holds it on a persistent index, so it
    // moves with its row when orders come and go, and a frame makes controls only for the orders
    // it adds. The control of a removed row is the view's to delete (later): forgetting it here
    // gives the order a fresh control should it return before then.
    QHash<QString, QPointer<QToolButton>> kept;
    // Rows and keys run in parallel: keys[r] is the key of rows[r]. This must be read after
    // setRows(), or buttons would land on old positions.
    const auto& rows = model_->rows();
    const auto& keys = model_->keys();
    const TerminalTheme theme = WindowContext::themeOf(this);
    const QIcon cancelIcon = tableIcon(TableIcon::close, argb(theme.textPrimary()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const OrderRowView& view = rows[r];
        // Null means either a key not seen in the last refresh or a button the view has deleted
        // since; both get a new control. What is left in cancels_ after the loop belongs to rows
        // that are gone.
        QPointer<QToolButton> button = cancels_.take(keys[r]);
        if (button.isNull()) {
            // The button is stored under the row key but cancels by the order id; the two differ
            // when an id is repeated.
            button = addCancel(view.id, r);
        }
        showTableIcon(*button, cancelIcon);
        // Set on each refresh, not just at creation, because an order becomes managed or free as
        // the bot's marks change. The button of a managed order stays visible, with a tip that
        // differs from the usual one.
        button->setEnabled(!view.managed);
        showTableTip(*button, view.cancelTip);
        kept.insert(keys[r], button);
    }
    cancels_ = std::move(kept);
}

// Needs the row to be in the model already, because the widget is attached to that row's index.
// The box is made without a parent since setIndexWidget() hands its ownership to the view.
QToolButton* OrdersPanel::addCancel(const QString& id, int row) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addStretch(1);
    auto* button = new QToolButton(box);
    button->setObjectName(QStringLiteral("order-cancel:") + id);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    layout->addWidget(button);
    SymbolDesk& desk = options_.desk;
    // The id is copied, as the button can outlive the row data it was made from; the desk is held
    // by reference.
    connect(button, &QToolButton::clicked, this, [&desk, id] {
        core::detach(desk.cancelOrder(id), QStringLiteral("orders: cancel: "));
    });
    table_->setIndexWidget(model_->index(row, static_cast<int>(OrdersColumn::actions)), box);
    return button;
}

void OrdersPanel::confirmCancelAll() {
    // confirm_ is a QPointer that turns null once the dialog is deleted, so a further click does
    // nothing while one is open and works again afterwards.
    if (build_.cancellable.empty() || confirm_) {
        return;
    }
    // A copy, because a refresh may replace build_ while the dialog is open. If 3 orders are
    // listed in the text and a fourth arrives, accepting still cancels just those 3.
    const std::vector<broker::WorkingOrder> orders = build_.cancellable;
    const CancelAllTexts texts = cancelAllTexts(orders, build_.kept);
    const auto& words = i18n::t().orders;
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("orders-cancel-all-dialog"));
    // Deletion on close is also what resets confirm_ and allows the next confirmation.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(texts.title);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(texts.title, dialog);
    title->setObjectName(QStringLiteral("orders-cancel-all-title"));
    title->setTextFormat(Qt::PlainText);
    auto* body = new QLabel(texts.body, dialog);
    body->setObjectName(QStringLiteral("orders-cancel-all-body"));
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = new QPushButton(words.keepThem(), dialog);
    keep->setObjectName(QStringLiteral("orders-keep-them"));
    keep->setFlat(true);
    auto* yes = new QPushButton(words.cancelAll(), dialog);
    yes->setObjectName(QStringLiteral("orders-cancel-all-confirm"));
    // Pressing Enter in the dialog confirms the cancellation.
    yes->setDefault(true);
    buttons->addWidget(keep);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    SymbolDesk& desk = options_.desk;
    // The dialog belongs to the window and can outlive the panel. With the panel as context, the
    // connection goes away with it, and accepting then sends nothing.
    connect(dialog, &QDialog::accepted, this, [&desk, orders] {
        core::detach(desk.cancelOrders(orders), QStringLiteral("orders: cancel all: "));
    });
    confirm_ = dialog;
    // open() returns at once, so the answer arrives through the accepted signal and refreshes go
    // on meanwhile.
    dialog->open();
}

}  // namespace pm::app::terminal
