#include "app/shell/voice_line.h"

namespace pm::app::shell {

QString voiceLineName(VoiceLine line) {
    switch (line) {
        case VoiceLine::orderPlaced:
            return QStringLiteral("orderPlaced");
        case VoiceLine::orderMoved:
            return QStringLiteral("orderMoved");
        case VoiceLine::orderCanceled:
            return QStringLiteral("orderCanceled");
        case VoiceLine::orderRejected:
            return QStringLiteral("orderRejected");
        case VoiceLine::buyFilled:
            return QStringLiteral("buyFilled");
        case VoiceLine::sellFilled:
            return QStringLiteral("sellFilled");
        case VoiceLine::positionClosed:
            return QStringLiteral("positionClosed");
        case VoiceLine::takeProfitSet:
            return QStringLiteral("takeProfitSet");
        case VoiceLine::takeProfitMoved:
            return QStringLiteral("takeProfitMoved");
        case VoiceLine::takeProfitRemoved:
            return QStringLiteral("takeProfitRemoved");
        case VoiceLine::takeProfitHit:
            return QStringLiteral("takeProfitHit");
        case VoiceLine::stopLossSet:
            return QStringLiteral("stopLossSet");
        case VoiceLine::stopLossMoved:
            return QStringLiteral("stopLossMoved");
        case VoiceLine::stopLossRemoved:
            return QStringLiteral("stopLossRemoved");
        case VoiceLine::stopLossHit:
            return QStringLiteral("stopLossHit");
        case VoiceLine::trailOn:
            return QStringLiteral("trailOn");
        case VoiceLine::trailOff:
            return QStringLiteral("trailOff");
        case VoiceLine::liquidated:
            return QStringLiteral("liquidated");
        case VoiceLine::feedStale:
            return QStringLiteral("feedStale");
        case VoiceLine::feedLost:
            return QStringLiteral("feedLost");
        case VoiceLine::feedBack:
            return QStringLiteral("feedBack");
    }
    return {};
}

}  // namespace pm::app::shell
