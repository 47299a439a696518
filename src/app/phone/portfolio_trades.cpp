#include "app/phone/portfolio_trades.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/card_rows.h"
#include "app/phone/order_texts.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/price_grid.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/tables/trades_loader.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::phone {

namespace portfolio_trades {

double netOf(const broker::TradeRecord& trade) {
    return trade.pnl - trade.fees;
}

QString wholeCount(int count) {
    return i18n::Fmt::current().number(count, 0);
}

}  // namespace portfolio_trades

bool closedToday(std::int64_t closedAtMs, const QDateTime& now) {
    return QDateTime::fromMSecsSinceEpoch(closedAtMs, Qt::LocalTime).date() ==
           now.toLocalTime().date();
}

Tally tradesTally(const std::vector<broker::TradeRecord>& trades, const QDateTime& now) {
    Tally tally;
    for (const broker::TradeRecord& trade : trades) {
        if (!closedToday(trade.closedAtMs, now)) {
            continue;
        }
        const double net = portfolio_trades::netOf(trade);
        ++tally.trades;
        tally.wins += net > 0 ? 1 : 0;
        tally.losses += net < 0 ? 1 : 0;
        tally.net += net;
    }
    return tally;
}

QString tradeQtyText(double qty) {
    const bool whole = std::abs(qty - std::round(qty)) < 1e-9;
    return i18n::Fmt::current().number(qty, whole ? 0 : 4);
}

QString tradeTimeText(std::int64_t closedAtMs, const QDateTime& now) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(closedAtMs, Qt::LocalTime);
    if (closedToday(closedAtMs, now)) {
        return fmt.time(at);
    }
    return i18n::t().phone.trades.dayTime({.day = fmt.dayMonth(at), .time = fmt.time(at)});
}

QString tallyText(const Tally& tally) {
    const auto& texts = i18n::t().phone.trades;
    return texts.tally({.losses = portfolio_trades::wholeCount(tally.losses),
                        .trades = texts.count({.count = portfolio_trades::wholeCount(tally.trades),
                                               .n = tally.trades}),
                        .wins = portfolio_trades::wholeCount(tally.wins)});
}

// --- PortfolioTrades ---

PortfolioTrades::PortfolioTrades(terminal::SymbolDesk& desk, terminal::AccountFeed& feed,
                                 Options options, QWidget* parent)
    : QWidget(parent), desk_(desk), feed_(feed), options_(std::move(options)) {
    setObjectName(QStringLiteral("portfolio-trades"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    Load loadTrades = options_.load;
    if (!loadTrades) {
        terminal::SymbolDesk* deskPtr = &desk_;
        loadTrades = [deskPtr] { return deskPtr->tradeHistory(); };
    }
    rebuild();
    terminal::WindowContext::followLanguage(*this, [this] { rebuild(); });
    // Shown only while chosen, the view loads at once whenever the counter moves.
    loader_ = new terminal::TradesLoader(
        {.load = std::move(loadTrades),
         .version = feed_.tradesVersion,
         .clock = options_.clock != nullptr ? *options_.clock : core::Clock::system(),
         .minGap = std::chrono::milliseconds(0)},
        this);
    loaderListener_ = loader_->addListener([this] { onLoaded(); });
    onLoaded();  // a load that ended at once
}

PortfolioTrades::~PortfolioTrades() = default;

void PortfolioTrades::onLoaded() {
    const std::shared_ptr<const Trades>& loaded = loader_->trades();
    if (loaded && loaded != shown_) {
        shown_ = loaded;
        Trades sorted = *loaded;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const broker::TradeRecord& a, const broker::TradeRecord& b) {
                             return a.closedAtMs > b.closedAtMs;
                         });
        trades_ = std::move(sorted);
        failed_ = false;
        rebuild();
    } else if (!trades_ && loader_->error() && !failed_) {
        // Shown only before anything was listed; a later failure keeps the list.
        failed_ = true;
        rebuild();
    }
}

void PortfolioTrades::rebuild() {
    if (body_) {
        outer_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    const auto& texts = i18n::t();
    if (!trades_ && !failed_) {
        body_ = new PortfolioNote(texts.phone.trades.loading(), this);
    } else if (!trades_) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(new PortfolioNote(texts.phone.trades.loadFailed(), box));
        auto* retry = new QPushButton(texts.common.retry(), box);
        retry->setObjectName(QStringLiteral("trades-retry"));
        retry->setFlat(true);
        retry->setMinimumHeight(44);
        connect(retry, &QPushButton::clicked, this, &PortfolioTrades::load);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        body_ = box;
    } else if (trades_->empty()) {
        body_ = new PortfolioNote(texts.phone.trades.empty(), this);
    } else {
        const QDateTime now = options_.now ? options_.now() : QDateTime::currentDateTime();
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setSpacing(0);
        column->setContentsMargins(portfolioListPadding(this));
        column->addWidget(makeTally(now));
        for (const broker::TradeRecord& trade : *trades_) {
            column->addWidget(makeCard(trade, now));
        }
        column->addStretch(1);
        scroll->setWidget(list);
        body_ = scroll;
    }
    body_->setObjectName(QStringLiteral("trades-body"));
    outer_->addWidget(body_);
}

QWidget* PortfolioTrades::makeTally(const QDateTime& now) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const Tally tally = tradesTally(*trades_, now);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("trades-tally"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 10);
    auto* figure =
        new PortfolioFigure(i18n::t().phone.trades.today(), tallyText(tally), std::nullopt, row);
    figure->setObjectName(QStringLiteral("trades-tally-count"));
    layout->addWidget(figure, 1);
    auto* net = new FitText(i18n::Fmt::current().zld(tally.net, {.signed_ = true}),
                            {.size = 15,
                             .weight = QFont::Bold,
                             .colour = portfolioTone(theme, tally.net),
                             .alignEnd = true,
                             .figures = true},
                            row);
    net->setObjectName(QStringLiteral("trades-tally-net"));
    layout->addWidget(net, 1);
    return row;
}

QWidget* PortfolioTrades::makeCard(const broker::TradeRecord& trade, const QDateTime& now) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const PriceGrid grid = PriceGrid::of(feed_, desk_, trade.symbol);
    const double net = portfolio_trades::netOf(trade);
    auto* card = new PortfolioCard(std::function<void()>{});
    card->setObjectName(QStringLiteral("trade-card"));
    auto* result =
        new FitText(fmt.zld(net, {.signed_ = true}), {.size = 15,
                                                      .weight = QFont::Bold,
                                                      .colour = portfolioTone(theme, net),
                                                      .alignEnd = true,
                                                      .figures = true});
    result->setObjectName(QStringLiteral("trade-net"));
    CardHeader header{.symbol = trade.symbol,
                      .side = phonePositionSide(texts, trade.long_, tradeQtyText(trade.qty)),
                      .sideColour = trade.long_ ? theme.chart->up : theme.chart->down,
                      .right = result};
    if (trade.liquidation) {
        header.tags.emplace_back(&terminal::kLiquidatedTag, QStringLiteral("trade-liquidated"));
    }
    if (trade.isStrategyTrade()) {
        header.tags.emplace_back(&terminal::kBotTag, QStringLiteral("trade-bot"));
    }
    card->addWidget(makeCardHeader(header, card));
    card->addWidget(makeFigureRow({{texts.phone.trades.entry(), grid.format(trade.entryPrice)},
                                   {texts.phone.trades.exit(), grid.format(trade.exitPrice)}},
                                  8, card));
    auto* detail =
        new FitText(texts.phone.trades.detail({.fees = fmt.zld(trade.fees),
                                               .gross = fmt.zld(trade.pnl, {.signed_ = true}),
                                               .time = tradeTimeText(trade.closedAtMs, now)}),
                    {.size = 12, .figures = true}, card);
    detail->setObjectName(QStringLiteral("trade-detail"));
    card->addWidget(spacedAbove(detail, 6, card));
    return card;
}

}  // namespace pm::app::phone
