#include "app/terminal/ui/tables/trades_panel.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/tables/pane_table_view.h"
#include "app/terminal/ui/tables/table_icons.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"

namespace pm::app::terminal {

namespace {

QString noteStyle(const TerminalTheme& theme, double scale) {
    const chart::ChartTheme& chart = *theme.chart;
    return QStringLiteral("color: %1; font-size: %2px;")
        .arg(argb(chart.textSoft.value_or(chart.text)).name(QColor::HexArgb))
        .arg(panePixels(12, scale));
}

}  // namespace

TradesModel::TradesModel(QObject* parent)
    : KeyedTableModel<TradeRow>(
          kTradesColumns, [](const TradeRow& row) { return QString::number(row.index); }, parent) {}

QVariant TradesModel::data(const QModelIndex& index, int role) const {
    const TradeRow* row = rowAt(index.row());
    if (row == nullptr || (role != Qt::DisplayRole && role != kPaneCellRole)) {
        return {};
    }
    const TradeRowView& v = row->view;
    PaneCell cell;
    switch (static_cast<TradesColumn>(index.column())) {
        case TradesColumn::time:
            cell = {.text = v.time, .color = v.softColor, .weight = QFont::Medium};
            break;
        case TradesColumn::symbol:
            cell = {.text = v.symbol, .color = v.textColor, .symbol = true};
            break;
        case TradesColumn::side:
            cell = {.text = v.side,
                    .color = v.sideColor,
                    .weight = QFont::DemiBold,
                    .liquidated = v.liquidated,
                    .bot = v.bot};
            break;
        case TradesColumn::qty:
            cell = {.text = v.qty, .color = v.textColor, .numeric = true};
            break;
        case TradesColumn::entry:
            cell = {.text = v.entry, .color = v.textColor, .numeric = true};
            break;
        case TradesColumn::exit:
            cell = {.text = v.exit, .color = v.textColor, .numeric = true};
            break;
        case TradesColumn::gross:
            cell = {.text = v.gross, .color = v.grossColor, .numeric = true, .bare = v.grossBare};
            break;
        case TradesColumn::fees:
            cell = {.text = v.fees, .color = v.softColor, .numeric = true, .bare = v.feesBare};
            break;
        case TradesColumn::net:
            cell = {.text = v.net,
                    .color = v.netColor,
                    .numeric = true,
                    .weight = QFont::Bold,
                    .bare = v.netBare};
            break;
    }
    if (role == Qt::DisplayRole) {
        return cell.text;
    }
    return QVariant::fromValue(cell);
}

TradesPanel::TradesPanel(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      model_(new TradesModel(this)),
      stack_(new QStackedWidget(this)),
      note_(new WrappedLabel(this)),
      table_(new PaneTableView({kTradesBaseWidths.begin(), kTradesBaseWidths.end()}, this)),
      tally_(new WrappedLabel(this)) {
    setObjectName(QStringLiteral("trades-panel"));
    if (!options_.decimalsOf) {
        throw std::invalid_argument("the trades panel needs the price decimals of its symbols");
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    note_->setObjectName(QStringLiteral("trades-note"));
    note_->setAlignment(Qt::AlignCenter);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    table_->setObjectName(QStringLiteral("trades-table"));
    table_->setModel(model_);
    pageLayout->addWidget(table_, 1);
    tally_->setObjectName(QStringLiteral("trades-tally"));
    tally_->setTextFormat(Qt::PlainText);
    // A long language's tally at the largest text size takes a second line rather than losing
    // its end at the pane's edge.
    tally_->setWordWrap(true);
    pageLayout->addWidget(tally_);
    stack_->addWidget(note_);
    stack_->addWidget(page);

    loader_ = std::make_unique<TradesLoader>(options_.load, options_.version, options_.clock);
    loaderListener_ = loader_->addListener([this] { refresh(); });
    sortListener_ = options_.sort.addListener([this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

TradesPanel::~TradesPanel() = default;

std::optional<QString> TradesPanel::note() const {
    if (stack_->currentWidget() == note_) {
        return note_->text();
    }
    return std::nullopt;
}

QString TradesPanel::tally() const {
    return tally_->text();
}

void TradesPanel::refresh() {
    const auto& texts = i18n::t().trades;
    const TerminalTheme theme = WindowContext::themeOf(this);
    const double scale = WindowContext::textScaleOf(this);
    showStyleSheet(*note_, noteStyle(theme, scale));
    const auto& trades = loader_->trades();
    std::optional<QString> note;
    if (loader_->error()) {
        note = texts.unavailable({.error = *loader_->error()});
    } else if (!trades) {
        note = texts.loading();
    } else if (trades->empty()) {
        note = texts.empty();
    }
    if (note) {
        note_->setText(*note);
        stack_->setCurrentWidget(note_);
        return;
    }
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const TradesContext context{.fmt = fmt,
                                .theme = theme,
                                .decimalsOf = options_.decimalsOf,
                                .now = QDateTime::fromMSecsSinceEpoch(
                                    options_.clock.nowMilliseconds(), QTimeZone::systemTimeZone())};
    std::vector<int> order(trades->size());
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        order[i] = i;
    }
    const auto sorted = sortRows(order, options_.sort.value(), [&](int i, int column) {
        return tradeSortKey((*trades)[i], column);
    });
    std::vector<TradeRow> rows;
    rows.reserve(sorted.size());
    for (const int i : sorted) {
        rows.push_back({.index = i, .view = tradeRowOf((*trades)[i], context)});
    }
    model_->setRows(std::move(rows));
    table_->paneHeader()->setCells(
        paneHeaderCells(tradesHeaders(), options_.sort.value(),
                        [this](std::optional<SortState> next) { options_.sort.set(next); }));
    const TradesTally tally = tradesTally(*trades, context.now);
    tally_->setText(tallyText(tally, fmt));
    showStyleSheet(
        *tally_, QStringLiteral("color: %1; font-size: %4px; font-weight: 700; font-family: \"%2\";"
                                " border-top: 1px solid %3; padding: 4px 6px;")
                     .arg(resultColor(tally.net, theme).name(QColor::HexArgb), kNumberFontFamily,
                          argb(theme.chrome.border).name(QColor::HexArgb))
                     .arg(panePixels(12, scale)));
    stack_->setCurrentIndex(1);
}

}  // namespace pm::app::terminal
