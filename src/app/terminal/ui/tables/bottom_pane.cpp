#include "app/terminal/ui/tables/bottom_pane.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/tables/account_figures.h"
#include "app/terminal/ui/tables/orders_panel.h"
#include "app/terminal/ui/tables/positions_panel.h"
#include "app/terminal/ui/tables/table_icons.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

namespace {

QString colorName(std::uint32_t color) {
    return argb(color).name(QColor::HexArgb);
}

}  // namespace

BottomPane::BottomPane(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      metrics_(new ScaledFigureRow(this)),
      stack_(new QStackedWidget(this)),
      refreshSoon_(*this, [this] { refresh(); }) {
    setObjectName(QStringLiteral("bottom-pane"));
    // The account's figures and tables: a fill's toast tells of them, it does not cover them.
    keepClearOfNotices(*this);
    SymbolDesk& desk = options_.desk;
    if (!options_.decimalsOf) {
        options_.decimalsOf = [&catalog = options_.feed.catalog()](const QString& symbol) {
            return catalog.decimalsOf(symbol);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottom-pane-metrics"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 6, 10, 6);
    metrics_->setObjectName(QStringLiteral("bottom-pane-figures"));
    barLayout->addWidget(metrics_);
    layout->addWidget(bar);
    auto* tabs = new QWidget(this);
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(8, 3, 8, 3);
    tabsLayout->setSpacing(6);
    const std::array<const char*, 3> keys{"pane-tab-positions", "pane-tab-orders",
                                          "pane-tab-trades"};
    for (int i = 0; i < 3; ++i) {
        auto* pill = new QPushButton(tabs);
        pill->setObjectName(QString::fromLatin1(keys[i]));
        pill->setCheckable(true);
        pill->setCursor(Qt::PointingHandCursor);
        connect(pill, &QPushButton::clicked, this, [this, i] { showTab(static_cast<PaneTab>(i)); });
        tabsLayout->addWidget(pill);
        pills_[i] = pill;
    }
    tabsLayout->addStretch(1);
    layout->addWidget(tabs);
    layout->addWidget(stack_, 1);

    positions_ = new PositionsPanel({.desk = desk,
                                     .feed = options_.feed,
                                     .onSymbol = options_.onSymbol,
                                     .sort = &sorts_[0],
                                     .openSymbolWindow = options_.openSymbolWindow},
                                    stack_);
    orders_ = new OrdersPanel({.desk = desk, .sort = &sorts_[1], .decimalsOf = options_.decimalsOf},
                              stack_);
    trades_ = new TradesPanel({.load = [&desk] { return desk.tradeHistory(); },
                               .version = desk.tradesVersion(),
                               .sort = sorts_[2],
                               .clock = options_.clock,
                               .decimalsOf = options_.decimalsOf},
                              stack_);
    stack_->addWidget(positions_);
    stack_->addWidget(orders_);
    stack_->addWidget(trades_);
    listeners_.push_back(options_.feed.account.addListener([this] { refreshSoon_.request(); }));
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

BottomPane::~BottomPane() = default;

void BottomPane::showTab(PaneTab tab) {
    tab_ = tab;
    stack_->setCurrentIndex(static_cast<int>(tab));
    refresh();
}

void BottomPane::refresh() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const chart::ChartTheme& chart = *theme.chart;
    const auto& texts = i18n::t().bottomPane;
    const auto& fmt = i18n::Fmt::current();
    const auto& account = options_.feed.account.value();
    const double scale = WindowContext::textScaleOf(this);
    metrics_->setItems(bottomMetricItems(account.get(), theme, scale), argb(theme.chrome.border));
    int positions = 0;
    int orders = 0;
    if (account) {
        for (const auto& position : account->positions) {
            positions += position.qty != 0.0 ? 1 : 0;
        }
        orders = static_cast<int>(account->orders.size());
    }
    pills_[0]->setText(
        texts.tabCount({.count = fmt.number(positions, 0), .label = texts.positions()}));
    pills_[1]->setText(texts.tabCount({.count = fmt.number(orders, 0), .label = texts.orders()}));
    pills_[2]->setText(texts.trades());
    showStyleSheet(*this,
                   QStringLiteral("#bottom-pane { background: %1; border-top: 1px solid %2; }"
                                  " #bottom-pane-metrics { border-bottom: 1px solid %2; }")
                       .arg(colorName(chart.panel.value_or(chart.background)),
                            colorName(theme.chrome.border)));
    setAttribute(Qt::WA_StyledBackground);
    for (int i = 0; i < 3; ++i) {
        const bool shown = static_cast<int>(tab_) == i;
        pills_[i]->setChecked(shown);
        showStyleSheet(
            *pills_[i],
            shown ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2;"
                                   " border-radius: %3px; color: %4; font-size: %5px;"
                                   " font-weight: 600; padding: 2px 10px; }")
                        .arg(colorName(theme.chrome.raised), colorName(theme.chrome.border))
                        .arg(TerminalRadius::sm())
                        .arg(colorName(chart.textStrong.value_or(chart.text)))
                        .arg(panePixels(12, scale))
                  : QStringLiteral("QPushButton { background: transparent; border: 1px solid"
                                   " transparent; color: %1; font-size: %2px; font-weight: 500;"
                                   " padding: 2px 10px; }")
                        .arg(colorName(theme.chrome.textSecondary))
                        .arg(panePixels(12, scale)));
    }
}

AccountStrip::AccountStrip(SymbolDesk& desk, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      row_(new ScaledFigureRow(this)),
      refreshSoon_(*this, [this] { refresh(); }) {
    setObjectName(QStringLiteral("account-strip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    const auto refreshLater = [this] { refreshSoon_.request(); };
    listeners_.push_back(desk.feed().account.addListener(refreshLater));
    listeners_.push_back(desk.market().addListener(refreshLater));
    WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

AccountStrip::~AccountStrip() = default;

void AccountStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void AccountStrip::refresh() {
    const TerminalTheme theme = WindowContext::themeOf(this);
    const auto& account = desk_.feed().account.value();
    row_->setItems(accountStripItems({.account = account.get(),
                                      .openPnl = openPnlOf(desk_),
                                      .width = static_cast<double>(width())},
                                     theme),
                   argb(theme.chrome.border));
}

}  // namespace pm::app::terminal
