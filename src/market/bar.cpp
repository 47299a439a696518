/*
 * Formats a bar as text, filling all six place markers in one arg call so that inserted text is
 * never scanned for markers again.
 */
#include "market/bar.h"

#include "core/number_text.h"

namespace pm::market {

QString toString(const Bar& bar) {
    using core::doubleToShortestQString;
    return QStringLiteral("Bar(%1, o=%2, h=%3, l=%4, c=%5, v=%6)")
        .arg(QString::number(bar.timeMs), doubleToShortestQString(bar.open),
             doubleToShortestQString(bar.high), doubleToShortestQString(bar.low),
             doubleToShortestQString(bar.close), doubleToShortestQString(bar.volume));
}

}  // namespace pm::market
