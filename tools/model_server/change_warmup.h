#pragma once

// How far back a strategy reads bars before a backtest's span (its warm-up, as the floor counts
// it: every line's lookback on its timeframes), so that a reply to a backtest the floor refused
// as `lookbackTooLong` can say which changed line reads too far and what would pass.

#include <QString>

#include <optional>

namespace pm::models {

// The warm-up of a strategy text in minutes; none for a text that does not check.
std::optional<double> warmUpMinutes(const QString& text);

// Why a change reads too far back and what would pass: the line it changed that reaches past
// `limitDays` (`statement`, as it is in `changed`), its warm-up in days, and the value of the
// number the change set in it that passes (none where no value between the old one and the new
// one does).
struct TooFarBack {
    QString statement;
    double days = 0;
    QString number;  // the number as the change wrote it: "200"
    std::optional<double> passes;
    bool added = false;  // the line is one the change added
    // The line as it was passes where only its timeframe changed: that timeframe ("1h").
    std::optional<QString> timeframeWas;
};
std::optional<TooFarBack> tooFarBack(const QString& original, const QString& changed,
                                     double limitDays);

}  // namespace pm::models
