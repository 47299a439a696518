#include "app/strategy/ui/today_tabs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_activity.h"
#include "app/strategy/strategy_controller.h"
#include "app/strategy/today_rows.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_view_style.h"
#include "app/strategy/ui/bot_views.h"
#include "app/strategy/ui/strategy_explain.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy {

namespace today_tabs_parts {

using namespace bot_view_style;
using terminal::argb;
using terminal::WindowContext;

constexpr int kReplayMaxWidth = 460;

// A number in the number style, coloured by its tone or in the style's own colour.
QLabel* todayNumber(QWidget* parent, const QString& text, std::optional<FigureTone> tone,
                    const terminal::TerminalTheme& theme, double size, QFont::Weight weight) {
    const terminal::TextStyle style =
        theme.number({.color = tone ? std::optional<std::uint32_t>(toneColour(theme, *tone).rgba())
                                    : std::nullopt,
                      .size = size,
                      .weight = weight});
    return styledLabel(parent, text, style.font, style.color, Qt::AlignRight | Qt::AlignVCenter);
}

QScrollArea* todayScroll(QWidget* owner, QWidget* content) {
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    bareColumn(owner)->addWidget(scroll);
    return scroll;
}

QFrame* todayDivider(QWidget* parent, const terminal::TerminalTheme& theme) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, argb(theme.chrome.divider));
    line->setPalette(palette);
    return line;
}

}  // namespace today_tabs_parts

using namespace today_tabs_parts;

// --- Figure ---

Figure::Figure(QString label, QWidget* value, QWidget* parent)
    : QWidget(parent), text_(std::move(label)), value_(value) {
    QVBoxLayout* column = bareColumn(this, 2);
    label_ = terminal::plainLabel(this);
    column->addWidget(label_);
    value_->setParent(this);
    column->addWidget(value_);
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void Figure::refresh() {
    label_->setText(text_.toUpper());
    QFont font = interfaceFont(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    terminal::setLabelLook(label_, font, argb(WindowContext::themeOf(this).chrome.textFaint));
}

// --- ReplayView ---

ReplayView::ReplayView(api::StrategyReportWire report, QWidget* parent)
    : QWidget(parent), report_(std::move(report)) {
    setObjectName(QStringLiteral("replay-view"));
    bareColumn(this);
    rebuild();
}

void ReplayView::setReport(api::StrategyReportWire report) {
    if (report.replay == report_.replay && report.replayRefusal == report_.replayRefusal)
        return;
    report_ = std::move(report);
    rebuild();
}

QLabel* ReplayView::cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(cells_.size()))
        return nullptr;
    const auto& cells = cells_[static_cast<std::size_t>(row)];
    return column >= 0 && column < static_cast<int>(cells.size())
               ? cells[static_cast<std::size_t>(column)]
               : nullptr;
}

void ReplayView::rebuild() {
    delete content_;
    reason_ = nullptr;
    gap_ = nullptr;
    cells_.clear();
    parts_.clear();
    const i18n::Translations& texts = i18n::t();
    const auto& words = texts.strategy.today.replay;
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    auto* inner = new QWidget;
    QVBoxLayout* column = bareColumn(inner, 0);
    column->addWidget(new BotCaption(words.title(), nullptr, inner));
    column->addSpacing(6);
    if (!report_.replay) {
        reason_ = styledLabel(inner, replayLine(texts, report_.replayRefusal), interfaceFont(11),
                              softText(theme));
        reason_->setObjectName(QStringLiteral("replay-reason"));
        reason_->setWordWrap(true);
        column->addWidget(reason_);
    } else {
        const ReplayRows rows = replayRows(texts, i18n::Fmt::current(), *report_.replay);
        QLabel* detail = styledLabel(inner, words.detail(), interfaceFont(11), softText(theme));
        detail->setWordWrap(true);
        column->addWidget(detail);
        column->addSpacing(10);

        auto* table = new QWidget(inner);
        table->setMaximumWidth(kReplayMaxWidth);
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(6);
        grid->setColumnStretch(0, 20);
        grid->setColumnStretch(1, 14);
        grid->setColumnStretch(2, 14);
        const QFont header = interfaceFont(10, QFont::DemiBold);
        const QColor faint = argb(theme.chrome.textFaint);
        const Qt::Alignment end = Qt::AlignRight | Qt::AlignVCenter;
        cells_.push_back({styledLabel(table, QString(), header, faint),
                          styledLabel(table, words.live(), header, faint, end),
                          styledLabel(table, words.replay(), header, faint, end)});
        for (const ReplayTableRow& row : rows.table) {
            cells_.push_back(
                {styledLabel(table, row.label, interfaceFont(11), softText(theme)),
                 todayNumber(table, row.live, row.liveTone, theme, 12, QFont::Medium),
                 todayNumber(table, row.replay, row.replayTone, theme, 12, QFont::Medium)});
        }
        for (std::size_t r = 0; r < cells_.size(); ++r) {
            for (std::size_t c = 0; c < cells_[r].size(); ++c)
                grid->addWidget(cells_[r][c], static_cast<int>(r), static_cast<int>(c));
        }
        column->addWidget(table);
        column->addSpacing(7);
        column->addWidget(todayDivider(inner, theme));
        column->addSpacing(8);

        auto* block = new QWidget(inner);
        block->setMaximumWidth(kReplayMaxWidth);
        QVBoxLayout* blockColumn = bareColumn(block, 3);
        auto* gapRow = new QHBoxLayout;
        gapRow->addWidget(
            styledLabel(block, words.gap(), interfaceFont(12, QFont::DemiBold), strongText(theme)),
            1);
        gap_ = todayNumber(block, rows.gap, rows.gapTone, theme, 12, QFont::Bold);
        gap_->setObjectName(QStringLiteral("replay-gap"));
        gapRow->addWidget(gap_);
        blockColumn->addLayout(gapRow);
        int index = 0;
        for (const ReplayPartRow& part : rows.parts) {
            auto* row = new QWidget(block);
            row->setObjectName(QStringLiteral("replay-part-%1").arg(index++));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 0, 0, 0);
            line->addWidget(styledLabel(row, part.label, interfaceFont(11), softText(theme)), 1);
            line->addWidget(todayNumber(row, part.amount, part.tone, theme, 12, QFont::Medium));
            // The tip names contracts: plain text, never markup.
            row->setToolTip(terminal::plainToolTip(part.tip));
            blockColumn->addWidget(row);
            parts_.push_back(row);
        }
        column->addWidget(block);
    }
    content_ = new BotCard(inner, std::nullopt, this);
    layout()->addWidget(content_);
}

// --- TodayTab ---

TodayTab::TodayTab(StrategyController& controller, TodayTabOptions options, QWidget* parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
    setObjectName(QStringLiteral("today-tab"));
    const i18n::Translations& texts = i18n::t();
    auto* content = new QWidget;
    todayScroll(this, content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    figures_ = new QWidget(content);
    figures_->setObjectName(QStringLiteral("today-figures"));
    new terminal::FlowLayout(figures_, 22, 8);
    pnl_ = new PnlText(0, {.size = 13});
    open_ = new BotOpenPnl(api::StrategyStatusWire{});
    fees_ = terminal::plainLabel(nullptr);
    fees_->setObjectName(QStringLiteral("today-fees"));
    wins_ = terminal::plainLabel(nullptr);
    wins_->setObjectName(QStringLiteral("today-wins"));
    figures_->layout()->addWidget(new Figure(texts.strategy.today.pnl(), pnl_, figures_));
    figures_->layout()->addWidget(new Figure(texts.strategyTrading.open(), open_, figures_));
    figures_->layout()->addWidget(new Figure(texts.strategy.today.fees(), fees_, figures_));
    figures_->layout()->addWidget(new Figure(texts.strategy.today.wins(), wins_, figures_));
    column->addWidget(figures_);

    lastRebalance_ = new QWidget(content);
    lastRebalance_->setObjectName(QStringLiteral("today-last-rebalance"));
    QVBoxLayout* lastColumn = bareColumn(lastRebalance_);
    lastColumn->addWidget(options_.makeLastRebalance
                              ? options_.makeLastRebalance(controller_, lastRebalance_)
                              : new LastRebalanceCard(controller_, lastRebalance_));
    column->addWidget(lastRebalance_);

    picks_ = new QWidget(content);
    picks_->setObjectName(QStringLiteral("today-picks"));
    QVBoxLayout* picksColumn = bareColumn(picks_, 6);
    picksCaption_ = new BotCaption(QString(), nullptr, picks_);
    picksColumn->addWidget(picksCaption_);
    picksColumn->addWidget(options_.makePicks
                               ? options_.makePicks(controller_, options_.onSymbol, picks_)
                               : new BotPickList(controller_, options_.onSymbol, picks_));
    column->addWidget(picks_);

    replay_ = new ReplayView({}, content);
    column->addWidget(replay_);
    feed_ = new BotDayFeed({}, {.onSymbol = options_.onSymbol}, content);
    column->addWidget(feed_);
    column->addStretch(1);

    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void TodayTab::refresh() {
    const i18n::Translations& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const std::optional<api::StrategyReportWire>& report = controller_.today();

    figures_->setVisible(report.has_value());
    replay_->setVisible(report.has_value());
    if (report) {
        pnl_->setValue(report->pnl);
        fees_->setText(fmt.zld(report->fees));
        wins_->setText(fmt.number(static_cast<double>(report->wins), 0) + QStringLiteral(" / ") +
                       fmt.number(static_cast<double>(report->trades.size()), 0));
        const terminal::TextStyle style = theme.number(
            {.color = strongText(theme).rgba(), .size = 13, .weight = QFont::DemiBold});
        terminal::setLabelLook(fees_, style.font, style.color);
        terminal::setLabelLook(wins_, style.font, style.color);
        replay_->setReport(*report);
    }
    open_->setStatus(controller_.status().value_or(api::StrategyStatusWire{}));

    lastRebalance_->setVisible(controller_.lastRebalance().has_value());
    const bool running = controller_.running();
    picks_->setVisible(running);
    if (running) {
        const auto& status = controller_.status();
        picksCaption_->setText(
            ofTradingVersion(texts,
                             {.version = status ? status->version : std::nullopt,
                              .tradingVersion = status ? status->tradingVersion : std::nullopt,
                              .pendingVersion = controller_.pendingVersion(),
                              .nextRebalanceMs = controller_.nextRebalance()},
                             texts.strategy.activity.picks()));
    }
    feed_->setEvents(report ? report->events : std::vector<api::StrategyEventWire>{});
}

// --- BotTradeRow ---

BotTradeRow::BotTradeRow(api::TradeWire trade, std::function<void()> onWhy, SymbolAction onSymbol,
                         QWidget* parent)
    : QWidget(parent),
      trade_(std::move(trade)),
      onWhy_(std::move(onWhy)),
      onSymbol_(std::move(onSymbol)) {
    setObjectName(QStringLiteral("trade-%1").arg(trade_.id));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    symbol_ = terminal::plainLabel(this);
    symbol_->setFixedWidth(kSymbolWidth);
    detail_ = terminal::plainLabel(this);
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pnl_ = new PnlText(trade_.pnl - trade_.fees, this);
    why_ = new QPushButton(this);
    why_->setObjectName(QStringLiteral("trade-why"));
    why_->setFlat(true);
    row->addWidget(symbol_);
    row->addWidget(detail_, 1);
    row->addWidget(pnl_);
    row->addSpacing(0);
    row->addWidget(why_);
    connect(why_, &QPushButton::clicked, this, [this] {
        if (onWhy_)
            onWhy_();
    });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void BotTradeRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onSymbol_)
        onSymbol_(trade_.symbol);
}

void BotTradeRow::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    const TradeRowText text =
        tradeRowText(i18n::Fmt::current(), trade_,
                     terminal::ContractCatalog::instance().decimalsOf(trade_.symbol));
    symbol_->setText(symbol_->fontMetrics().elidedText(text.symbol, Qt::ElideRight, kSymbolWidth));
    symbol_->setToolTip(terminal::plainToolTip(text.symbol));
    terminal::setLabelLook(symbol_, interfaceFont(12, QFont::DemiBold), strongText(theme));
    detail_->setText(text.detail);
    terminal::setLabelLook(detail_, interfaceFont(11), softText(theme));
    why_->setText(i18n::t().strategy.trades.why());
}

// --- TradesTab ---

TradesTab::TradesTab(StrategyController& controller, SymbolAction onSymbol, QWidget* parent)
    : QWidget(parent), controller_(controller), onSymbol_(std::move(onSymbol)) {
    setObjectName(QStringLiteral("trades-tab"));
    auto* content = new QWidget;
    todayScroll(this, content);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(14, 6, 14, 6);
    outer->setSpacing(0);
    list_ = new QWidget(content);
    column_ = bareColumn(list_);
    none_ = terminal::plainLabel(content);
    none_->setObjectName(QStringLiteral("trades-none"));
    none_->setWordWrap(true);
    outer->addWidget(list_);
    outer->addWidget(none_);
    outer->addStretch(1);
    connect(&controller_, &core::ChangeNotifier::changed, this, [this] { refresh(); });
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

void TradesTab::refresh() {
    const terminal::TerminalTheme theme = WindowContext::themeOf(this);
    none_->setText(i18n::t().strategy.trades.none());
    terminal::setLabelLook(none_, interfaceFont(12), softText(theme));
    std::vector<api::TradeWire> trades = tradesNewestFirst(controller_.today());
    none_->setVisible(trades.empty());
    list_->setVisible(!trades.empty());
    if (trades == shown_)
        return;
    shown_ = std::move(trades);
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        if (i > 0)
            column_->addWidget(todayDivider(list_, theme));
        const api::TradeWire& trade = shown_[i];
        auto* row = new BotTradeRow(
            trade,
            [this, symbol = trade.symbol, id = trade.id] {
                StrategyController* controller = &controller_;
                core::detach(
                    showStrategyExplain(
                        this,
                        [controller](std::int64_t tradeId) { return controller->explain(tradeId); },
                        symbol, id),
                    QStringLiteral("explain trade"));
            },
            onSymbol_, list_);
        column_->addWidget(row);
        rows_.push_back(row);
    }
}

}  // namespace pm::app::strategy
