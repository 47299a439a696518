#pragma once

#include <QString>

namespace pm::app::shell {

// The recorded lines the program can say; each has a recording per interface language.
enum class VoiceLine {
    orderPlaced,
    orderMoved,
    orderCanceled,
    orderRejected,
    buyFilled,
    sellFilled,
    positionClosed,
    takeProfitSet,
    takeProfitMoved,
    takeProfitRemoved,
    takeProfitHit,
    stopLossSet,
    stopLossMoved,
    stopLossRemoved,
    stopLossHit,
    trailOn,
    trailOff,
    liquidated,
    feedStale,
    feedLost,
    feedBack,
};

QString voiceLineName(VoiceLine line);

}  // namespace pm::app::shell
