#pragma once

// The tours of the main window's views that the window's sweeps share: each branch of the wide
// layout as the activity bar reaches it, and each tab and page of the phone layout as a trader
// reaches it. `settle` lets a view's loads come in before `look` is called with its name; a
// sweep that looks deeper into a view gets a hook at it (`atBranch` after each branch's look,
// `atMore` after the last page of More).

#include <QString>

#include <functional>

#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/shell/router.h"
#include "support/run_task.h"

namespace pm::test {

using Look = std::function<void(const QString&)>;

inline void tourDesktop(app::shell::Router& router, const std::function<void()>& settle,
                        const Look& look, const std::function<void(int)>& atBranch = {}) {
    for (int branch = 0; branch < app::shell::kBranchCount; ++branch) {
        router.goBranch(branch);
        settle();
        look(QStringLiteral("branch ") + QString::number(branch));
        if (atBranch) {
            atBranch(branch);
        }
    }
    router.goBranch(app::shell::kFloorBranch);
    settle();
}

inline void tourPhone(app::phone::PhoneShell& phone, const std::function<void()>& settle,
                      const Look& look, const std::function<void()>& atMore = {}) {
    using namespace app::phone;
    const auto at = [&](const QString& where) {
        settle();
        look(where);
    };
    phone.showTab(PhoneTab::home);
    auto* home = qobject_cast<HomeTab*>(phone.page(PhoneTab::home));
    for (HomeList list : kHomeLists) {
        home->choose(list);
        at(QStringLiteral("home/") + homeListName(list));
    }
    home->choose(HomeList::watchlist);

    phone.showMarkets(MarketsView::watchlist);
    auto* markets = qobject_cast<MarketsTab*>(phone.page(PhoneTab::markets));
    for (int page = 0; page < markets->strip()->count(); ++page) {
        markets->strip()->tap(page);
        processEventsUntil([&] { return !markets->pager()->sliding(); });
        at(QStringLiteral("markets/") + markets->strip()->option(page).key);
    }

    phone.showTab(PhoneTab::trade);
    auto* trade = qobject_cast<TradeTab*>(phone.page(PhoneTab::trade));
    for (TradeView view : kTradeViews) {
        trade->choose(view);
        at(QStringLiteral("trade/") + tradeViewName(view));
    }
    trade->choose(TradeView::chart);

    for (PortfolioView view : {PortfolioView::positions, PortfolioView::orders,
                               PortfolioView::trades, PortfolioView::journal}) {
        phone.showPortfolio(view);
        at(QStringLiteral("portfolio/") + requestName(view));
    }

    for (MoreSection section : {MoreSection::ranks, MoreSection::settings, MoreSection::bot}) {
        phone.showMore(section);
        at(QStringLiteral("more/") + requestName(section));
    }
    if (atMore) {
        atMore();
    }
    qobject_cast<MoreTab*>(phone.page(PhoneTab::more))->goBack();
    at(QStringLiteral("more"));
}

}  // namespace pm::test
