/*
 * Turns a refusal's code into one sentence by switching over it and calling the matching accessor
 * of the current error texts. Codes that break out of a switch end in a fallback: a generic
 * sentence carrying the code's name, or for trails the invalid-plan sentence. Trail problems nest:
 * an order refusal for an invalid trail puts the sentence of the trail problem inside its own, and
 * a trail status goes back through the order refusals. Details that a refusal lacks are replaced
 * by defaults, so a sentence still comes out.
 */
#include "app/i18n/refusal_texts.h"

#include "api/runtime/pb_enum.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"

namespace pm::app::i18n {

namespace {

// A template because each kind of refusal has its own enum. The length is passed along with the
// data, since a string_view need not end in a null character.
template <class E>
QString genericText(E code) {
    const std::string_view name = api::enumName(code);
    return t().errors.generic(
        {.code = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))});
}

// A refusal without a symbol passes an empty text through the same isolation, so the sentence is
// still built.
QString symbolText(const std::optional<QString>& symbol) {
    return Fmt::current().ltr(symbol.value_or(QString()));
}

}  // namespace

QString orderRejectionText(const api::OrderRejectedException& rejection) {
    using api::OrderRejection;
    const auto& order = t().errors.order;
    const Fmt& fmt = Fmt::current();
    // Matters only to the two side cases below. A refusal that does not give the side is worded as
    // for a long position: with takeProfitSide, false gives the "below" sentence, while true or no
    // value gives the "above" one.
    const bool isLong = rejection.long_.value_or(true);
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // code that has no case. Until it gets one, such a code reaches the generic sentence after the
    // switch.
    switch (rejection.code) {
        case OrderRejection::unknownSymbol:
            return order.unknownSymbol({.symbol = symbolText(rejection.symbol)});
        case OrderRejection::badKind:
            return order.badKind();
        case OrderRejection::fractionalQty:
            return order.fractionalQty();
        case OrderRejection::needsPrice:
            // Only the exact text "stop" selects the stop sentence; every other kind gets the
            // limit one.
            return rejection.kind == QStringLiteral("stop") ? order.stopNeedsPrice()
                                                            : order.limitNeedsPrice();
        case OrderRejection::stopCrossed:
            return order.stopCrossed();
        case OrderRejection::unknownOrder:
            return order.unknownOrder();
        case OrderRejection::noPosition:
            return order.noPosition({.symbol = symbolText(rejection.symbol)});
        case OrderRejection::takeProfitSide:
            return isLong ? order.takeProfitAbove() : order.takeProfitBelow();
        case OrderRejection::stopLossSide:
            return isLong ? order.stopLossBelow() : order.stopLossAbove();
        case OrderRejection::positionLimit:
            return order.positionLimit({.limit = fmt.number(rejection.limit.value_or(0.0), 0),
                                        .symbol = symbolText(rejection.symbol)});
        case OrderRejection::insufficientMargin:
            // Each figure falls back to zero on its own, so one missing amount does not hide the
            // other.
            return order.insufficientMargin(
                {.equity = fmt.zld(rejection.equity.value_or(0.0)),
                 .required = fmt.zld(rejection.required.value_or(0.0))});
        // The braces confine the initialised constant to this case; without them the jump to the
        // later labels would not compile.
        case OrderRejection::invalidTrail: {
            // A refusal that names no trail problem counts as invalidPlan, so the outer sentence
            // still receives a reason.
            const broker::TrailProblem problem =
                rejection.trail ? broker::trailProblemFromWire(*rejection.trail)
                                : broker::TrailProblem::invalidPlan;
            return order.invalidTrail({.problem = trailProblemText(problem)});
        }
        case OrderRejection::managedByStrategy:
            return order.managedByStrategy();
        case OrderRejection::unknown:
            break;
    }
    return genericText(rejection.code);
}

// The result is used both on its own and as a value inside the invalidTrail sentence, so the
// wording has to fit both places.
QString trailProblemText(broker::TrailProblem problem) {
    using broker::TrailProblem;
    const auto& trail = t().errors.trail;
    switch (problem) {
        case TrailProblem::stepBelowTick:
            return trail.stepBelowTick();
        case TrailProblem::negativeBreakEvenOffset:
            return trail.negativeBreakEvenOffset();
        case TrailProblem::distanceBelowTick:
            return trail.distanceBelowTick();
        case TrailProblem::breakEvenOffsetPastStart:
            return trail.breakEvenOffsetPastStart();
        case TrailProblem::atrMultipleNotPositive:
            return trail.atrMultipleNotPositive();
        case TrailProblem::atrLengthBelowOne:
            return trail.atrLengthBelowOne();
        case TrailProblem::needsInterval:
            return trail.needsInterval();
        case TrailProblem::needsTimeInterval:
            return trail.needsTimeInterval();
        case TrailProblem::barsPastKept:
            return trail.barsPastKept();
        // Leaves the switch so that this case and a value without a case share the return below.
        case TrailProblem::invalidPlan:
            break;
    }
    return trail.invalidPlan();
}

std::optional<QString> trailReasonText(const broker::TrailStatus& status) {
    if (!status.rejection)
        return std::nullopt;
    return orderRejectionText(*status.rejection);
}

QString chatRefusalText(const api::ChatRefusedException& refusal) {
    using api::ChatRefusal;
    const auto& chat = t().errors.chat;
    switch (refusal.code) {
        case ChatRefusal::length:
            // A missing maximum is given as 280 rather than zero: a refusal with 500 shows 500,
            // one without a maximum shows 280.
            return chat.length({.max = Fmt::current().number(
                                    static_cast<double>(refusal.maxLength.value_or(280)), 0)});
        case ChatRefusal::tooFast:
            return chat.tooFast();
        case ChatRefusal::unknownMessage:
            return chat.unknownMessage();
        case ChatRefusal::notYours:
            return chat.notYours();
        case ChatRefusal::ownMessage:
            return chat.ownMessage();
        case ChatRefusal::objectionable:
            return chat.objectionable();
        case ChatRefusal::unknown:
            break;
    }
    return genericText(refusal.code);
}

// The code alone decides here. Even unknownSymbol takes no symbol, unlike the order refusal of the
// same name.
QString listingRefusalText(const api::ListingRefusedException& refusal) {
    using api::ListingRefusal;
    const auto& listing = t().errors.listing;
    switch (refusal.code) {
        case ListingRefusal::notFound:
            return listing.notFound();
        case ListingRefusal::rules:
            return listing.rules();
        case ListingRefusal::tickerInvalid:
            return listing.tickerInvalid();
        case ListingRefusal::tickerTaken:
            return listing.tickerTaken();
        case ListingRefusal::tickerObjectionable:
            return listing.tickerObjectionable();
        case ListingRefusal::categoryInvalid:
            return listing.categoryInvalid();
        case ListingRefusal::dailyLimit:
            return listing.dailyLimit();
        case ListingRefusal::alreadyListed:
            return listing.alreadyListed();
        case ListingRefusal::notAdmin:
            return listing.notAdmin();
        case ListingRefusal::houseContract:
            return listing.houseContract();
        case ListingRefusal::unknownSymbol:
            return listing.unknownSymbol();
        case ListingRefusal::githubUnavailable:
            return listing.githubUnavailable();
        case ListingRefusal::unknown:
            break;
    }
    return genericText(refusal.code);
}

}  // namespace pm::app::i18n
