#include "app/phone/portfolio_tab.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/order_cards.h"
#include "app/phone/order_texts.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/portfolio_trades.h"
#include "app/phone/position_cards.h"
#include "app/screens/community_screens.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::phone {

PortfolioViewLook portfolioViewLook(PortfolioView view) {
    const auto& texts = i18n::t().phone.lists;
    switch (view) {
        case PortfolioView::positions:
            return {texts.positions(), 58665};
        case PortfolioView::orders:
            return {texts.orders(), 57478};
        case PortfolioView::trades:
            return {texts.trades(), 57845};
        case PortfolioView::journal:
            return {texts.journal(), 58774};
    }
    return {texts.positions(), 58665};
}

// --- PortfolioSummary ---

PortfolioSummary::PortfolioSummary(terminal::AccountFeed& feed, QWidget* parent)
    : QWidget(parent), feed_(feed) {
    setObjectName(QStringLiteral("portfolio-summary"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 10, 16, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const std::array<const char*, 4> keys{"summary-equity", "summary-day-pnl",
                                          "summary-margin-used", "summary-available"};
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        figures_[i] = new PortfolioFigure(QString(), QString(), std::nullopt, this);
        figures_[i]->setObjectName(QString::fromLatin1(keys[i]));
        grid->addWidget(figures_[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    listener_ = feed_.account.addListener([this] { refresh(); });
    terminal::WindowContext::keepFollowing(*this, [this] { refresh(); });
    refresh();
}

PortfolioSummary::~PortfolioSummary() = default;

void PortfolioSummary::refresh() {
    const auto& texts = i18n::t().phone.portfolio;
    const std::array<QString, 4> labels{texts.equity(), texts.dayPnl(), texts.marginUsed(),
                                        texts.available()};
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        figures_[i]->setLabel(labels[i]);
    }
    const std::shared_ptr<const broker::AccountState> state = feed_.account.value();
    if (!state) {
        const QString none(QChar(u'\u2014'));
        for (PortfolioFigure* figure : figures_) {
            figure->setValue(none);
        }
        return;
    }
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const double day = state->dayRealized - state->dayFees;
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    figures_[0]->setValue(fmt.zld(state->equity));
    figures_[1]->setValue(fmt.zld(day, {.signed_ = true}), portfolioTone(theme, day));
    figures_[2]->setValue(fmt.zld(state->marginUsed));
    figures_[3]->setValue(fmt.zld(state->freeMargin));
}

// --- PortfolioTab ---

PortfolioTab::PortfolioTab(QWidget* parent) : PhoneTabPage(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

PortfolioTab::~PortfolioTab() = default;

void PortfolioTab::refresh(const PhoneFloor& floor, const PhoneRequests& requests) {
    const bool fresh = desk_ == nullptr;
    if (isNewRequest(requests.portfolio, seen_)) {
        seen_ = requests.portfolio->serial();
        if (fresh) {
            view_ = requests.portfolio->value();
        } else {
            // The requested view's body, not only its tab in the strip.
            choose(requests.portfolio->value());
        }
    }
    if (fresh) {
        build(floor);
    }
}

std::vector<TypedUnderlineTabs<PortfolioView>::Entry> PortfolioTab::stripEntries() {
    std::vector<TypedUnderlineTabs<PortfolioView>::Entry> entries;
    for (PortfolioView each : {PortfolioView::positions, PortfolioView::orders,
                               PortfolioView::trades, PortfolioView::journal}) {
        const PortfolioViewLook look = portfolioViewLook(each);
        entries.push_back({.value = each,
                           .label = look.label,
                           .icon = look.icon,
                           .key = QStringLiteral("portfolio-view-") + requestName(each)});
    }
    return entries;
}

void PortfolioTab::build(const PhoneFloor& floor) {
    desk_ = &floor.tradeDesk;
    feed_ = &floor.feed;
    summary_ = new PortfolioSummary(*feed_, this);
    column_->addWidget(summary_);
    strip_ = std::make_unique<TypedUnderlineTabs<PortfolioView>>(
        stripEntries(), true, [this](PortfolioView view) { choose(view); }, this);
    strip_->widget()->setObjectName(QStringLiteral("portfolio-strip"));
    strip_->select(view_);
    column_->addWidget(strip_->widget());
    accountListener_ = feed_->account.addListener([this] { refreshCounts(); });
    terminal::WindowContext::followLanguage(*strip_->widget(),
                                            [this] { strip_->relabel(stripEntries()); });
    refreshCounts();
    showView();
}

void PortfolioTab::refreshCounts() {
    const std::shared_ptr<const broker::AccountState> state = feed_->account.value();
    std::vector<std::pair<PortfolioView, int>> counts;
    if (state) {
        int open = 0;
        for (const broker::Position& position : state->positions) {
            open += position.qty != 0 ? 1 : 0;
        }
        counts = {{PortfolioView::positions, open},
                  {PortfolioView::orders, static_cast<int>(phoneOrders(*state).size())}};
    }
    strip_->setCounts(counts);
}

void PortfolioTab::choose(PortfolioView view) {
    const bool changed = view != view_ || body_.isNull();
    view_ = view;
    if (strip_) {
        strip_->select(view_);
        if (changed) {
            showView();
        }
    }
}

void PortfolioTab::showView() {
    if (body_) {
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    switch (view_) {
        case PortfolioView::positions:
            body_ = new PositionCards(*desk_, *feed_, this);
            break;
        case PortfolioView::orders:
            body_ = new OrderCards(*desk_, *feed_, this);
            break;
        case PortfolioView::trades:
            body_ = new PortfolioTrades(*desk_, *feed_, this);
            break;
        case PortfolioView::journal: {
            auto* journal = new screens::JournalScreen(screens::JournalSource{}, this);
            // Its last rows scroll clear of the floating bar.
            journal->setBottomInset(bottomInset());
            connect(this, &PhoneTabPage::bottomInsetChanged, journal,
                    &screens::JournalScreen::setBottomInset);
            body_ = journal;
            break;
        }
    }
    column_->addWidget(body_, 1);
}

}  // namespace pm::app::phone
