#include "app/mac/status_bridge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/chat/chat_controller.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/mac/windows_host_fixture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::i18n::Fmt;
using app::mac::StatusBridge;
using app::mac::Throttle;
using app::terminal::WatchQuote;

// --- Throttle ---

TEST(ThrottleTest, TenCallsInAPeriodRunAtOnceAndOnceMoreAtItsEndWithTheNewestState) {
    core::FakeClock clock;
    int state = 0;
    std::vector<int> runs;
    Throttle throttle(
        1s, [&] { runs.push_back(state); }, clock);
    for (int i = 1; i <= 10; ++i) {
        state = i;
        throttle.call();
        clock.advance(30ms);
    }
    EXPECT_EQ(runs, std::vector<int>{1});
    clock.advance(699ms);
    EXPECT_EQ(runs, std::vector<int>{1});
    clock.advance(1ms);
    EXPECT_EQ(runs, (std::vector<int>{1, 10}));
    clock.advance(5s);
    EXPECT_EQ(runs, (std::vector<int>{1, 10})) << "nothing left to send";
}

TEST(ThrottleTest, ASingleCallRunsOnce) {
    core::FakeClock clock;
    int runs = 0;
    Throttle throttle(
        1s, [&] { ++runs; }, clock);
    throttle.call();
    EXPECT_EQ(runs, 1);
    clock.advance(3s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    throttle.call();
    EXPECT_EQ(runs, 2) << "a new period starts at once";
}

// --- The maps ---

const Fmt& en() {
    return Fmt::forLocale(app::i18n::AppLocale::en);
}

market::SymbolInfo contract(const char* symbol, int decimals) {
    market::SymbolInfo info;
    info.symbol = QString::fromLatin1(symbol);
    info.decimals = decimals;
    return info;
}

WatchQuote quote(const char* symbol, int decimals, double last, double dayOpen) {
    return {.info = contract(symbol, decimals), .last = last, .dayOpen = dayOpen};
}

QVariantMap row(const char* symbol, const QString& detail, const char* trend) {
    return {{"symbol", QString::fromLatin1(symbol)}, {"detail", detail}, {"trend", trend}};
}

const QVariantMap kLabels{{"open", "Open"}};

std::string json(const QVariant& value) {
    return platform::renderArguments(value).toStdString();
}

std::optional<double> ownPnl(const broker::Position& position) {
    return position.qty == 0 ? std::nullopt : std::optional(position.unrealizedPnl);
}

TEST(StatusUpdateTest, TheDaysResultGivesTitleAndTrend) {
    struct Case {
        double realized;
        double fees;
        QString title;
        const char* trend;
    };
    const std::vector<Case> cases = {
        {12.5, 2.5, en().zld(10, {.signed_ = true}), "up"},
        {0.004, 0, en().zld(0.004, {.signed_ = true}), "flat"},
        {-0.004, 0, en().zld(-0.004, {.signed_ = true}), "flat"},
        {-0.01, 0, en().zld(-0.01, {.signed_ = true}), "down"},
        {0, 0, en().zld(0, {.signed_ = true}), "flat"},
        {std::nan(""), 0, en().zld(std::nan(""), {.signed_ = true}), "flat"},
    };
    ASSERT_EQ(cases[0].title, QStringLiteral("+10.00 ZLD"));
    for (const Case& c : cases) {
        broker::AccountState account;
        account.dayRealized = c.realized;
        account.dayFees = c.fees;
        account.equity = 10'010;
        const QVariantMap update = app::mac::statusUpdate(&account, en(), kLabels, {}, ownPnl, {});
        EXPECT_EQ(update.value("title").toString(), c.title) << c.realized;
        EXPECT_EQ(update.value("trend").toString(), QString::fromLatin1(c.trend)) << c.realized;
        EXPECT_EQ(update.value("equity").toString(), en().zld(10'010));
    }
}

TEST(StatusUpdateTest, PositionRowsShowQuantityAverageAndResult) {
    broker::AccountState account;
    account.positions = {
        {.symbol = "CLD", .qty = -3, .avgPrice = 101.25, .unrealizedPnl = -7.5},
        {.symbol = "GLD", .qty = 0, .avgPrice = 5, .unrealizedPnl = 0},
        {.symbol = "SLV", .qty = 2, .avgPrice = 20.125, .unrealizedPnl = 0.001},
        {.symbol = "NGS", .qty = 1, .avgPrice = 3.5, .unrealizedPnl = 4},
    };
    const QHash<QString, WatchQuote> quotes{{"CLD", quote("CLD", 2, 100, 100)},
                                            {"NGS", quote("NGS", 3, 3, 3)}};
    const auto none = [](const broker::Position& p) {
        return p.symbol == "SLV" ? std::nullopt : ownPnl(p);
    };
    const QVariantMap update = app::mac::statusUpdate(&account, en(), kLabels, quotes, none, {});
    const QVariantList expected{
        row("CLD", "-3 @ 101.25  " + en().zld(-7.5, {.signed_ = true}), "down"),
        row("SLV", QStringLiteral("2 @ 20.13  \u2014"), "flat"),
        row("NGS", "1 @ 3.500  " + en().zld(4, {.signed_ = true}), "up"),
    };
    EXPECT_EQ(json(update.value("positions")), json(expected))
        << "flat positions left out; 2 decimals without a quote";
}

TEST(StatusUpdateTest, WatchRowsShowLastAndDayChange) {
    const QHash<QString, WatchQuote> quotes{{"CLD", quote("CLD", 2, 102.5, 100)},
                                            {"GLD", quote("GLD", 1, 50, 0)},
                                            {"SLV", quote("SLV", 3, 19.9999, 20)}};
    const std::vector<market::SymbolInfo> watched{contract("CLD", 2), contract("GLD", 1),
                                                  contract("SLV", 3), contract("XYZ", 2)};
    const QVariantMap update =
        app::mac::statusUpdate(nullptr, en(), kLabels, quotes, ownPnl, watched);
    const QVariantList expected{
        row("CLD", "102.50  " + en().percent(2.5, {.signed_ = true}), "up"),
        row("GLD", "50.0  " + en().percent(0, {.signed_ = true}), "flat"),
        row("SLV", "20.000  " + en().percent((19.9999 - 20.0) / 20.0 * 100, {.signed_ = true}),
            "flat"),
        row("XYZ", QStringLiteral("\u2014"), "flat"),
    };
    EXPECT_EQ(json(update.value("watchlist")), json(expected));
    EXPECT_EQ(en().percent(2.5, {.signed_ = true}), QStringLiteral("+2.50%"));
}

TEST(StatusUpdateTest, WithoutAnAccountTheTextsAreDashesAndTheWatchlistStays) {
    const QVariantMap update =
        app::mac::statusUpdate(nullptr, en(), kLabels, {}, ownPnl, {contract("CLD", 2)});
    EXPECT_EQ(update, (QVariantMap{
                          {"signedIn", true},
                          {"title", QStringLiteral("\u2014")},
                          {"trend", "flat"},
                          {"equity", QStringLiteral("\u2014")},
                          {"positions", QVariantList()},
                          {"watchlist", QVariantList{row("CLD", QStringLiteral("\u2014"), "flat")}},
                          {"labels", kLabels}}));
    EXPECT_EQ(app::mac::signedOutStatus(kLabels),
              (QVariantMap{{"signedIn", false}, {"labels", kLabels}}));
}

TEST(StatusUpdateTest, TheLabelsAreTheStatusTexts) {
    const auto& t = app::i18n::LocaleSettings::instance().translations();
    EXPECT_EQ(app::mac::statusLabels(t), (QVariantMap{{"open", "Open PloverMint"},
                                                      {"newWindow", "New Symbol Window"},
                                                      {"quit", "Quit PloverMint"},
                                                      {"equity", "Equity"},
                                                      {"positions", "Positions"},
                                                      {"watchlist", "Watchlist"}}));
}

// --- The bridge over a recording host ---

class StatusHost {
  public:
    explicit StatusHost(platform::Messenger& messenger) : messenger_(messenger) {
        messenger_.setHandler(platform::Messenger::Side::Host, StatusBridge::kChannel, &owner_,
                              [this](const platform::MethodCall& call) {
                                  calls.push_back(call);
                                  return platform::MethodReply::success();
                              });
    }
    ~StatusHost() {
        messenger_.setHandler(platform::Messenger::Side::Host, StatusBridge::kChannel, nullptr, {});
    }
    platform::MethodReply send(const QString& method, const QVariant& arguments) {
        const platform::MethodChannel channel(messenger_, StatusBridge::kChannel,
                                              platform::Messenger::Side::Host);
        return runTask(channel.invoke(method, arguments));
    }
    std::vector<QVariantMap> argumentsOf(const QString& method) const {
        std::vector<QVariantMap> list;
        for (const platform::MethodCall& call : calls) {
            if (call.method == method) {
                list.push_back(call.argumentMap());
            }
        }
        return list;
    }
    std::vector<platform::MethodCall> calls;

  private:
    platform::Messenger& messenger_;
    QObject owner_;
};

class StatusBridgeTest : public ::testing::Test {
  protected:
    StatusBridge& start() {
        bridge = std::make_unique<StatusBridge>(StatusBridge::Options{.messenger = world.messenger,
                                                                      .floor = floor,
                                                                      .locales = &locales,
                                                                      .windows = &world.windows,
                                                                      .timers = &clock});
        drainEvents();
        return *bridge;
    }
    void publish(app::terminal::FloorServices services) {
        floor.set(std::make_shared<const app::terminal::FloorServices>(services));
        drainEvents();
    }

    WindowsWorld world;
    StatusHost host{world.messenger};
    core::Observable<app::terminal::FloorServices::Handle> floor;
    app::i18n::LocaleSettings locales;
    core::FakeClock clock;
    std::unique_ptr<StatusBridge> bridge;
};

TEST_F(StatusBridgeTest, NothingGoesOutBeforeTheFloorAndALanguageChangeSendsTheSignedOutMap) {
    start();
    EXPECT_TRUE(host.calls.empty());
    runTask(locales.setLocale(app::i18n::AppLocale::de));
    drainEvents();
    const auto updates = host.argumentsOf("update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0],
              app::mac::signedOutStatus(app::mac::statusLabels(locales.translations())));
    EXPECT_NE(updates[0].value("labels").toMap().value("open"), QStringLiteral("Open PloverMint"));
    EXPECT_TRUE(host.argumentsOf("badge").empty());
}

TEST_F(StatusBridgeTest, TheBadgeFollowsTheUnreadMentionsAtOnceAndIsZeroWhenTheFloorGoes) {
    start();
    app::chat::ChatController chat;
    chat.unread.set(2);
    publish({.feed = nullptr, .chat = &chat, .window = nullptr});
    chat.unread.set(3);
    chat.unread.set(4);
    drainEvents();
    std::vector<qint64> counts;
    for (const QVariantMap& badge : host.argumentsOf("badge")) {
        counts.push_back(badge.value("count").toLongLong());
    }
    EXPECT_EQ(counts, (std::vector<qint64>{2, 3, 4}));
    EXPECT_EQ(host.argumentsOf("update").size(), 1u) << "the same services object sends once";
    floor.set(floor.value());
    drainEvents();
    EXPECT_EQ(host.argumentsOf("update").size(), 1u);

    floor.set(nullptr);
    drainEvents();
    EXPECT_EQ(host.argumentsOf("badge").back().value("count").toLongLong(), 0);
    clock.advance(1s);
    drainEvents();
    EXPECT_EQ(host.argumentsOf("update").back().value("signedIn"), false);
}

TEST_F(StatusBridgeTest, HostCommandsOpenWindowsAndOthersAreNotImplemented) {
    start();
    world.floor.set(true, nullptr);
    drainEvents();
    world.host.calls.clear();

    EXPECT_EQ(host.send("openSymbol", QVariantMap{{"symbol", 5}}).kind,
              platform::MethodReply::Kind::Value);
    EXPECT_EQ(host.send("openSymbol", QVariant()).kind, platform::MethodReply::Kind::Value);
    drainEvents();
    EXPECT_TRUE(world.host.calls.empty()) << "no text symbol: nothing";

    const platform::MethodReply refused = host.send("openSymbol", QVariantList{1});
    EXPECT_EQ(refused.kind, platform::MethodReply::Kind::Error);
    EXPECT_EQ(refused.code, QStringLiteral("bad_arguments"));
    EXPECT_EQ(refused.message, QStringLiteral("openSymbol got [1]."));

    EXPECT_EQ(host.send("frobnicate", QVariantMap()).kind,
              platform::MethodReply::Kind::NotImplemented);

    host.send("openSymbol", QVariantMap{{"symbol", "GLD"}});
    host.send("newSymbolWindow", QVariantMap());
    host.send("openMain", QVariantMap());
    drainEvents();
    ASSERT_EQ(world.host.methods(), (QStringList{"open", "open", "showMain"}));
    EXPECT_EQ(world.host.calls[0].argumentMap().value("symbol"), QStringLiteral("GLD"));
    EXPECT_EQ(world.host.calls[1].argumentMap().value("symbol"),
              app::mac::MacWindows::kDefaultSymbol)
        << "the main desk's symbol, else the default";
}

}  // namespace
}  // namespace pm::test
