#include "market/bar.h"

#include "core/number_text.h"

namespace pm::market {

QString toString(const Bar& bar) {
    using core::dartDoubleToQString;
    return QStringLiteral("Bar(%1, o=%2, h=%3, l=%4, c=%5, v=%6)")
        .arg(QString::number(bar.timeMs), dartDoubleToQString(bar.open),
             dartDoubleToQString(bar.high), dartDoubleToQString(bar.low),
             dartDoubleToQString(bar.close), dartDoubleToQString(bar.volume));
}

}  // namespace pm::market
