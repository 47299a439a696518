// The main window as a trader tours it on the floor, every screen of the wide layout and every
// tab and page of the phone one:
// - each follows the language: visited in English, then again after the language changes the way
//   the app changes it, no English text of the tables may remain in what the trader sees or
//   assistive tools read;
// - the phone's bar, as the rest of the window, follows a change into Arabic with the window's
//   size unchanged: its items run from the right;
// - nothing stays under the phone's floating bar: each page, scrolled to its end in an 800 x 1000
//   window, ends above the bar's top, and on Home and Markets above the search button.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "api/client.h"
#include "app/phone/home_tab.h"
#include "app/phone/markets_list.h"
#include "app/phone/markets_tab.h"
#include "app/phone/more_tab.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/phone_input.h"
#include "app/phone/phone_shell.h"
#include "app/phone/phone_stand_ins.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/community_screens.h"
#include "app/screens/leaderboard/leaderboard_screen.h"
#include "app/screens/settings_screen.h"
#include "app/shell/ui/app_shell.h"
#include "app/shell/ui/floor_host_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/floor_market.h"
#include "language_tour.h"
#include "main_window_fixture.h"
#include "screen_tours.h"

namespace pm::app::shell {
namespace {

using i18n::AppLocale;
using test::drainEvents;
using test::Look;
using test::processEventsUntil;
using test::runTask;

class MainWindowTour : public MainWindowOnTheFloor {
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
        ASSERT_NO_FATAL_FAILURE(signInAsAnnie(size, [this] { settle(); }));
        ASSERT_NO_FATAL_FAILURE(placeTheTrades());
    }

    phone::PhoneShell* phone() const { return app_->shell()->phoneShell(); }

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

    // The lowest edge, in the phone shell, of what the shown page draws once each of its
    // scrolling areas is at its end: the leaf widgets in sight, and a list's last row (not its
    // padding). The Trade tab's empty strip under the chat and More's back-swipe edge draw
    // nothing.
    int contentBottom() {
        phone::PhoneTabPage* page = phone()->page(phone()->tab());
        for (auto* area : page->findChildren<QAbstractScrollArea*>()) {
            if (area->isVisible()) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            }
        }
        drainEvents();
        const QRect shown(QPoint(0, 0), phone()->size());
        int bottom = INT_MIN;
        const auto take = [&](const QRect& local, const QWidget* in) {
            const QRect at(in->mapTo(phone(), local.topLeft()), local.size());
            if (at.isValid() && at.intersects(shown) && at.bottom() > bottom) {
                bottom = at.bottom();
                lowest_ = in->objectName().isEmpty()
                              ? QString::fromLatin1(in->metaObject()->className())
                              : in->objectName();
            }
        };
        static const QStringList kDrawNothing{QStringLiteral("qt_scrollarea_viewport"),
                                              QStringLiteral("trade-chat-strip"),
                                              QStringLiteral("more-back-edge")};
        for (QWidget* each : page->findChildren<QWidget*>()) {
            if (!each->isVisible() || each->size().isEmpty() ||
                qobject_cast<QScrollBar*>(each) != nullptr ||
                kDrawNothing.contains(each->objectName())) {
                continue;
            }
            if (auto* list = qobject_cast<phone::MarketsList*>(each)) {
                const auto& entries = list->entries();
                for (auto row = static_cast<int>(entries.size()) - 1; row >= 0; --row) {
                    if (entries[static_cast<std::size_t>(row)].kind !=
                        phone::MarketsEntry::Kind::gap) {
                        take(list->entryRect(row), list->viewport());
                        break;
                    }
                }
                continue;
            }
            const bool leaf = std::none_of(
                each->children().begin(), each->children().end(), [](const QObject* child) {
                    const auto* widget = qobject_cast<const QWidget*>(child);
                    return widget != nullptr && widget->isVisible();
                });
            if (leaf && qobject_cast<QAbstractScrollArea*>(each) == nullptr) {
                take(each->rect(), each);
            }
        }
        return bottom;
    }

    void expectClear(const QString& where) {
        const int bottom = contentBottom();
        ASSERT_NE(bottom, INT_MIN) << where.toStdString() << ": the page shows something";
        const std::string what = where.toStdString() + ": " + lowest_.toStdString() + " ends at " +
                                 std::to_string(bottom);
        EXPECT_LT(bottom, phone()->bottomBar()->geometry().top()) << what << ", under the bar";
        if (phone()->searchButton()->isVisible()) {
            EXPECT_LT(bottom, phone()->searchButton()->geometry().top())
                << what << ", under the search button";
        }
    }
    QString lowest_;

    static constexpr QSize kWide{1440, 900};
    static constexpr QSize kNarrow{800, 1000};
    static constexpr QSize kPhone{420, 860};

    // The phone's bar lays its items out from the start edge of the window's direction, Home
    // first: at the right in Arabic.
    void expectTheBarFromTheStart(const char* where) const {
        const phone::PhoneBottomBar& bar = *phone()->bottomBar();
        const bool rtl = app_->layoutDirection() == Qt::RightToLeft;
        for (std::size_t i = 1; i < phone::kPhoneTabs.size(); ++i) {
            const QWidget& before = *bar.item(phone::kPhoneTabs[i - 1]);
            const QWidget& after = *bar.item(phone::kPhoneTabs[i]);
            EXPECT_TRUE(rtl ? after.x() < before.x() : after.x() > before.x())
                << where << ": the bar's " << before.objectName().toStdString() << " at "
                << before.x() << ", " << after.objectName().toStdString() << " at " << after.x();
        }
    }

    void desktopTour(const Look& look) {
        test::tourDesktop(
            *router_, [this] { settle(); }, look);
    }
    void phoneTour(const Look& look) {
        test::tourPhone(
            *phone(), [this] { settle(); }, look);
    }
};

TEST_F(MainWindowTour, EveryScreenOfBothLayoutsFollowsGermanAndArabic) {
    if (!claimProcessServices()) {
        GTEST_SKIP() << "another test of this process has opened the settings; run alone";
    }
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
    // The change of direction came with the window's size unchanged.
    expectTheBarFromTheStart("ar, the phone layout");
    app_->resize(kWide);
    expectNone("ar, the desktop hidden meanwhile", leftoversAlong(AppLocale::ar, desktop));

    // Back into German with the desktop shown.
    expectNone("de, the desktop shown", leftoversIn(AppLocale::de, desktop));
}

TEST_F(MainWindowTour, EveryPhonePageEndsAboveTheBarAndTheSearchButton) {
    if (!claimProcessServices()) {
        GTEST_SKIP() << "another test of this process has opened the settings; run alone";
    }
    // A phone's own size: the lists outgrow the screen.
    signInAndTrade(kPhone);
    app_->resize(kPhone);  // the wide layout held the window at its least width until now
    settle();
    ASSERT_EQ(app_->size(), kPhone);
    ASSERT_NE(phone(), nullptr);
    // More rows than one screen holds on the lists and cards.
    auto& exchange = auth::clientWiring().client().exchange;
    for (const char* symbol : {"GLD", "SLV", "NGS", "HTO", "CPR"}) {
        runTask(exchange.place(api::ExchangePlaceRequest{.symbol = QString::fromLatin1(symbol),
                                                         .side = QStringLiteral("buy"),
                                                         .kind = QStringLiteral("market"),
                                                         .qty = 1}));
    }
    ASSERT_TRUE(stepUntil([&] {
        const auto state = host().feed().account.value();
        return state && state->positions.size() >= 6;
    }));
    building([&] { phoneTour([this](const QString& where) { expectClear(where); }); });

    // The screens the phone borrows from the desktop end above their tab's floating controls,
    // whatever their length today (more rivalries, traders or trading days would reach there).
    const auto expectAboveTheControls = [this](const QWidget* screen, const char* what) {
        ASSERT_NE(screen, nullptr) << what;
        int top = phone()->bottomBar()->geometry().top();
        if (phone()->searchButton()->isVisible()) {
            top = std::min(top, phone()->searchButton()->geometry().top());
        }
        EXPECT_LE(screen->mapTo(phone(), QPoint(0, screen->height())).y(), top) << what;
    };
    phone()->showMarkets(phone::MarketsView::rivals);
    settle();
    expectAboveTheControls(phone()->findChild<screens::RivalsScreen*>(), "rivals");
    phone()->showPortfolio(phone::PortfolioView::journal);
    settle();
    expectAboveTheControls(
        phone()->page(phone::PhoneTab::portfolio)->findChild<screens::JournalScreen*>(), "journal");
    phone()->showMore(phone::MoreSection::ranks);
    settle();
    expectAboveTheControls(
        phone()->page(phone::PhoneTab::more)->findChild<screens::LeaderboardScreen*>(), "ranks");
    phone()->showMore(phone::MoreSection::settings);
    settle();
    expectAboveTheControls(
        phone()->page(phone::PhoneTab::more)->findChild<screens::SettingsScreen*>(), "settings");
}

}  // namespace
}  // namespace pm::app::shell
