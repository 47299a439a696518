// The ticket's state over a desk on the fake exchange: seeding, following the desk and the
// touch, the form memory, brackets in ticks and prices, and the shared values.

#include <gtest/gtest.h>

#include <functional>

#include "app/i18n/fmt.h"
#include "ticket_fixture.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using app::terminal::trading::PriceSource;
using app::terminal::trading::TicketAsks;
using app::terminal::trading::TicketForm;
using app::terminal::trading::TicketForms;
using app::terminal::trading::TicketOrderKind;
using app::terminal::trading::TrailField;
using broker::OrderSide;

// Checks a ticket's state against a desk on the fake exchange: what it opens with, what it
// follows, and what it shares with the desk and with other tickets. Most cases are rows of one
// table, a name and a function, and a parameterized fixture hands itself to the function of its
// row. The remaining tests stand alone because they need an empty desk, another number format or a
// loop over typed texts. The usual order is to open the desk, send a quote and then make the
// ticket; a quote also lets a frame pass, so the deferred reseed has run before the next
// expectation.
struct EdgeCase {
    const char* name;
    // The word class inside the parameter list declares the fixture in this namespace, so a row
    // can take it by reference before its definition. The definition in turn needs EdgeCase as its
    // parameter type.
    std::function<void(class TicketEdgeCases&)> run;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EdgeCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const EdgeCase& edge, std::ostream* out) {
    *out << edge.name;
}

// The functions in the table are not members of the fixture, so they cannot reach its protected
// parts. The using declarations below make public what the rows use; a row that needs another
// helper needs another line there.
class TicketEdgeCases : public TicketTest, public ::testing::WithParamInterface<EdgeCase> {
  public:
    void runCase() { GetParam().run(*this); }

    using TicketTest::desk;
    using TicketTest::drawFrame;
    using TicketTest::marketFrame;
    using TicketTest::open;
    using TicketTest::quote;
    using TicketTest::reports;
    using TicketTest::sendMarket;
    using TicketTest::ticket;
    using TicketTest::tickets;

    // A quote for the second symbol. Its ask reads "50.1", with one decimal, where CLD shows
    // "100.10", so a ticket that kept the old price or the old decimals after a switch fails the
    // comparison.
    api::MarketFrameWire gldFrame() {
        return marketFrame(QStringLiteral("update"), 50.0, 49.9, 50.1, QStringLiteral("GLD"));
    }
};

// The only body for the whole table: GoogleTest builds a new fixture for each row, so desk,
// reports and remembered forms do not pass from one row to the next.
TEST_P(TicketEdgeCases, Holds) {
    runCase();
}

const EdgeCase kEdgeCases[] = {
    {"OpensWithTheAskForLimitAndStopOnEitherSideAndTheTouchForMarket",
     [](TicketEdgeCases& t) {
         t.open();
         t.quote(100.0, 99.9, 100.1);
         // Only the market sell opens at the bid. A limit or stop sell still opens at the ask,
         // 100.10, because the seed for those kinds does not look at the side.
         const struct {
             OrderSide side;
             TicketOrderKind kind;
             const char* price;
         } rows[] = {
             {OrderSide::buy, TicketOrderKind::limit, "100.10"},
             {OrderSide::sell, TicketOrderKind::limit, "100.10"},
             {OrderSide::buy, TicketOrderKind::stop, "100.10"},
             {OrderSide::sell, TicketOrderKind::stop, "100.10"},
             {OrderSide::buy, TicketOrderKind::market, "100.10"},
             {OrderSide::sell, TicketOrderKind::market, "99.90"},
         };
         for (const auto& row : rows) {
             // The form is put into the memory before the ticket is made, since the ticket takes
             // its opening side and kind from there.
             TicketForms::keep("CLD", TicketForm{.side = row.side, .kind = row.kind});
             auto& ticket = t.ticket();
             EXPECT_EQ(ticket.priceText(), row.price) << static_cast<int>(row.kind);
             EXPECT_EQ(ticket.side(), row.side);
             EXPECT_EQ(ticket.priceSymbol(), "CLD");
             EXPECT_FALSE(ticket.atTouch());
             // The vector owns the ticket, so the reference is dead from here on and the next row
             // starts with no other ticket on the desk.
             t.tickets.clear();
         }
     }},
    {"ASymbolSwitchKeepsAndRestoresTheFormsAndReseeds",
     [](TicketEdgeCases& t) {
         t.open();
         t.quote(100.0, 99.9, 100.1);
         auto& ticket = t.ticket();
         EXPECT_EQ(ticket.side(), OrderSide::buy);
         EXPECT_EQ(ticket.kind(), TicketOrderKind::limit);
         // These edits differ from the default form in kind, side and take profit, so the switch
         // below can show both that GLD does not inherit them and that CLD gets them back.
         ticket.setOrderType(TicketOrderKind::market);
         ticket.setSide(OrderSide::sell, PriceSource::bid, ticket.bid());
         ticket.setTakeProfitOn(true);
         ticket.setTpTicks(77);

         // Selecting the symbol is not enough: the new contract needs a frame of its own for a
         // price, and the ticket reseeds in a deferred step, which runs in drawFrame.
         runTask(t.desk->selectSymbol("GLD"));
         t.sendMarket(t.gldFrame());
         t.drawFrame();
         EXPECT_EQ(ticket.formSymbol(), "GLD");
         EXPECT_EQ(ticket.side(), OrderSide::buy) << "GLD was never shown: the default form";
         EXPECT_EQ(ticket.kind(), TicketOrderKind::limit);
         EXPECT_FALSE(ticket.takeProfitOn());
         EXPECT_EQ(ticket.source(), PriceSource::ask);
         EXPECT_EQ(ticket.priceText(), "50.1");
         // Tick counts belong to the desk, not to the form of a symbol, so 77 stays through the
         // switch while the take-profit switch itself goes back to off.
         EXPECT_EQ(ticket.tpTicks(), 77) << "the shared count";
         EXPECT_EQ(ticket.slTicks(), t.desk->quickSlTicks());

         runTask(t.desk->selectSymbol("CLD"));
         t.sendMarket(t.marketFrame());
         t.drawFrame();
         EXPECT_EQ(ticket.side(), OrderSide::sell);
         EXPECT_EQ(ticket.kind(), TicketOrderKind::market);
         EXPECT_TRUE(ticket.takeProfitOn());
         // The source says last although the text is the bid: a restored market sell shows 99.90,
         // not the last price.
         EXPECT_EQ(ticket.source(), PriceSource::last) << "a market form";
         EXPECT_EQ(ticket.priceText(), "99.90");
     }},
    {"BeforeAPriceTheAskedSideIsSelectedAndPricedWithTheFirstPrice",
     [](TicketEdgeCases& t) {
         t.open();
         TicketAsks asks;
         // Asked before any ticket exists, so the request waits in the object until the ticket is
         // constructed with it and takes it.
         asks.ask(OrderSide::sell);
         auto& ticket = t.ticket({.asks = &asks});
         EXPECT_EQ(ticket.priceText(), "");
         EXPECT_EQ(ticket.side(), OrderSide::sell);
         // With no price to apply, the side is remembered as the opening side. The first quote
         // prices it from the bid, 99.90, and clears it, so later quotes do not apply it again.
         EXPECT_EQ(ticket.openingSide(), OrderSide::sell);
         EXPECT_FALSE(asks.pending()) << "taken";
         t.quote(100.0, 99.9, 100.1);
         EXPECT_EQ(ticket.priceText(), "99.90");
         EXPECT_EQ(ticket.source(), PriceSource::bid);
         EXPECT_FALSE(ticket.openingSide());

         // A side asked from the menu while a price exists applies at once.
         asks.ask(OrderSide::buy);
         EXPECT_EQ(ticket.side(), OrderSide::buy);
         EXPECT_EQ(ticket.priceText(), "100.10");

         // Another window's asks replace the first ones.
         TicketAsks other;
         ticket.setAsks(&other);
         asks.ask(OrderSide::sell);
         EXPECT_EQ(ticket.side(), OrderSide::buy) << "no longer heard";
         other.ask(OrderSide::sell);
         EXPECT_EQ(ticket.side(), OrderSide::sell);
         // The fixture owns the ticket, which therefore outlives both local ask objects. Detaching
         // it here keeps it from holding a pointer to one that is gone.
         ticket.setAsks(nullptr);
     }},
    {"WithoutABidASellAtTheTouchIsRefusedButTheQuoteRowOffersLastLessATick",
     [](TicketEdgeCases& t) {
         t.open();
         // A bid and ask of zero count as no quote. The ticket then offers one tick of 0.01 on
         // either side of the last price: 100.00 gives 99.99 and 100.01.
         t.quote(100.0, 0.0, 0.0);  // no touch, a last price
         auto& ticket = t.ticket();
         EXPECT_DOUBLE_EQ(ticket.bid(), 99.99);
         EXPECT_DOUBLE_EQ(ticket.ask(), 100.01);
         ticket.setSide(OrderSide::sell, PriceSource::bid, ticket.bid());
         EXPECT_EQ(ticket.priceText(), "99.99");
         // The offered 99.99 is good enough as a limit price, but following the touch needs a live
         // bid. The refusal leaves the flag off and goes out as a report.
         ticket.setAtTouch();
         EXPECT_FALSE(ticket.atTouch());
         EXPECT_EQ(t.reports, std::vector<QString>{"No live bid for CLD yet"});
     }},
    {"AtTheTouchFollowsTheChosenSideUntilAPriceIsTyped",
     [](TicketEdgeCases& t) {
         t.open();
         t.quote(100.0, 99.9, 100.1);
         auto& ticket = t.ticket();
         ticket.setAtTouch();
         EXPECT_TRUE(ticket.atTouch());
         EXPECT_EQ(ticket.priceText(), "100.10");
         // Changing side while at the touch keeps the mode and moves to the other quote, from the
         // ask 100.10 to the bid 99.90.
         ticket.setSide(OrderSide::sell, PriceSource::bid, ticket.bid());
         EXPECT_TRUE(ticket.atTouch()) << "applied again for the new side";
         EXPECT_EQ(ticket.priceText(), "99.90");
         EXPECT_EQ(ticket.source(), PriceSource::bid);
         t.quote(100.0, 99.8, 100.0);
         EXPECT_EQ(ticket.priceText(), "99.80") << "follows the bid";
         // A typed price ends the following. The next quote moves the bid to 99.70, and the text
         // must stay at 99.5.
         ticket.typePrice("99.5");
         EXPECT_FALSE(ticket.atTouch());
         t.quote(100.0, 99.7, 99.9);
         EXPECT_EQ(ticket.priceText(), "99.5");
     }},
    {"ABracketPriceOnEitherSideGivesItsWholeTickCountAndOnlyTheListIsLimited",
     [](TicketEdgeCases& t) {
         t.open();
         t.quote(100.0, 99.9, 100.1);
         auto& ticket = t.ticket();  // a limit buy at 100.10
         // The entry is 100.10 and the tick 0.01, so 99.98 is 0.12 or 12 ticks away. A buy takes
         // profit above its entry, so finishing the edit writes 100.10 + 0.12 = 100.22.
         ticket.typeTakeProfit("99.98");
         EXPECT_EQ(ticket.tpTicks(), 12) << "12 ticks below reads as its mirror";
         EXPECT_EQ(ticket.takeProfitText(), "99.98") << "kept while typing";
         ticket.finishTakeProfit();
         EXPECT_EQ(ticket.takeProfitText(), "100.22") << "the price that will be sent";
         ticket.typeTakeProfit("100.22");
         EXPECT_EQ(ticket.tpTicks(), 12);
         EXPECT_EQ(t.desk->quickTpTicks(), 12) << "shared";
         // Text that is no number leaves the count as it was instead of setting it to zero.
         ticket.typeStopLoss("abc");
         EXPECT_EQ(ticket.slTicks(), t.desk->quickSlTicks()) << "no number, no count";
         ticket.setTpTicks(250000);
         EXPECT_EQ(ticket.tpTicks(), 100000) << "a count chosen from the list is limited";
         // 10000000000 - 100.10 = 9999999899.90, which is 999999989990 ticks of 0.01. That is
         // beyond 32 bits, so the count has to stay 64 bits wide all the way to the desk.
         ticket.typeStopLoss("10000000000");
         EXPECT_EQ(ticket.slTicks(), 999999989990) << "a typed one keeps its whole distance";
         EXPECT_EQ(t.desk->quickSlTicks(), 999999989990) << "and is shared as typed";
         ticket.setSlTicks(20);
         EXPECT_EQ(ticket.stopLossText(), "99.90");
     }},
    {"TheQuantityIsSharedByEveryTicketAndTheStrip",
     [](TicketEdgeCases& t) {
         t.open();
         auto& one = t.ticket();
         auto& two = t.ticket();
         one.typeQty("7");
         EXPECT_EQ(two.qty(), 7);
         EXPECT_EQ(two.qtyText(), "7");
         t.desk->setQuickQty(3);  // the quick-quantity strip
         EXPECT_EQ(one.qty(), 3);
         EXPECT_EQ(one.qtyText(), "3");
         // Text and value part here: the field keeps what was typed while the quantity stays at
         // the last whole number, 3.
         one.typeQty("2.5");
         EXPECT_EQ(one.qty(), 3) << "no whole number: nothing";
         EXPECT_EQ(one.qtyText(), "2.5");
         // Too many digits for a 64-bit integer: the result is the upper limit, not a wrapped
         // number or a rejected edit.
         one.typeQty("99999999999999999999999");
         EXPECT_EQ(one.qty(), 9'000'000'000'000'000) << "saturates";
         // The step leads far below zero and ends at the lower limit of 1. A step also rewrites
         // the text, unlike typing.
         one.stepQty(-1'000'000'000'000'000'000);
         EXPECT_EQ(one.qty(), 1);
         EXPECT_EQ(one.qtyText(), "1");
     }},
    {"TrailEditsGiveWayToTheSharedPlanAndSurviveAReseed",
     [](TicketEdgeCases& t) {
         t.open();
         auto& ticket = t.ticket();
         // A copy, because the plan of the ticket is replaced by the first quote and has to be
         // compared with its earlier value.
         const broker::TrailPlan unpriced = ticket.trailPlan();
         t.quote(100.0, 99.9, 100.1);
         EXPECT_NE(ticket.trailPlan(), unpriced) << "an unedited plan is retaken from the desk";
         EXPECT_EQ(ticket.trailPlan(), t.desk->trailPlan());

         // Spaces around the number are ignored. From this edit on the plan is the ticket's own,
         // and a reseed no longer takes the desk's.
         ticket.typeTrailField(TrailField::step, " 9 ");
         EXPECT_EQ(ticket.trailPlan().stepTicks, 9);
         ticket.setOrderType(TicketOrderKind::stop);  // reseeds
         EXPECT_EQ(ticket.trailPlan().stepTicks, 9) << "an edited plan survives a reseed";
         // Unlike a bracket count, a trail field without a number becomes 0 and does not keep its
         // former value.
         ticket.typeTrailField(TrailField::multiple, "x");
         EXPECT_EQ(ticket.trailPlan().atrMultiple, 0.0);

         // A plan set on the desk replaces the whole plan of the ticket, edited or not: the typed
         // step of 9 gives way to 6.
         broker::TrailPlan shared = t.desk->trailPlan();
         shared.stepTicks = 6;
         t.desk->setTrailPlan(shared);  // elsewhere
         EXPECT_EQ(ticket.trailPlan(), shared);
         EXPECT_EQ(ticket.trailText(TrailField::step), "6");
     }},
    {"TwoTicketsOnOneSymbolShareTheFormTheLastDisposedWins",
     [](TicketEdgeCases& t) {
         t.open();
         t.quote(100.0, 99.9, 100.1);
         auto& one = t.ticket();
         auto& two = t.ticket();
         one.setSide(OrderSide::sell, PriceSource::bid, one.bid());
         two.setOrderType(TicketOrderKind::stop);
         two.setStopLossOn(true);
         // Each disposal writes the whole form and merges nothing. The first stores a sell, and
         // the second overwrites it with its own buy, stop and stop loss, so the sell is lost.
         one.dispose();
         two.dispose();
         EXPECT_EQ(
             TicketForms::of("CLD"),
             (TicketForm{.side = OrderSide::buy, .kind = TicketOrderKind::stop, .stopLoss = true}));
         EXPECT_EQ(t.ticket().kind(), TicketOrderKind::stop);
     }},
    {"ABurstOfNotificationsReseedsOnceAndNothingRunsAfterDisposal",
     [](TicketEdgeCases& t) {
         t.open();
         auto& ticket = t.ticket();
         auto& closed = t.ticket();
         int changes = 0;
         const auto counting = ticket.addListener([&] { ++changes; });
         // Five frames arrive with no frame drawn between them, so the listener must stay silent
         // until drawFrame and then hear one change, not five.
         for (int i = 0; i < 5; ++i) {
             t.sendMarket(t.marketFrame());
         }
         EXPECT_EQ(changes, 0) << "deferred";
         // Disposed while its reseed is still waiting. The object itself stays in the vector, so
         // its empty price text can still be read afterwards.
         closed.dispose();
         t.drawFrame();
         EXPECT_EQ(changes, 1);
         EXPECT_EQ(ticket.priceText(), "100.10");
         EXPECT_EQ(closed.priceText(), "") << "the deferred reseed found the ticket gone";
     }},
};

// The row name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ticket, TicketEdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TicketTest, SummaryAndTheNumbersOfAnEmptyDesk) {
    // The list is emptied before the desk opens, so NONE has no contract. The ticket then falls
    // back to a tick of 0.01 and two decimals, and its summary puts dashes for symbol and price.
    listed = {};
    open("NONE");
    auto& ticket = this->ticket();
    EXPECT_EQ(ticket.symbol(), "—");
    EXPECT_DOUBLE_EQ(ticket.tick(), 0.01);
    EXPECT_EQ(ticket.precision(), 2);
    EXPECT_FALSE(ticket.hasPrice());
    EXPECT_EQ(ticket.summary(), "1 — @ — LIMIT");
}

// The language changes while a price is typed: the fields are written again in the new number
// format, with the value and the decimals the trader gave, so that the order keeps its price
// (read as German, "1,234.5" would be 1.2345; read as English, "74,5" would be 745).
TEST_F(TicketTest, TypedPricesKeepTheirValuesWhenTheNumberFormatChanges) {
    using app::i18n::AppLocale;
    using app::i18n::Fmt;
    open();
    quote(100.0, 99.9, 100.1);
    auto& ticket = this->ticket();
    ticket.setTakeProfitOn(true);
    ticket.typePrice("1,234.5");
    ticket.typeTakeProfit("1,300.25");
    ticket.typeStopLoss("abc");
    int changes = 0;
    const auto counting = ticket.addListener([&] { ++changes; });

    // The fields are rewritten within this call, with no frame drawn, so the count of one is
    // checked at once.
    Fmt::setCurrent(Fmt::forLocale(AppLocale::de));
    EXPECT_EQ(changes, 1) << "one change for every field";
    EXPECT_EQ(ticket.priceText(), "1.234,5");
    EXPECT_DOUBLE_EQ(ticket.entryPrice(), 1234.5);
    EXPECT_EQ(ticket.takeProfitText(), "1.300,25");
    EXPECT_EQ(ticket.stopLossText(), "abc") << "no number: as typed";
    // The summary uses the decimals of the contract, 1.234,50, while the field keeps the single
    // decimal that was typed.
    EXPECT_EQ(ticket.summary(), "1 CLD @ 1.234,50 LIMIT");

    ticket.typePrice("74,5");
    Fmt::setCurrent(Fmt::forLocale(AppLocale::ar));
    EXPECT_EQ(ticket.priceText(), "74.5");
    EXPECT_DOUBLE_EQ(ticket.entryPrice(), 74.5);
    // The number format is a static setting, not part of the ticket. Ending on English leaves it
    // as the texts in the other tests expect it.
    Fmt::setCurrent(Fmt::forLocale(AppLocale::en));
    EXPECT_EQ(ticket.priceText(), "74.5");
    EXPECT_DOUBLE_EQ(ticket.entryPrice(), 74.5);
}

TEST_F(TicketTest, TheSummaryNamesTheEntryOrADashForAnUnusablePrice) {
    open();
    quote(100.0, 99.9, 100.1);
    auto& ticket = this->ticket();
    ticket.typeQty("3");
    EXPECT_EQ(ticket.summary(), "3 CLD @ 100.10 LIMIT");
    // The last two texts are numbers but not above zero, and they count as no price just like the
    // empty one.
    for (const char* text : {"", "abc", "0", "-4"}) {
        ticket.typePrice(text);
        EXPECT_EQ(ticket.summary(), "3 CLD @ — LIMIT") << text;
    }
    // A market order does not use the typed "-4": the summary names the ask, since the side is
    // still buy.
    ticket.setOrderType(TicketOrderKind::market);
    EXPECT_EQ(ticket.summary(), "3 CLD @ 100.10 MARKET");
}

}  // namespace
}  // namespace pm::test
