// Every view of the main window follows the language, in the wide layout and in the phone one:
// each screen, tab and page is visited in English, the language changes the way the app changes
// it, and each is visited again; no English text of the tables may remain in what the trader
// sees or assistive tools read.
#include <gtest/gtest.h>

#include "api/client.h"
#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "language_tour.h"
#include "main_window_fixture.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using test::drainEvents;
using test::processEventsUntil;
using test::runTask;
using Look = std::function<void(const QString&)>;

class LanguageSweep : public MainWindowOnTheFloor {
  protected:
    void TearDown() override {
        if (app_) {
            switchTo(AppLocale::en);
        }
    }

    // Signed in as annie on the floor, with a position (and its take-profit leg), a working
    // limit order and a closed trade, so that every table, card and row has something to show.
    void signInAndTrade(QSize size) {
        // The pager jumps: the tour waits for no slide.
        animations_.set(false);
        open();
        app_->resize(size);
        settle();
        auto& wired = auth::clientWiring();
        ASSERT_TRUE(runTask(wired.flows().signInWithGitHub()));
        runTask(wired.client().username.claimUsername(QStringLiteral("annie")));
        runTask(identity_->reload());
        ASSERT_TRUE(processEventsUntil([&] { return app_->screen() == Screen::shell; }));
        FloorHostState& floor = host();
        ASSERT_TRUE(stepUntil([&] {
            return floor.feed().account.value() != nullptr && floor.desk().contract() &&
                   floor.desk().last() > 0;
        }));
        const double last = floor.desk().last();
        const auto place = [&](const char* side, const char* kind, std::int64_t qty,
                               std::optional<double> price, std::optional<double> takeProfit) {
            runTask(wired.client().exchange.place(
                api::ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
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
            const auto state = floor.feed().account.value();
            return state && state->orders.size() >= 2 && floor.feed().positionFor("CLD");
        }));
    }

    FloorHostState& host() const { return app_->shell()->floorHost()->state(); }
    phone::PhoneShell* phone() const { return app_->shell()->phoneShell(); }

    // Steps the floor's market until `done` holds (at most 400 steps).
    bool stepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            if (processEventsUntil(done, std::chrono::milliseconds(25))) {
                return true;
            }
        }
        return false;
    }

    // Lets a screen's loads from the floor come in: long on a first visit, short on a return.
    void settle() const {
        processEventsUntil([] { return false; }, firstVisit_ ? std::chrono::milliseconds(150)
                                                             : std::chrono::milliseconds(30));
        drainEvents();
    }
    // The tours that build every screen and page, with their loads.
    void building(const std::function<void()>& tour) {
        firstVisit_ = true;
        tour();
        firstVisit_ = false;
    }
    bool firstVisit_ = true;

    void switchTo(AppLocale locale) {
        test::useLanguage(*app_, locale, [this](const QString& tag) {
            catalogLanguage = tag;
            language_.notify();
            processEventsUntil([&] { return catalog_->loadedLanguage() == tag; });
        });
    }

    // The English left along `tour` after the change into `locale` (the toasts of the language
    // before gone: they are notices of a moment, not views).
    std::vector<std::string> leftoversIn(AppLocale locale, const std::function<void(Look)>& tour) {
        terminal::WindowContext::of(app_.get()).overlays().dismissToast();
        switchTo(locale);
        return leftoversAlong(locale, tour);
    }
    std::vector<std::string> leftoversAlong(AppLocale locale,
                                            const std::function<void(Look)>& tour) {
        return test::leftoversAlong(*app_, locale, host().feed(), *catalog_, tour);
    }

    static constexpr QSize kWide{1440, 900};
    static constexpr QSize kNarrow{800, 1000};

    // Each branch of the wide layout, as the activity bar reaches it.
    void desktopTour(const Look& look) {
        for (int branch = 0; branch < kBranchCount; ++branch) {
            router_->goBranch(branch);
            settle();
            look(QStringLiteral("branch ") + QString::number(branch));
        }
        router_->goBranch(kFloorBranch);
        settle();
    }

    // Each tab and page of the phone layout, as a trader reaches it.
    void phoneTour(const Look& look) {
        using namespace phone;
        const auto at = [&](const QString& where) {
            settle();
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
            at(QStringLiteral("markets/") + markets->strip()->option(page).key);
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
        qobject_cast<MoreTab*>(phone()->page(PhoneTab::more))->goBack();
        at(QStringLiteral("more"));
    }
};

// One test, one process-wide client: the settings' e-mail section keeps the first client it met.
TEST_F(LanguageSweep, EveryScreenOfBothLayoutsFollowsGermanAndArabic) {
    signInAndTrade(kWide);
    ASSERT_EQ(phone(), nullptr);
    const auto desktop = [this](const Look& look) { desktopTour(look); };
    const auto phoneViews = [this](const Look& look) { phoneTour(look); };
    const auto expectNone = [](const char* what, const std::vector<std::string>& found) {
        EXPECT_TRUE(found.empty()) << what << ":" << test::joinedLines(found);
    };
    // Every screen and page built in English, the phone's shell kept while narrow.
    building([&] {
        desktopTour([](const QString&) {});
        app_->resize(kNarrow);
        settle();
    });
    ASSERT_NE(phone(), nullptr);
    building([&] { phoneTour([](const QString&) {}); });

    // Into German with the phone layout shown: its views change in place, the hidden desktop's
    // when it shows again.
    expectNone("de, the phone layout", leftoversIn(AppLocale::de, phoneViews));
    app_->resize(kWide);
    expectNone("de, the desktop hidden meanwhile", leftoversAlong(AppLocale::de, desktop));

    // Into Arabic the same way, from German.
    building([&] {
        app_->resize(kNarrow);
        settle();
        phoneTour([](const QString&) {});
    });
    expectNone("ar, the phone layout", leftoversIn(AppLocale::ar, phoneViews));
    app_->resize(kWide);
    expectNone("ar, the desktop hidden meanwhile", leftoversAlong(AppLocale::ar, desktop));

    // Back into German with the desktop shown.
    expectNone("de, the desktop shown", leftoversIn(AppLocale::de, desktop));
}

}  // namespace
}  // namespace pm::app::shell
