/*
 * Translates the broker layer's enums to and from the server's texts and wire values, and finds a
 * symbol's open position in an account state. The readers from server text compare exactly, case
 * included, and do not report failure: an unknown text yields a default, so "Sell" reads as a buy.
 * The functions share no state and can be called in any order.
 */
#include "broker/broker_records.h"

namespace pm::broker {

QString orderSideName(OrderSide side) {
    return side == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

QString orderTypeName(OrderType type) {
    switch (type) {
        case OrderType::market:
            return QStringLiteral("market");
        case OrderType::limit:
            return QStringLiteral("limit");
        case OrderType::stop:
            return QStringLiteral("stop");
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return QStringLiteral("market");
}

OrderSide orderSideFromServer(QStringView text) {
    return text == u"sell" ? OrderSide::sell : OrderSide::buy;
}

OrderType orderTypeFromServer(QStringView text) {
    if (text == u"limit") {
        return OrderType::limit;
    }
    if (text == u"stop") {
        return OrderType::stop;
    }
    return OrderType::market;
}

std::optional<Position> AccountState::positionFor(QStringView symbol) const {
    for (const Position& p : positions) {
        // Testing the quantity here lets the search pass a flat entry and still find an open one
        // of the same symbol further on. The result is a copy, so it outlives a replaced account
        // state.
        if (p.symbol == symbol && p.qty != 0) {
            return p;
        }
    }
    return std::nullopt;
}

QString trailPhaseName(TrailPhase phase) {
    switch (phase) {
        case TrailPhase::armed:
            return QStringLiteral("armed");
        case TrailPhase::trailing:
            return QStringLiteral("trailing");
        case TrailPhase::paused:
            return QStringLiteral("paused");
    }
    return QStringLiteral("armed");
}

TrailPhase trailPhaseFromServer(QStringView text) {
    // Matching against trailPhaseName keeps the texts in one place. A new phase must also join
    // this list, or its name would read as armed.
    for (const auto phase : {TrailPhase::armed, TrailPhase::trailing, TrailPhase::paused}) {
        if (text == trailPhaseName(phase)) {
            return phase;
        }
    }
    return TrailPhase::armed;
}

TrailPlan TrailStatus::planFromServer(const QString& planJson) {
    return TrailPlan::fromJsonText(planJson, TrailPlan::usableStandard());
}

TrailProblem trailProblemFromWire(api::TrailProblemWire wire) {
    // Maps enumerator by enumerator instead of casting, so the two enums need not share an order
    // or numbering.
    switch (wire) {
        case api::TrailProblemWire::stepBelowTick:
            return TrailProblem::stepBelowTick;
        case api::TrailProblemWire::negativeBreakEvenOffset:
            return TrailProblem::negativeBreakEvenOffset;
        case api::TrailProblemWire::distanceBelowTick:
            return TrailProblem::distanceBelowTick;
        case api::TrailProblemWire::breakEvenOffsetPastStart:
            return TrailProblem::breakEvenOffsetPastStart;
        case api::TrailProblemWire::atrMultipleNotPositive:
            return TrailProblem::atrMultipleNotPositive;
        case api::TrailProblemWire::atrLengthBelowOne:
            return TrailProblem::atrLengthBelowOne;
        case api::TrailProblemWire::needsInterval:
            return TrailProblem::needsInterval;
        case api::TrailProblemWire::needsTimeInterval:
            return TrailProblem::needsTimeInterval;
        case api::TrailProblemWire::barsPastKept:
            return TrailProblem::barsPastKept;
        case api::TrailProblemWire::invalidPlan:
            return TrailProblem::invalidPlan;
    }
    return TrailProblem::invalidPlan;
}

}  // namespace pm::broker
