// Every phone view follows the language: each tab and page is visited in English, the language
// changes the way the app changes it (the tables, the formatter, the direction, then a
// LanguageChange to the window), and each is visited again; no English text of the tables may
// remain in what the trader sees or assistive tools read.
#include <gtest/gtest.h>

#include <set>

#include "api/client.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_input.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/overlay_host.h"
#include "phone_fixture.h"
#include "support/language_leftovers.h"
#include "support/run_task.h"

namespace language_sweep_test {

using namespace pm;
using namespace pm::app::phone;
using app::i18n::AppLocale;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

// Switches the app's language as the app does on a change of the language setting: the tables,
// the formatter, the window's direction and its views; the catalog asks for its names again.
void useLanguage(QWidget& window, test::FloorFeedParts& parts, AppLocale locale) {
    app::i18n::Fmt::setCurrent(app::i18n::Fmt::forLocale(locale));
    runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
    parts.catalogLanguage = app::i18n::languageTag(locale);
    parts.language.notify();
    processEventsUntil([&] { return parts.catalog.loadedLanguage() == parts.catalogLanguage; });
    window.setLayoutDirection(app::i18n::Fmt::forLocale(locale).rtl() ? Qt::RightToLeft
                                                                      : Qt::LeftToRight);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);
    drainEvents();
}

class PhoneLanguageSweep : public test::PhoneOnTheFloor {
  protected:
    void TearDown() override {
        useLanguage(window, parts, AppLocale::en);
        PhoneOnTheFloor::TearDown();
    }

    // A position with a take-profit leg, a working limit order and a closed trade, so that the
    // cards, rows and trades have something to show.
    void trade() {
        ASSERT_TRUE(processEventsUntil([&] { return host().feed().account.value() != nullptr; }));
        ASSERT_TRUE(
            stepUntil([&] { return host().desk().contract() && host().desk().last() > 0; }));
        const double last = host().desk().last();
        const auto place = [&](const char* side, const char* kind, std::int64_t qty,
                               std::optional<double> price, std::optional<double> takeProfit) {
            runTask(
                client.exchange.place(api::ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
                                                                .side = QString::fromLatin1(side),
                                                                .kind = QString::fromLatin1(kind),
                                                                .qty = qty,
                                                                .price = price,
                                                                .takeProfit = takeProfit}));
        };
        place("buy", "market", 3, std::nullopt, last * 3);
        place("sell", "market", 1, std::nullopt, std::nullopt);
        place("buy", "limit", 1, last / 2, std::nullopt);
        ASSERT_TRUE(stepUntil([&] {
            const auto state = host().feed().account.value();
            return state && state->orders.size() >= 2 && host().feed().positionFor("CLD");
        }));
        drainEvents();
    }

    // Each tab and page the phone layout has, as a trader reaches it; `look` runs on each.
    void tour(const std::function<void(const QString&)>& look) {
        const auto at = [&](const QString& where) {
            drainEvents();
            look(where);
        };
        phone()->showTab(PhoneTab::home);
        auto* home = qobject_cast<HomeTab*>(phone()->page(PhoneTab::home));
        for (HomeList list : kHomeLists) {
            home->choose(list);
            at(QStringLiteral("home/") + homeListName(list));
        }
        home->choose(HomeList::watchlist);

        phone()->showMarkets(MarketsView::watchlist);
        auto* markets = qobject_cast<MarketsTab*>(phone()->page(PhoneTab::markets));
        for (int page = 0; page < markets->strip()->count(); ++page) {
            markets->strip()->tap(page);
            processEventsUntil([&] { return !markets->pager()->sliding(); });
            at(QStringLiteral("markets/") + markets->strip()->option(page).label);
        }

        phone()->showTab(PhoneTab::trade);
        auto* trade = qobject_cast<TradeTab*>(phone()->page(PhoneTab::trade));
        for (TradeView view : kTradeViews) {
            trade->choose(view);
            at(QStringLiteral("trade/") + tradeViewName(view));
        }
        trade->choose(TradeView::chart);

        for (PortfolioView view : {PortfolioView::positions, PortfolioView::orders,
                                   PortfolioView::trades, PortfolioView::journal}) {
            phone()->showPortfolio(view);
            at(QStringLiteral("portfolio/") + requestName(view));
        }

        for (MoreSection section : {MoreSection::ranks, MoreSection::settings, MoreSection::bot}) {
            phone()->showMore(section);
            at(QStringLiteral("more/") + requestName(section));
        }
        moreTab()->goBack();
        at(QStringLiteral("more"));
    }

    // The English left in the window on each stop of the tour, in `locale`.
    std::vector<std::string> leftoversIn(AppLocale locale) {
        test::LanguageLeftovers probe(locale);
        // Outside texts: the names the catalog gives the contracts, their categories and
        // rivalries (the server's, in the language it has them in) read the same everywhere.
        for (const market::SymbolInfo& contract : host().feed().contracts()) {
            probe.allow(contract.name);
        }
        for (const api::CategoryWire& category : catalog.categories()) {
            probe.allow(category.name);
        }
        for (const api::RivalryWire& rivalry : catalog.rivalries()) {
            probe.allow(rivalry.name);
        }
        std::vector<std::string> found;
        std::set<std::string> seen;
        tour([&](const QString& where) {
            for (const auto& finding : probe.in(window)) {
                // Each once, at the first stop that shows it.
                if (seen.insert(finding.describe()).second) {
                    found.push_back(where.toStdString() + ": " + finding.describe());
                }
            }
        });
        return found;
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) {
            all += "\n  " + line;
        }
        return all;
    }
};

TEST_F(PhoneLanguageSweep, EveryPhoneViewFollowsGermanAndArabic) {
    grantBots = true;
    runTask(identity.reload());
    makeShell(800, true);
    resizeTo(800, 1000);
    ASSERT_NE(phone(), nullptr);
    trade();
    // Built in English, every tab and page; the probe finds nothing there by construction.
    tour([](const QString&) {});
    app::terminal::WindowContext::of(&window).overlays().dismissToast();

    for (AppLocale locale : {AppLocale::de, AppLocale::ar}) {
        useLanguage(window, parts, locale);
        const std::vector<std::string> found = leftoversIn(locale);
        EXPECT_TRUE(found.empty())
            << app::i18n::languageTag(locale).toStdString() << ":" << joined(found);
    }
}

}  // namespace language_sweep_test
