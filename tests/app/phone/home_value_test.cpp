// The Home tab's value block, rolling figure and list rules: tables for the pure parts, the real
// floor for the curve, the rank and the rows.
#include "app/phone/home_value.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>

#include "api/client.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/home_tab.h"
#include "app/phone/rolling_number.h"
#include "app/terminal/symbol_desk.h"
#include "core/clock.h"
#include "phone_fixture.h"
#include "support/run_task.h"

namespace home_value_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;
using namespace std::chrono_literals;

// --- pure parts ---

TEST(HomeChangeLine, FollowsTheCurvesFirstPointAndItsAge) {
    const app::i18n::Translations en;
    const app::i18n::Fmt& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::en);
    const std::int64_t now = 1'700'000'000'000;
    const std::int64_t h23 = now - 23 * 3'600'000LL;
    const std::int64_t h25 = now - 25 * 3'600'000LL;
    const QString at23 = fmt.time(QDateTime::fromMSecsSinceEpoch(h23));
    struct Case {
        double first;
        std::int64_t time;
        double equity;
        QString text;
    } cases[] = {
        {0.0, h23, 50.0, QStringLiteral("+50.00 since ") + at23},
        {1000.0, h23, 1010.0, QStringLiteral("+10.00 (+1.00%) since ") + at23},
        {1000.0, h25, 990.0, QStringLiteral("-10.00 (-1.00%) last 24h")},
    };
    for (const Case& c : cases) {
        const auto line =
            homeChangeLine({{c.first, c.time}, {c.first + 1, now}}, c.equity, now, en, fmt);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text, c.text);
        EXPECT_DOUBLE_EQ(line->change, c.equity - c.first);
    }
    EXPECT_FALSE(homeChangeLine({}, 10.0, now, en, fmt)) << "no curve, no line";
}

TEST(HomeChangeLine, KeepsTheChangeLeftToRightInHebrew) {
    const app::i18n::Translations he(app::i18n::AppLocale::he,
                                     app::i18n::builtInTable(app::i18n::AppLocale::he));
    const app::i18n::Fmt& fmt = app::i18n::Fmt::forLocale(app::i18n::AppLocale::he);
    const std::int64_t now = 1'700'000'000'000;
    const auto line = homeChangeLine({{100.0, now - 25 * 3'600'000LL}}, 110.0, now, he, fmt);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text.contains(QChar(0x2066) + fmt.signed_(10.0, 2)))
        << line->text.toStdString();
    EXPECT_TRUE(line->text.contains(QChar(0x2069)));
}

TEST(RollingPace, ShowsTheFirstAtOnceAndTheNewestAfterTheHold) {
    core::FakeClock clock;
    std::vector<double> shown;
    RollingPace pace(clock, [&](double value) { shown.push_back(value); });
    pace.set(1.0);
    clock.advance(2s);
    pace.set(2.0);
    EXPECT_EQ(shown, (std::vector<double>{1.0, 2.0})) << "after a quiet second at once";
    clock.advance(200ms);
    pace.set(3.0);
    clock.advance(200ms);
    pace.set(4.0);
    EXPECT_EQ(shown.size(), 2u) << "the hold keeps the figure still";
    clock.advance(600ms);
    EXPECT_EQ(shown, (std::vector<double>{1.0, 2.0, 4.0})) << "the newest, never the one between";
    clock.advance(5s);
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_FALSE(pace.holding()) << "idle once the value stays";
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(RollingNumberText, WritesTheLocalesPatternAndArabicAsEnglish) {
    using app::i18n::AppLocale;
    using app::i18n::Fmt;
    struct Case {
        AppLocale locale;
        double value;
        QString text;
    } cases[] = {
        {AppLocale::en, 1234567.5, QStringLiteral("1,234,567.50 ZLD")},
        {AppLocale::en, -42.0, QStringLiteral("-42.00 ZLD")},
        {AppLocale::ar, 1234.5, QStringLiteral("1,234.50 ZLD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rollingNumberText(c.value, Fmt::forLocale(c.locale)), c.text);
    }
    EXPECT_EQ(rollingNumberText(1234.5, Fmt::forLocale(AppLocale::de)),
              Fmt::forLocale(AppLocale::de).number(1234.5, 2) + QStringLiteral(" ZLD"));
}

TEST(RollingNumberView, NamesTheMoneyAndJumpsWithoutAnimation) {
    RollingNumber figure;
    figure.setAnimated(false);
    figure.setValue(1500.25);
    EXPECT_EQ(figure.accessibleName(), app::i18n::Fmt::current().zld(1500.25));
    EXPECT_EQ(figure.text(), QStringLiteral("1,500.25 ZLD"));
    figure.setValue(1600.0);
    EXPECT_FALSE(figure.rolling());
    EXPECT_EQ(figure.layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(figure.children().size() <= 1) << "no child labels for assistive tools to read";
}

TEST(QuickActionFontSize, ShrinksAllFourTogetherOnlyWhenTheWidestDoesNotFit) {
    struct Case {
        std::array<double, 4> widths;
        double row;
        double size;
    } cases[] = {
        {{40, 50, 45, 30}, 400, 12},  // room 96
        {{40, 96, 45, 30}, 400, 12},  // exactly fits
        {{40, 192, 45, 30}, 400, 6},  // twice the room
        {{80, 90, 120, 60}, 320, 12 * 76.0 / 120},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(quickActionFontSize(c.widths, c.row), c.size);
    }
}

TEST(HomeListCounts, CountOpenPositionsAndEveryWorkingOrder) {
    EXPECT_FALSE(homeListCounts(nullptr)) << "no account state, no counts";
    broker::AccountState state;
    state.positions = {
        {.symbol = "CLD", .qty = 2}, {.symbol = "GLD", .qty = 0}, {.symbol = "ZRX", .qty = -1}};
    state.orders = {{.id = "1", .symbol = "CLD"}, {.id = "2", .symbol = "CLD", .bracket = true}};
    const auto counts = homeListCounts(&state);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->positions, 2);
    EXPECT_EQ(counts->orders, 2);
    const auto open = homePositions(state);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[1].symbol, QStringLiteral("ZRX"));
}

// --- on the floor ---

// Counts the real calls and how many ran at once; can be made to fail.
class CountingRank : public RankSource {
  public:
    using RankSource::RankSource;
    int calls = 0;
    int running = 0;
    int most = 0;
    bool fail = false;

    QCoro::Task<std::optional<int>> today() override {
        ++calls;
        ++running;
        most = std::max(most, running);
        std::optional<int> rank;
        std::exception_ptr failure;
        try {
            if (fail) {
                throw std::runtime_error("the board is down");
            }
            QCoro::Task<std::optional<int>> asked = RankSource::today();
            rank = co_await std::move(asked);
        } catch (...) {
            failure = std::current_exception();
        }
        --running;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return rank;
    }
};

class ShownPage : public PhoneTabPage {
  public:
    using PhoneTabPage::PhoneTabPage;
    void refresh(const PhoneFloor&, const PhoneRequests&) override {}
};

class HomeValueFloorTest : public test::PhoneOnTheFloor {
  protected:
    std::optional<int> floorRank() {
        const auto rows = runTask(client.exchange.leaderboard(api::LeaderPeriod::day, 25));
        return rankOfYou(rows);
    }
    bool idle(const HomeValue& value) {
        return !value.refresher().loading() && !value.rankPill()->refresher().loading();
    }
    void trade(const QString& symbol) {
        const std::int64_t before = host().feed().tradesVersion.value();
        runTask(client.exchange.place(api::ExchangePlaceRequest{.symbol = symbol,
                                                                .side = QStringLiteral("buy"),
                                                                .kind = QStringLiteral("market"),
                                                                .qty = 1}));
        ASSERT_TRUE(stepUntil([&] { return host().feed().positionFor(symbol).has_value(); }));
        runTask(client.exchange.flatten(symbol));
        ASSERT_TRUE(stepUntil([&] { return host().feed().tradesVersion.value() > before; }));
    }
    core::FakeClock clock;
    CountingRank rank{&client.exchange};
};

TEST_F(HomeValueFloorTest, LoadsOnlyWhileShownAndKeepsTheLastRank) {
    makeShell(800);
    // The first trades count comes with the account: a notification of its own.
    ASSERT_TRUE(processEventsUntil([this] {
        return host().feed().account.value() != nullptr && host().feed().tradesVersion.value() >= 0;
    }));
    auto* page = new ShownPage(&window);
    auto* value =
        new HomeValue(host().desk(), host().feed(), {.rank = &rank, .clock = &clock}, page);
    page->resize(390, 400);
    value->resize(390, 300);
    page->show();
    value->follow(*page);
    EXPECT_EQ(rank.calls, 0) << "hidden: nothing asked";
    EXPECT_FALSE(value->rankPill()->isVisibleTo(value)) << "no pill before the first load";

    page->setTickersEnabled(true);
    EXPECT_EQ(rank.calls, 1) << "shown: at once";
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));
    ASSERT_TRUE(value->rankPill()->rank());
    EXPECT_EQ(value->rankPill()->label(), QStringLiteral("Unranked today")) << "before any trade";
    drainEvents();
    EXPECT_GE(value->rankPill()->height(), 44);

    clock.advance(60s);
    EXPECT_EQ(rank.calls, 2) << "every 60 s while shown";
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));

    page->setTickersEnabled(false);
    EXPECT_FALSE(value->refresher().timerRunning());
    trade(QStringLiteral("CLD"));
    clock.advance(180s);
    drainEvents();
    EXPECT_EQ(rank.calls, 2) << "hidden: no timer and no trades reload";

    clock.advance(20s);
    page->setTickersEnabled(true);
    EXPECT_EQ(rank.calls, 3) << "back within 60 s: at once";
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));
    const std::optional<int> mine = floorRank();
    ASSERT_TRUE(mine);
    EXPECT_EQ(value->rankPill()->label(), QStringLiteral("Rank #%1 today").arg(*mine));

    rank.fail = true;
    clock.advance(60s);
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));
    EXPECT_EQ(rank.calls, 4);
    EXPECT_EQ(value->rankPill()->label(), QStringLiteral("Rank #%1 today").arg(*mine))
        << "a failure keeps the last rank";
    EXPECT_EQ(rank.most, 1) << "never two loads at a time";

    // The account and the curve: the figure and the change line.
    ASSERT_TRUE(processEventsUntil([&] { return host().feed().account.value() != nullptr; }));
    EXPECT_TRUE(value->figure()->isVisibleTo(value));
    EXPECT_FALSE(value->dash()->isVisibleTo(value));
    EXPECT_EQ(value->figure()->objectName(), QStringLiteral("home-equity"));
    EXPECT_EQ(value->changeLabel()->isVisibleTo(value), !value->curve().empty());

    delete page;
    clock.advance(120s);
    EXPECT_EQ(rank.calls, 4) << "gone with its tab";
}

TEST_F(HomeValueFloorTest, AHiddenHomeAsksNothingWhenTradesClose) {
    makeShell(800);
    auto* page = new ShownPage(&window);
    auto* value =
        new HomeValue(host().desk(), host().feed(), {.rank = &rank, .clock = &clock}, page);
    value->follow(*page);
    trade(QStringLiteral("GLD"));
    EXPECT_EQ(rank.calls, 0);
    page->setTickersEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));
    const int shownCalls = rank.calls;
    trade(QStringLiteral("GLD"));
    ASSERT_TRUE(processEventsUntil([&] { return rank.calls > shownCalls; }))
        << "a closed trade reloads the shown rank";
    ASSERT_TRUE(processEventsUntil([&] { return idle(*value); }));
    delete page;
}

TEST_F(HomeValueFloorTest, ThePillOpensMoreOnTheRanks) {
    makeShell(800);
    QWidget* home = phone()->page(PhoneTab::home);
    ASSERT_NE(home, nullptr);
    auto* pill = new HomeRank(host().desk(), {.rank = &rank, .clock = &clock}, home);
    pill->setTicking(true);
    ASSERT_TRUE(processEventsUntil([&] { return pill->rank().has_value(); }));
    pill->show();
    pill->resize(pill->sizeHint());
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(phone()->tab(), PhoneTab::more);
    ASSERT_NE(moreTab(), nullptr);
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks);
}

TEST_F(HomeValueFloorTest, ThePillTakesTheWidthOfItsTextInTheLanguageShown) {
    makeShell(800);
    ASSERT_TRUE(processEventsUntil([this] { return host().feed().account.value() != nullptr; }));
    auto* page = new ShownPage(&window);
    auto* value =
        new HomeValue(host().desk(), host().feed(), {.rank = &rank, .clock = &clock}, page);
    page->resize(390, 400);
    value->resize(390, 300);
    page->show();
    value->follow(*page);
    page->setTickersEnabled(true);
    HomeRank* pill = value->rankPill();
    ASSERT_TRUE(processEventsUntil([&] { return pill->rank().has_value() && pill->isVisible(); }));
    drainEvents();
    EXPECT_GE(pill->width(), pill->sizeHint().width());
    // Finnish says it at more length: the row makes room for it.
    runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::fi));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);
    drainEvents();
    EXPECT_NE(pill->label().left(4), QStringLiteral("Rank"));
    EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->label().toStdString() << " is cut";
    runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::en));
    QCoreApplication::sendEvent(&window, &change);
}

}  // namespace home_value_test
