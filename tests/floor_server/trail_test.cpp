// Trailing stops the floor runs: an ATR plan measures with the ATR of the plan's bars and moves
// the stop exactly as the project's trail rules say; a move the floor refuses pauses the trail,
// which then stands still until the plan is set again.
#include "api/client_exceptions.h"
#include "broker/trail_plan.h"
#include "floor_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

constexpr double kTick = 0.01;  // CLD
constexpr std::int64_t kMinuteMs = 60'000;

class FloorTrail : public test::FloorTest {
  protected:
    void SetUp() override {
        me = signIn().authUserId;
        feed = client.exchange.account().listen([this](const AccountFrameWire& frame) {
            if (frame.account) {
                framed = *frame.account;
                ++frames;
            }
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return frames > 0; }));
    }

    // After a market step the first frame can still be an earlier step's on a busy machine.
    AccountStateWire accountAfterStep() {
        step(1);
        return frameOfNow();
    }

    // The account as the frames carry it once they caught up with the floor: frames queued
    // during a quick run arrive first.
    AccountStateWire frameOfNow() {
        const std::string now = server.state().accounts.state(me).toString().toStdString();
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return frames > 0 && framed.toString().toStdString() == now; }));
        latest = framed;
        return latest;
    }

    // One market step, read from the floor's own books: long runs need not wait for frames.
    void quickStep() {
        server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
        latest = server.state().accounts.state(me);
    }

    std::optional<PositionWire> position() const {
        for (const PositionWire& p : latest.positions) {
            if (p.symbol == u"CLD" && p.netQty != 0) {
                return p;
            }
        }
        return std::nullopt;
    }

    void openLong() {
        runTask(client.exchange.place(
            ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}));
    }

    void setTrail(const QString& plan) {
        runTask(client.exchange.setTrail(ExchangeSetTrailRequest{.symbol = "CLD", .plan = plan}));
    }

    std::int64_t now() const { return server.clock().nowMilliseconds(); }

    QUuid me;
    core::StreamSubscription feed;
    AccountStateWire framed;  // the newest frame's
    AccountStateWire latest;  // what the test looks at
    int frames = 0;
};

TEST_F(FloorTrail, AnAtrPlanMovesTheStopAsTheTrailRulesSay) {
    openLong();
    const QString text = QStringLiteral(
        R"({"distance":"atr","atrMultiple":1.0,"atrLength":14,"startAfterAtr":0.05,"stepTicks":1,"update":"tick","interval":"1"})");
    const broker::TrailPlan plan =
        broker::TrailPlan::fromJson(core::Json::parse(text.toStdString()));
    ASSERT_TRUE(plan.isValid());
    setTrail(text);
    accountAfterStep();
    ASSERT_TRUE(position() && position()->trail);
    const double entry = position()->avgPrice;

    // The ATR is Wilder's of the completed one-minute bars, as the history endpoint gives them.
    const std::int64_t minute = now() - now() % kMinuteMs;
    const std::vector<MinuteBarWire> history =
        runTask(client.exchange.history(ExchangeHistoryRequest{
            .symbol = "CLD", .intervalMinutes = 1, .beforeMs = minute, .limit = 43}));
    std::vector<market::Bar> bars;
    for (const MinuteBarWire& bar : history) {
        bars.push_back(market::Bar{bar.timeMs, bar.open, bar.high, bar.low, bar.close,
                                   static_cast<double>(bar.volume)});
    }
    const std::optional<double> atr = broker::wilderAtr(bars, 14);
    ASSERT_TRUE(atr.has_value());
    ASSERT_TRUE(position()->trail->atr.has_value());
    EXPECT_NEAR(*position()->trail->atr, *atr, 1e-6);

    // Step by step, every stop the floor sets is the one the rules ask for at that step.
    std::optional<double> stop = position()->stopLoss;
    int moves = 0;
    for (int i = 0; i < 2400 && position() && moves < 3; ++i) {
        quickStep();
        const std::optional<PositionWire> now = position();
        if (!now || !now->trail || now->trail->phase == u"paused") {
            break;
        }
        ASSERT_TRUE(now->trail->best && now->trail->atr);
        const double last = static_cast<double>(server.state().market.lastTicks("CLD")) * kTick;
        const std::optional<double> expected = broker::trailStop(
            now->trail->atr, true, plan, *now->trail->best, entry, last, stop.value_or(0.0), kTick);
        if (expected) {
            ASSERT_TRUE(now->stopLoss.has_value());
            EXPECT_NEAR(*now->stopLoss, *expected, 1e-9) << "step " << i;
            EXPECT_EQ(now->trail->phase, QStringLiteral("trailing"));
            ++moves;
        } else {
            EXPECT_EQ(now->stopLoss, stop) << "step " << i;
        }
        stop = now->stopLoss;
    }
    EXPECT_GT(moves, 0) << "the trail moved the stop";
    // The account frames carry the same status.
    if (position()) {
        const std::optional<TrailStatusWire> status = position()->trail;
        frameOfNow();
        ASSERT_TRUE(position() && position()->trail && status);
        EXPECT_EQ(position()->trail->atr, status->atr);
    }
}

TEST_F(FloorTrail, APlanTheFloorCannotRunIsRefusedWithItsProblem) {
    openLong();
    struct Case {
        const char* name;
        QString plan;
        std::optional<TrailProblemWire> problem;
    };
    const std::vector<Case> cases = {
        {"not a plan", "[1]", std::nullopt},
        {"no interval", R"({"distance":"atr"})", std::nullopt},
        {"bars of seconds", R"({"distance":"atr","interval":"30S"})",
         TrailProblemWire::needsTimeInterval},
        {"more days than the floor keeps", R"({"distance":"atr","atrLength":5,"interval":"1D"})",
         TrailProblemWire::barsPastKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            setTrail(c.plan);
            ADD_FAILURE() << "armed";
        } catch (const OrderRejectedException& e) {
            EXPECT_EQ(e.code, OrderRejection::invalidTrail);
            EXPECT_EQ(e.trail, c.problem);
        }
    }
    EXPECT_FALSE(accountAfterStep().positions.front().trail.has_value());
}

TEST_F(FloorTrail, ARefusedMovePausesTheTrailUntilThePlanIsSetAgain) {
    // A bar-close trail two ticks behind: at a bar's close the best price may lie far enough
    // above the bid that the stop it asks for would fill at once, which the floor refuses.
    const QString plan = QStringLiteral(
        R"({"startAfterTicks":1,"trailByTicks":2,"stepTicks":1,"distance":"ticks","update":"barClose","interval":"1"})");
    bool paused = false;
    for (int attempt = 0; attempt < 40 && !paused; ++attempt) {
        if (!position()) {
            openLong();
            setTrail(plan);
            quickStep();
        }
        for (int i = 0; i < 240 && position() && !paused; ++i) {
            quickStep();
            paused = position() && position()->trail && position()->trail->phase == u"paused";
        }
    }
    ASSERT_TRUE(paused) << "no refused move in forty minutes";
    const PositionWire held = *position();
    EXPECT_EQ(held.trail->refusal, OrderRejection::stopCrossed);
    EXPECT_EQ(held.trail->long_, true);

    // Paused, it moves nothing at the next bar closes, wherever the price goes.
    for (int i = 0; i < 480 && position(); ++i) {
        quickStep();
        ASSERT_TRUE(position()->trail.has_value());
        EXPECT_EQ(position()->trail->phase, QStringLiteral("paused"));
        EXPECT_EQ(position()->stopLoss, held.stopLoss);
        EXPECT_EQ(position()->trail->best, held.trail->best);
    }
    if (!position()) {
        GTEST_SKIP() << "the standing stop closed the position while paused";
    }
    // The frame says so too; setting the plan again re-arms it.
    frameOfNow();
    ASSERT_TRUE(position() && position()->trail);
    EXPECT_EQ(position()->trail->phase, QStringLiteral("paused"));
    EXPECT_EQ(position()->trail->refusal, OrderRejection::stopCrossed);
    setTrail(plan);
    quickStep();
    frameOfNow();
    ASSERT_TRUE(position() && position()->trail);
    EXPECT_NE(position()->trail->phase, QStringLiteral("paused"));
    EXPECT_FALSE(position()->trail->refusal.has_value());
}

}  // namespace
