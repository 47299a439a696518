// The desk's chart link over the feed's fake exchange: chart objects in step with the account,
// the legend, the stored chart settings and the chart's intents as desk actions.

#include <gtest/gtest.h>

#include <QTextLayout>

#include <algorithm>

#include "../account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/symbol_desk/desk_chart_link.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "support/log_capture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::DeskChartLink;
using app::terminal::SymbolDesk;
using chart::LegendTradeChips;
using chart::OrderLineObject;
using chart::PositionObject;
using chart::TradeMarkerObject;

// Keeps the chart settings in plain members, so a test can seed them before the desk opens and
// then count what the desk writes. The counters tell a value that was saved again from one that
// was only read.
class MemoryChartStore final : public app::terminal::DeskChartStore {
  public:
    std::optional<market::Timeframe> interval() const override { return storedInterval; }
    std::optional<core::Json> style() const override { return storedStyle; }
    // The two settings are saved independently: an absent argument leaves the stored value and its
    // counter as they were.
    void save(std::optional<market::Timeframe> interval, std::optional<core::Json> style) override {
        if (interval) {
            storedInterval = interval;
            ++intervalSaves;
        }
        if (style) {
            storedStyle = style;
            ++styleSaves;
        }
    }
    std::optional<market::Timeframe> storedInterval;
    std::optional<core::Json> storedStyle;
    int intervalSaves = 0;
    int styleSaves = 0;
};

// Opens a desk on the fake exchange and looks at the result through the chart's objects. Account
// frames go in through the base class, and the tests read back lines, markers and the position by
// their ids.
class DeskChartLinkTest : public AccountFeedTest {
  protected:
    // The desk goes first, while the feed, session and clock it refers to still exist; settling
    // then lets work it left behind finish before the base class is taken down.
    ~DeskChartLinkTest() override {
        desk.reset();
        clock.settle();
    }

    // Starts the feed only when the test has not done so, which lets a test start it and load
    // preferences before any desk exists. Without a store the chart settings go through the
    // preferences; with one they go to the store instead. Opening again replaces the earlier desk.
    SymbolDesk& open(QString symbol = QStringLiteral("CLD"),
                     app::terminal::DeskChartStore* store = nullptr) {
        if (!feed) {
            start();
        }
        desk = std::make_unique<SymbolDesk>(
            SymbolDesk::Services{
                .feed = *feed,
                .floorStream =
                    [this](const QString&) {
                        // Each call gets its own controller, owned here through a pointer, so a
                        // growing vector does not move the one whose stream the desk is listening
                        // to.
                        floors.push_back(
                            std::make_unique<core::StreamController<api::MarketFrameWire>>());
                        return floors.back()->stream();
                    },
                .signIn = {.signingOut = &signingOut, .session = &session},
                .clock = clock,
                .random = *random,
                .chartStore = store,
            },
            std::move(symbol));
        clock.settle();
        return *desk;
    }
    chart::ChartController& chart() { return desk->chart(); }
    // Null means either that no object has this id or that it is of another type, so a null result
    // alone does not prove the id is absent; the tests that need that ask the chart directly.
    template <class T>
    std::shared_ptr<T> object(const QString& id) {
        return std::dynamic_pointer_cast<T>(chart().objectById(id));
    }
    // Keeps the chart's own order, so comparing the whole list checks the sequence as well as that
    // nothing extra is left over.
    std::vector<QString> ids() {
        std::vector<QString> out;
        for (const auto& o : chart().objects()) {
            out.push_back(o->id());
        }
        return out;
    }
    // Starts from the common order wire and overwrites its side and quantity, the two fields that
    // decide whether an order can act as an exit of a long.
    static api::WorkingOrderWire sellOrder(QString id, QString kind, double price, double qty) {
        api::WorkingOrderWire wire =
            orderWire(std::move(id), QStringLiteral("CLD"), std::move(kind), price);
        wire.side = QStringLiteral("sell");
        wire.qty = qty;
        return wire;
    }
    // A long of 2 at 70 with its stop leg at 65, an extra stop at 60, a working buy limit and an
    // order of another symbol.
    api::AccountStateWire bracketedLong() {
        // The position's stop loss of 65 equals the price of s1, which also covers the full 2
        // held, so s1 is the leg; s2 at 60 is left over as the extra exit.
        api::PositionWire position = positionWire(QStringLiteral("CLD"), 2, 70);
        position.stopLoss = 65;
        return accountWire(
            {position},
            {sellOrder("s1", "stop", 65, 2), sellOrder("s2", "stop", 60, 1),
             orderWire("b1", "CLD", "limit", 68), orderWire("g1", "GLD", "limit", 1900)});
    }
    std::vector<std::unique_ptr<core::StreamController<api::MarketFrameWire>>> floors;
    std::unique_ptr<SymbolDesk> desk;
};

// Intents reach the link through the controller's own operations: a drag, a tap, a ghost.
void dragLine(chart::ChartController& c, const QString& id, int part, double price) {
    // Being an assertion inside a helper, a failure here leaves only the helper; the calling test
    // goes on and fails at its own checks. The drag ends at the price it was given, and the part
    // chooses what moves, such as an order's line or a position's stop.
    ASSERT_TRUE(c.beginObjectDrag({.id = id, .isHandle = true, .part = part}, price));
    c.updateObjectDrag(price);
    c.endObjectDrag();
}

// --- Legend title -----------------------------------------------------------------------------

TEST(DeskChartLinkTitle, NameIntervalAndCurrency) {
    market::SymbolInfo info{.symbol = QStringLiteral("CLD"), .name = QStringLiteral("Crude Oil")};
    market::SymbolInfo blank{.symbol = QStringLiteral("GLD"), .name = QStringLiteral("  ")};
    market::SymbolInfo padded{.symbol = QStringLiteral("SLV"), .name = QStringLiteral(" Silver ")};
    using market::IntervalUnit;
    struct Case {
        const market::SymbolInfo& info;
        market::Timeframe timeframe;
        const char* title;
    };
    // Minutes below an hour are shown as a bare number, whole hours as hours (240 minutes is 4h),
    // one day as D and more days with their count. A name of spaces only gives way to the symbol,
    // while a name with letters keeps its spaces untrimmed.
    for (const Case& k : {
             Case{info, {IntervalUnit::minute, 1}, "Crude Oil · 1 · ZLD"},
             Case{info, {IntervalUnit::minute, 15}, "Crude Oil · 15 · ZLD"},
             Case{info, {IntervalUnit::minute, 60}, "Crude Oil · 1h · ZLD"},
             Case{info, {IntervalUnit::minute, 240}, "Crude Oil · 4h · ZLD"},
             Case{info, {IntervalUnit::day, 1}, "Crude Oil · D · ZLD"},
             Case{info, {IntervalUnit::day, 2}, "Crude Oil · 2D · ZLD"},
             Case{blank, {IntervalUnit::minute, 5}, "GLD · 5 · ZLD"},
             Case{padded, {IntervalUnit::minute, 5}, " Silver  · 5 · ZLD"},
         }) {
        EXPECT_EQ(DeskChartLink::legendTitle(k.info, k.timeframe), QString::fromUtf8(k.title));
    }
    // A name in a right-to-left script stands as one run before the interval.
    market::SymbolInfo arabic{.symbol = QStringLiteral("GLD"),
                              .name = QString::fromUtf8("\u0627\u0644\u0630\u0647\u0628")};
    // The marks U+2067 and U+2069 isolate the name from the text after it. Without them the digit
    // following Arabic letters would be ordered as part of the right-to-left run and drawn on the
    // wrong side of the name.
    EXPECT_EQ(DeskChartLink::legendTitle(arabic, {IntervalUnit::minute, 1}),
              QChar(0x2067) + arabic.name + QChar(0x2069) + QString::fromUtf8(" · 1 · ZLD"));
    // Set left to right, as the chart sets its labels: the name's letters, then the interval.
    const QString title = DeskChartLink::legendTitle(arabic, {IntervalUnit::minute, 1});
    // The string comparison above cannot show how the text is drawn, so the title is laid out for
    // real and the cursor positions are compared.
    QTextLayout layout(title, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const qsizetype interval = title.indexOf(u'1');
    // Index 0 is the opening isolate mark, so the five letters sit at 1 to 5. The closing mark is
    // at 6, and after the separator the interval's digit is at 10; every letter must lie to its
    // left.
    for (qsizetype i = 1; i <= arabic.name.size(); ++i) {
        EXPECT_LT(line.cursorToX(static_cast<int>(i)), line.cursorToX(static_cast<int>(interval)))
            << "letter " << i;
    }
    // The id is made of symbol, time in milliseconds, side and price, without the quantity. A
    // whole price keeps one decimal, so 100 gives 100.0; tests that look markers up must spell it
    // the same way.
    EXPECT_EQ(DeskChartLink::botFillId("CLD", 1'700'000'000'000, true, 101.5),
              "bot-fill:CLD:1700000000000:b:101.5");
    EXPECT_EQ(DeskChartLink::botFillId("CLD", 5, false, 100), "bot-fill:CLD:5:s:100.0");
}

// --- Chart sync -------------------------------------------------------------------------------

TEST_F(DeskChartLinkTest, ActivationAddsTheChipsAndTheLegend) {
    auto& d = open();
    ASSERT_TRUE(d.contract());
    EXPECT_NE(object<LegendTradeChips>(QStringLiteral("legend-trade")), nullptr);
    EXPECT_EQ(chart().legendTitle(), QStringLiteral("CLD · 1 · ZLD"));
    runTask(d.setTimeframe({market::IntervalUnit::minute, 240}));
    EXPECT_EQ(chart().legendTitle(), QStringLiteral("CLD · 4h · ZLD"));
    EXPECT_EQ(chart().quickQty(), 1.0);
    // No settling follows, so the chart must take the new quantity during this call and not on a
    // later sync.
    feed->quickTicket().setQuickQty(7);
    EXPECT_EQ(chart().quickQty(), 7.0);
}

TEST_F(DeskChartLinkTest, ThePositionTakesItsLegsAndExtraExitsAreWarnedLines) {
    open();
    send(frame(bracketedLong()));
    const auto position = object<PositionObject>(QStringLiteral("position:CLD"));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->entryPrice, 70);
    EXPECT_EQ(position->quantity, 2);
    EXPECT_EQ(position->stopLoss, 65) << "the stop leg is the position's stop loss";
    EXPECT_FALSE(position->takeProfit);
    EXPECT_FALSE(position->trailBadge);
    // Drawn as the position's own stop, s1 must not appear a second time as a separate line.
    EXPECT_EQ(object<OrderLineObject>(QStringLiteral("order:s1")), nullptr);

    const auto extra = object<OrderLineObject>(QStringLiteral("order:s2"));
    ASSERT_NE(extra, nullptr);
    // If both stops filled, 2 and 1 would be sold against a long of 2, leaving a short of 1; that
    // is the flip the warning speaks of.
    EXPECT_EQ(extra->warning, QStringLiteral("extra stop: would flip the position if both fill"));
    EXPECT_EQ(extra->orderType, QStringLiteral("stop"));
    EXPECT_EQ(extra->side, chart::OrderSideLabel::sell);
    const auto limit = object<OrderLineObject>(QStringLiteral("order:b1"));
    ASSERT_NE(limit, nullptr);
    EXPECT_FALSE(limit->warning);
    EXPECT_EQ(limit->orderType, QStringLiteral("limit"));
    EXPECT_EQ(object<OrderLineObject>(QStringLiteral("order:g1")), nullptr)
        << "lines of other symbols never appear";
    EXPECT_EQ(desk->chart().objectById(QStringLiteral("order:g1")), nullptr);

    // The extra target is warned too; a second limit sell above the first passes the held 2.
    api::AccountStateWire next = bracketedLong();
    // The target of 80 matches t1, which covers the full 2 and so becomes the position's leg; t2
    // with 1 more is the extra one.
    next.positions[0].takeProfit = 80;
    next.orders.push_back(sellOrder("t1", "limit", 80, 2));
    next.orders.push_back(sellOrder("t2", "limit", 85, 1));
    send(frame(next));
    // The pointer was taken before this frame, so seeing the target through it shows that the
    // position object was updated and not replaced.
    EXPECT_EQ(position->takeProfit, 80);
    EXPECT_EQ(object<OrderLineObject>(QStringLiteral("order:t2"))->warning,
              QStringLiteral("extra target: would flip the position if both fill"));

    // Flat: the position and the lines go.
    send(frame(accountWire({}, {orderWire("b1", "CLD", "limit", 68)})));
    EXPECT_EQ(chart().objectById(QStringLiteral("position:CLD")), nullptr);
    // The buy limit outlives the position because it was never one of its exits, and the trade
    // chips do not depend on the account at all.
    EXPECT_EQ(ids(), (std::vector<QString>{"legend-trade", "order:b1"}));
}

TEST_F(DeskChartLinkTest, AnUnchangedSyncRepaintsNoLineAndAChangedOneUpdatesInPlace) {
    open();
    send(frame(accountWire({}, {orderWire("b1", "CLD", "limit", 68)})));
    const auto line = object<OrderLineObject>(QStringLiteral("order:b1"));
    ASSERT_NE(line, nullptr);
    int repaints = 0;
    const auto listening = chart().addListener([&] { ++repaints; });
    // The frame carries an order equal to the one already drawn. No notification means the sync
    // compares values before it touches the line.
    send(frame(accountWire({}, {orderWire("b1", "CLD", "limit", 68)}), QStringLiteral("update")));
    EXPECT_EQ(repaints, 0);
    send(frame(accountWire({}, {orderWire("b1", "CLD", "limit", 67.5)})));
    // Identity matters as well as the price: other holders of the object, like this test, keep
    // seeing the current line.
    EXPECT_EQ(object<OrderLineObject>(QStringLiteral("order:b1")), line) << "updated in place";
    EXPECT_EQ(line->price, 67.5);
    EXPECT_GT(repaints, 0);
}

TEST_F(DeskChartLinkTest, TheBotsLockAndMarksShowAndGo) {
    open();
    api::WorkingOrderWire botOrder = orderWire("b1", "CLD", "limit", 68);
    // The tag is the only thing that differs between the two frames, so both the chart's lock and
    // the line's bot mark must come from it.
    botOrder.tag = QStringLiteral("strategy:grid");
    send(frame(accountWire({}, {botOrder})));
    EXPECT_EQ(chart().tradeLock(), QStringLiteral("Managed by your bot"));
    EXPECT_TRUE(object<OrderLineObject>(QStringLiteral("order:b1"))->botPlaced);
    send(frame(accountWire({}, {orderWire("b1", "CLD", "limit", 68)})));
    EXPECT_FALSE(chart().tradeLock()) << "cleared on the next sync";
    EXPECT_FALSE(object<OrderLineObject>(QStringLiteral("order:b1"))->botPlaced);
}

TEST_F(DeskChartLinkTest, BotFillsAreOneMarkerPerKey) {
    open();
    const std::int64_t t = 1'700'000'000'000;
    // The first two fills agree in symbol, time, side and price and differ only in quantity, so
    // they share one id. The last belongs to another symbol and must not reach this chart.
    feed->botFills.set(std::make_shared<const std::vector<app::strategy::BotFill>>(
        std::vector<app::strategy::BotFill>{
            {.buy = true, .price = 70.5, .quantity = 1, .symbol = "CLD", .timeMs = t},
            {.buy = true, .price = 70.5, .quantity = 3, .symbol = "CLD", .timeMs = t},
            {.buy = false, .price = 71, .quantity = 2, .symbol = "CLD", .timeMs = t + 60'000},
            {.buy = true, .price = 1900, .quantity = 1, .symbol = "GLD", .timeMs = t},
        }));
    clock.settle();
    const auto buy = object<TradeMarkerObject>(QStringLiteral("bot-fill:CLD:1700000000000:b:70.5"));
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->quantity, 3) << "the later fill of one key wins";
    EXPECT_TRUE(buy->isBuy);
    const auto sell =
        object<TradeMarkerObject>(QStringLiteral("bot-fill:CLD:1700000060000:s:71.0"));
    ASSERT_NE(sell, nullptr);
    // A marker carries its side in the sign: 2 sold is stored as -2, while a buy stays positive.
    EXPECT_EQ(sell->quantity, -2);
    EXPECT_EQ(sell->time, t + 60'000);
    EXPECT_EQ(ids().size(), 3u) << "the chips and two markers";

    // The whole list is replaced by one that lacks the buys, so a marker without a fill must be
    // removed while the one still listed keeps its object.
    feed->botFills.set(std::make_shared<const std::vector<app::strategy::BotFill>>(
        std::vector<app::strategy::BotFill>{
            {.buy = false, .price = 71, .quantity = 2, .symbol = "CLD", .timeMs = t + 60'000}}));
    clock.settle();
    EXPECT_EQ(chart().objectById(QStringLiteral("bot-fill:CLD:1700000000000:b:70.5")), nullptr);
    EXPECT_EQ(object<TradeMarkerObject>(QStringLiteral("bot-fill:CLD:1700000060000:s:71.0")), sell)
        << "markers on the chart are not touched";
}

TEST_F(DeskChartLinkTest, SwitchingTheSymbolClearsTheOldObjectsFirst) {
    auto& d = open();
    send(frame(bracketedLong()));
    ASSERT_NE(chart().objectById(QStringLiteral("position:CLD")), nullptr);
    // The account frame already holds g1 for GLD, so the new symbol's line is drawn from the
    // account at hand without another frame. Leftovers of CLD would show up in the exact list
    // below.
    runTask(d.selectSymbol(QStringLiteral("GLD")));
    clock.settle();
    EXPECT_EQ(ids(), (std::vector<QString>{"legend-trade", "order:g1"}));
}

// --- Persistence ------------------------------------------------------------------------------

TEST_F(DeskChartLinkTest, PreferencesAreAdoptedOncePerLoadAndOtherKeysStay) {
    auto& d = open();
    // Before the preferences arrive an interval change shows but is not written.
    runTask(d.setTimeframe({market::IntervalUnit::minute, 5}));
    EXPECT_TRUE(prefs.puts.empty());

    core::Json stored = {{"interval", "240"},
                         {"style", {{"type", "line"}}},
                         {"indicators", core::Json::array({{{"type", "sma"}}})}};
    prefs.load({{"chart", stored}});
    clock.settle();
    // The stored 240 minutes replace the 5 chosen before the load, so an early choice does not
    // overwrite what the trader had saved.
    EXPECT_EQ(d.timeframe(), (market::Timeframe{market::IntervalUnit::minute, 240}));
    EXPECT_EQ(chart().style()->type, chart::ChartType::line);
    EXPECT_TRUE(chart().undoStack().empty()) << "a restore cannot be undone";
    EXPECT_EQ(prefs.map("chart")["indicators"], stored["indicators"]);

    // Own writes do not adopt again; the indicator layout's key stays.
    runTask(d.setTimeframe({market::IntervalUnit::minute, 15}));
    EXPECT_EQ(prefs.map("chart")["interval"], "15");
    EXPECT_EQ(prefs.map("chart")["indicators"], stored["indicators"]);
    // This write goes straight to the preferences and not through the desk. It belongs to a load
    // that was already adopted, so the desk stays at 15 although the section now says 60.
    core::Json section = prefs.map("chart");
    section["interval"] = "60";
    prefs.put("chart", section);
    clock.settle();
    EXPECT_EQ(d.timeframe(), (market::Timeframe{market::IntervalUnit::minute, 15}));

    // A new load (a new sign-in) adopts again.
    prefs.reset();
    prefs.load({{"chart", {{"interval", "60"}}}});
    clock.settle();
    EXPECT_EQ(d.timeframe(), (market::Timeframe{market::IntervalUnit::minute, 60}));
}

TEST_F(DeskChartLinkTest, AStoredFootprintComesBackAsCandlesWithNothingToUndo) {
    MemoryChartStore store;
    // The footprint type is not restored, but the setting beside it must survive, which shows that
    // only the type is replaced and not the whole style.
    store.storedStyle = core::Json{{"type", "volumeFootprint"}, {"showWicks", false}};
    store.storedInterval = market::Timeframe{market::IntervalUnit::minute, 15};
    auto& d = open(QStringLiteral("CLD"), &store);
    EXPECT_EQ(chart().style()->type, chart::ChartType::candles);
    EXPECT_FALSE(chart().style()->showWicks) << "other settings kept";
    EXPECT_TRUE(chart().undoStack().empty());
    EXPECT_EQ(d.timeframe(), (market::Timeframe{market::IntervalUnit::minute, 15}));
    // Adoption must not echo the interval back to the store. The style is different: its type was
    // changed on the way in, so the corrected form is written.
    EXPECT_EQ(store.intervalSaves, 0) << "adopting saves nothing";
    ASSERT_GE(store.styleSaves, 1) << "the style comes back saved as candles";
    EXPECT_EQ((*store.storedStyle)["type"], "candles");
    // With a store of its own the desk leaves the preferences alone, so two kinds of storage never
    // hold competing settings here.
    EXPECT_TRUE(prefs.puts.empty());

    runTask(d.setTimeframe({market::IntervalUnit::minute, 5}));
    EXPECT_EQ(store.storedInterval, (market::Timeframe{market::IntervalUnit::minute, 5}));
}

TEST_F(DeskChartLinkTest, ACorruptStoredStyleIsLoggedAndIgnored) {
    LogCapture log;
    // The feed is started by hand so that the preferences are in place before the desk opens and
    // the bad style is met during activation.
    start();
    // A text where a flag belongs spoils the style as a whole: the valid type line beside it is
    // not applied either, as the candles below show.
    prefs.load({{"chart", {{"style", {{"type", "line"}, {"showBody", "yes"}}}}}});
    clock.settle();
    open();
    EXPECT_EQ(chart().style()->type, chart::ChartType::candles) << "the chart keeps its style";
    EXPECT_FALSE(log.lines().filter(QStringLiteral("stored style ignored")).isEmpty());
    // Writing the chart's current style at this point would destroy the stored one, so ignoring it
    // must not lead to a save.
    EXPECT_TRUE(std::find(prefs.puts.begin(), prefs.puts.end(), "chart") == prefs.puts.end())
        << "nothing saved";

    chart().setChartType(chart::ChartType::bars);  // the trader's change is saved
    clock.settle();
    EXPECT_EQ(prefs.map("chart")["style"]["type"], "bars");
}

// --- Intents ----------------------------------------------------------------------------------

TEST_F(DeskChartLinkTest, TheGhostDrawsTheQuickTicks) {
    auto& d = open();
    EXPECT_EQ(chart().axisGhostTpTicks(), 40 * 1) << "no quick ticks: the chart's defaults";
    feed->quickTicket().setQuickTpTicks(30);
    feed->quickTicket().setQuickSlTicks(12);
    // Set quick ticks replace the defaults on the chart at once, each side on its own, with no
    // settling in between.
    EXPECT_EQ(chart().axisGhostTpTicks(), 30);
    EXPECT_EQ(chart().axisGhostSlTicks(), 12);
    EXPECT_EQ(d.quickTpTicks(), 30);
}

TEST_F(DeskChartLinkTest, ChartIntentsBecomeDeskActions) {
    open();
    send(frame(bracketedLong()));
    // Differs from the chart's starting quantity of 1, so the 3 in the request below can only have
    // come from the quick ticket.
    feed->quickTicket().setQuickQty(3);
    chart::ChartController& c = chart();

    // A chip tap: a market order without brackets.
    c.objectTap({.id = QStringLiteral("legend-trade"), .part = chart::chip_part::sell});
    clock.settle();
    auto places = exchange.callsTo("exchange/place");
    // The request is read back from the bytes the fake exchange received, so the check covers what
    // is sent and not just that a call was made.
    ASSERT_EQ(places.size(), 1u);
    auto placed = api::ExchangePlaceRequest::fromBuffer(places[0].body);
    EXPECT_EQ(placed.side, "sell");
    EXPECT_EQ(placed.kind, "market");
    EXPECT_EQ(placed.qty, 3);
    EXPECT_FALSE(placed.takeProfit);

    // The close button of a line cancels its order.
    c.objectTap(
        {.id = QStringLiteral("order:b1"), .isHandle = true, .part = chart::order_part::cancel});
    clock.settle();
    const auto cancels = exchange.callsTo("exchange/cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(api::ExchangeCancelRequest::fromBuffer(cancels[0].body).orderId, "b1");

    // The position's buttons.
    c.objectTap({.id = QStringLiteral("position:CLD"), .part = chart::position_part::close});
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/flatten").size(), 1u);
}

TEST_F(DeskChartLinkTest, ARefusedMoveOrBracketPutsTheObjectBack) {
    open();
    send(frame(bracketedLong()));
    // Both replies throw, so each change reaches the exchange and is refused there. The rollback
    // under test therefore comes from the failed request and not from a check made beforehand.
    exchange.replies.insert("exchange/modify", [](const QByteArray&) -> QByteArray {
        throw core::StateError("refused");
    });
    exchange.replies.insert("exchange/setBrackets", [](const QByteArray&) -> QByteArray {
        throw core::StateError("refused");
    });
    const auto line = object<OrderLineObject>(QStringLiteral("order:b1"));
    dragLine(chart(), QStringLiteral("order:b1"), chart::order_part::line, 66.5);
    EXPECT_EQ(line->price, 66.5) << "the chart moved it at once";
    // Until here the request has not been answered, which is why the dragged price could still be
    // seen; settling delivers the refusal and the rollback.
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/modify").size(), 1u);
    EXPECT_EQ(line->price, 68) << "back where the account has it";

    const auto position = object<PositionObject>(QStringLiteral("position:CLD"));
    dragLine(chart(), QStringLiteral("position:CLD"), chart::position_part::stopLoss, 62);
    EXPECT_EQ(position->stopLoss, 62);
    clock.settle();
    EXPECT_EQ(position->stopLoss, 65);
    // A position without a target must come back without one: the rollback restores the absent
    // value too and does not invent a bracket.
    EXPECT_FALSE(position->takeProfit);
}

TEST_F(DeskChartLinkTest, ADeskGoneMidMoveTouchesNothing) {
    open();
    send(frame(bracketedLong()));
    // Held calls stay unanswered until the test completes them, which opens the gap in which the
    // desk can be destroyed.
    exchange.holding.insert("exchange/modify");
    dragLine(chart(), QStringLiteral("order:b1"), chart::order_part::line, 66.5);
    clock.settle();
    ASSERT_EQ(exchange.held.size(), 1u);
    desk.reset();
    // The refusal would normally put the line back and tell the trader, but the desk and its chart
    // are gone, so the resumed move has to notice that before it uses either.
    exchange.held.front().completeError(std::make_exception_ptr(core::StateError("refused")));
    clock.settle();  // the move resumes after its desk went: nothing is touched
    SUCCEED();
}

}  // namespace
}  // namespace pm::test
