/*
 * Turns each kind of refusal into the sentence shown to the user and compares it with a text
 * written out by hand. The tests fill an exception with a code and, where the sentence needs them,
 * a symbol, limit or amounts; rows with nothing but a code pin down what the defaults give.
 * Figures and symbols pass through the process-wide current Fmt, so the English expectations need
 * English formatting to be current. The last test swaps in the Arabic formatter through
 * CurrentFmt, which puts the previous one back when the test ends.
 */
#include "app/i18n/refusal_texts.h"

#include "app/i18n/fmt.h"

#include <gtest/gtest.h>

namespace pm::app::i18n {
namespace {

using api::ChatRefusal;
using api::ChatRefusedException;
using api::ListingRefusal;
using api::ListingRefusedException;
using api::OrderRejectedException;
using api::OrderRejection;
using api::TrailProblemWire;
using broker::TrailProblem;

// Makes another formatter current for one test.
class CurrentFmt {
  public:
    // The previous formatter is saved in the initializer list, before the body replaces it.
    explicit CurrentFmt(AppLocale locale) : previous_(Fmt::current()) {
        Fmt::setCurrent(Fmt::forLocale(locale));
    }
    // Restoring in the destructor also covers a test that leaves early, so later tests don't
    // inherit the formatter.
    ~CurrentFmt() { Fmt::setCurrent(previous_); }

  private:
    // A reference and not a copy, so the saved formatter has to live at least as long as this
    // object.
    const Fmt& previous_;
};

// Sets the code alone. The other fields keep their defaults, which the tests rely on: long_ starts
// as true, so a bare takeProfitSide reads "above the entry".
OrderRejectedException rejection(OrderRejection code) {
    OrderRejectedException error;
    error.code = code;
    return error;
}

TEST(RefusalTexts, EveryOrderRejectionInEnglish) {
    // Builds an exception within a table row: starts from the bare code, lets fill set the fields
    // that row needs and returns the result.
    const auto with = [](OrderRejection code, auto&& fill) {
        OrderRejectedException error = rejection(code);
        fill(error);
        return error;
    };
    const auto symbol = [](OrderRejectedException& e) { e.symbol = QStringLiteral("PLVR"); };
    struct Row {
        OrderRejectedException error;
        QString text;
    };
    // Several codes appear twice, with and without their data. A missing symbol leaves its place
    // empty, so the bare positionLimit has two blanks before "max"; a missing kind reads as
    // "limit"; a missing trail problem reads as "invalid trail plan". The two side codes swap
    // "above" and "below" when long_ is false.
    const Row rows[] = {
        {with(OrderRejection::unknownSymbol, symbol), QStringLiteral("unknown symbol PLVR")},
        {rejection(OrderRejection::unknownSymbol), QStringLiteral("unknown symbol ")},
        {rejection(OrderRejection::badKind),
         QStringLiteral("order kind must be market, limit or stop")},
        {rejection(OrderRejection::fractionalQty),
         QStringLiteral("quantity must be a whole number")},
        {rejection(OrderRejection::needsPrice), QStringLiteral("limit order needs a price")},
        {with(OrderRejection::needsPrice,
              [](OrderRejectedException& e) { e.kind = QStringLiteral("stop"); }),
         QStringLiteral("stop order needs a price")},
        {with(OrderRejection::needsPrice,
              [](OrderRejectedException& e) { e.kind = QStringLiteral("limit"); }),
         QStringLiteral("limit order needs a price")},
        {rejection(OrderRejection::stopCrossed),
         QStringLiteral("stop price already crossed — use a market order")},
        {rejection(OrderRejection::unknownOrder), QStringLiteral("unknown order")},
        {with(OrderRejection::noPosition, symbol), QStringLiteral("no PLVR position")},
        {rejection(OrderRejection::takeProfitSide),
         QStringLiteral("take-profit must be above the entry")},
        {with(OrderRejection::takeProfitSide, [](OrderRejectedException& e) { e.long_ = false; }),
         QStringLiteral("take-profit must be below the entry")},
        {rejection(OrderRejection::stopLossSide),
         QStringLiteral("stop-loss must be below the entry")},
        {with(OrderRejection::stopLossSide, [](OrderRejectedException& e) { e.long_ = false; }),
         QStringLiteral("stop-loss must be above the entry")},
        {with(OrderRejection::positionLimit,
              [](OrderRejectedException& e) {
                  e.symbol = QStringLiteral("PLVR");
                  // The fraction checks that a limit is shown as a whole number with grouping:
                  // 25000.4 becomes "25,000".
                  e.limit = 25000.4;
              }),
         QStringLiteral("position limit: 25,000 PLVR max")},
        {rejection(OrderRejection::positionLimit), QStringLiteral("position limit: 0  max")},
        {with(OrderRejection::insufficientMargin,
              [](OrderRejectedException& e) {
                  e.required = 1500.0;
                  // Chosen to round up across a thousand: at two decimals 999.999 becomes
                  // 1,000.00, which then also needs its separator.
                  e.equity = 999.999;
              }),
         QStringLiteral("insufficient margin: need 1,500.00 ZLD, equity 1,000.00 ZLD")},
        {rejection(OrderRejection::insufficientMargin),
         QStringLiteral("insufficient margin: need 0.00 ZLD, equity 0.00 ZLD")},
        {with(OrderRejection::invalidTrail,
              [](OrderRejectedException& e) { e.trail = TrailProblemWire::needsInterval; }),
         QStringLiteral("invalid trail: an ATR or bar-close trail needs a bar interval")},
        {rejection(OrderRejection::invalidTrail),
         QStringLiteral("invalid trail: invalid trail plan")},
        {rejection(OrderRejection::managedByStrategy), QStringLiteral("managed by your bot")},
        {rejection(OrderRejection::unknown), QStringLiteral("That did not go through (unknown)")},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since all rows share one EXPECT line.
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(orderRejectionText(row.error), row.text);
    }
}

// Checks each problem twice: on its own, and behind the "invalid trail: " prefix of an order
// rejection.
TEST(RefusalTexts, EveryTrailProblemInEnglish) {
    const std::pair<TrailProblem, const char*> rows[] = {
        {TrailProblem::stepBelowTick, "the step must be at least one tick"},
        {TrailProblem::negativeBreakEvenOffset, "the break-even offset cannot be negative"},
        {TrailProblem::distanceBelowTick, "every distance must be at least one tick"},
        {TrailProblem::breakEvenOffsetPastStart,
         "the break-even offset must be less than the start"},
        {TrailProblem::atrMultipleNotPositive, "the ATR multiples must be above zero"},
        {TrailProblem::atrLengthBelowOne, "the ATR length must be at least one bar"},
        {TrailProblem::needsInterval, "an ATR or bar-close trail needs a bar interval"},
        {TrailProblem::needsTimeInterval, "an ATR or bar-close trail needs a time interval"},
        {TrailProblem::barsPastKept,
         "the trail's bars need more than the day of minutes the server keeps"},
        {TrailProblem::invalidPlan, "invalid trail plan"},
    };
    for (const auto& [problem, text] : rows) {
        EXPECT_EQ(trailProblemText(problem), QString::fromUtf8(text));
        // The wire names the same problems: a refusal carries them through.
        OrderRejectedException error = rejection(OrderRejection::invalidTrail);
        // The cast goes by number, so both enums must give the same value to the same problem.
        // Reordering only one of them would make the rejection name another problem, and the check
        // below would fail.
        error.trail = static_cast<TrailProblemWire>(problem);
        EXPECT_EQ(orderRejectionText(error),
                  QStringLiteral("invalid trail: ") + QString::fromUtf8(text));
    }
}

// No refusal gives nullopt, not an empty string. With one, the reason is the order rejection's own
// sentence, here the short side's "above the entry" because long_ is false.
TEST(RefusalTexts, TrailReasonIsNoneWithoutARefusal) {
    broker::TrailStatus status;
    EXPECT_EQ(trailReasonText(status), std::nullopt);
    OrderRejectedException refused = rejection(OrderRejection::stopLossSide);
    refused.long_ = false;
    status.rejection = refused;
    EXPECT_EQ(trailReasonText(status), QStringLiteral("stop-loss must be above the entry"));
}

TEST(RefusalTexts, EveryChatRefusalInEnglish) {
    // Only the length sentence shows the maximum; the other codes are called without one.
    const auto chat = [](ChatRefusal code, std::optional<int64_t> max = std::nullopt) {
        ChatRefusedException error;
        error.code = code;
        error.maxLength = max;
        return chatRefusalText(error);
    };
    // With no maximum given, the sentence falls back to 280. A given one replaces it and is
    // grouped, so 5000 reads "5,000".
    EXPECT_EQ(chat(ChatRefusal::length), u"A message is 1 to 280 characters.");
    EXPECT_EQ(chat(ChatRefusal::length, 5000), u"A message is 1 to 5,000 characters.");
    EXPECT_EQ(chat(ChatRefusal::tooFast), u"Too many messages: wait a few seconds.");
    EXPECT_EQ(chat(ChatRefusal::unknownMessage), u"No such message.");
    EXPECT_EQ(chat(ChatRefusal::notYours), u"Only its writer can delete it.");
    EXPECT_EQ(chat(ChatRefusal::ownMessage), u"You can't report your own message.");
    EXPECT_EQ(chat(ChatRefusal::objectionable),
              u"That message can't be posted: it contains words the floor doesn't allow.");
    EXPECT_EQ(chat(ChatRefusal::unknown), u"That did not go through (unknown)");
}

TEST(RefusalTexts, EveryListingRefusalInEnglish) {
    // A listing sentence depends on the code alone, so a row needs no other data. The unknown code
    // gives the same sentence here as for orders and chat.
    const std::pair<ListingRefusal, const char*> rows[] = {
        {ListingRefusal::notFound, "No public GitHub repo by that name."},
        {ListingRefusal::rules, "This repo doesn't meet every rule."},
        {ListingRefusal::tickerInvalid, "A ticker is 2 to 5 letters, A to Z."},
        {ListingRefusal::tickerTaken, "That ticker is taken; pick another."},
        {ListingRefusal::tickerObjectionable, "That ticker isn't allowed; pick another."},
        {ListingRefusal::categoryInvalid, "Pick a category."},
        {ListingRefusal::dailyLimit, "You can list one repo a day; try again tomorrow (UTC)."},
        {ListingRefusal::alreadyListed, "This repo is already listed."},
        {ListingRefusal::notAdmin, "Only the exchange's admins can delist."},
        {ListingRefusal::houseContract, "The exchange's own contracts can't be delisted."},
        {ListingRefusal::unknownSymbol, "No contract has that ticker."},
        {ListingRefusal::githubUnavailable, "GitHub isn't answering; try again in a minute."},
        {ListingRefusal::unknown, "That did not go through (unknown)"},
    };
    for (const auto& [code, text] : rows) {
        ListingRefusedException error;
        error.code = code;
        EXPECT_EQ(listingRefusalText(error), QString::fromUtf8(text));
    }
}

TEST(RefusalTexts, FiguresAndSymbolsFollowTheCurrentFormatter) {
    const CurrentFmt arabic(AppLocale::ar);
    const Fmt& ar = Fmt::forLocale(AppLocale::ar);
    // Unicode's left-to-right isolate and, below, the mark that closes it. Wrapped in the pair, a
    // Latin symbol or an amount keeps its own reading order inside right-to-left text.
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    OrderRejectedException unknown = rejection(OrderRejection::unknownSymbol);
    unknown.symbol = QStringLiteral("PLVR");
    EXPECT_EQ(orderRejectionText(unknown),
              QStringLiteral("unknown symbol ") + lri + QStringLiteral("PLVR") + pdi);

    OrderRejectedException margin = rejection(OrderRejection::insufficientMargin);
    // Equity is left at its default, which is why the expected text ends with the formatted 0.0.
    margin.required = 12.5;
    // The expected amounts come from the same formatter, so this proves that the sentence uses it
    // but not what it writes.
    EXPECT_EQ(orderRejectionText(margin), QStringLiteral("insufficient margin: need ") +
                                              ar.zld(12.5) + QStringLiteral(", equity ") +
                                              ar.zld(0.0));
    // Closes that gap: the isolate really is in the amount, and not missing from both sides of the
    // comparison above.
    EXPECT_TRUE(ar.zld(12.5).startsWith(lri));

    OrderRejectedException limit = rejection(OrderRejection::positionLimit);
    // An empty symbol is still wrapped, which leaves the two marks side by side, while the limit
    // itself stands outside them.
    EXPECT_EQ(orderRejectionText(limit),
              QStringLiteral("position limit: 0 ") + lri + pdi + QStringLiteral(" max"));
}

}  // namespace
}  // namespace pm::app::i18n
