#pragma once

// Moving averages and RSI of the closes that a live chart updates cheaply: each call can resume
// from a bar index and write into the line it filled last time. Their seeding differs from the
// study library's (ta.h): the EMA starts at the first close, the RSI at bar `length`.
//
// Calling order: the first call passes an empty `line` (and a fresh carry for `rsi`). After bars
// were appended or the last bar changed, pass `from` = the first bar that may differ (for `rsi`,
// the carry's lastIndex + 1) and the line from the previous call. The functions return true when
// they updated `line` in place (same length as before), so the caller may keep its line object
// and only repaint; false when the line was rebuilt for a new length.

#include <span>
#include <vector>

namespace pm::market::incremental {

// The resume state of one RSI line: the bar after which the totals were taken (-1: none) and
// the smoothed totals (length times the average gain and loss).
struct RsiCarry {
    int lastIndex = -1;
    double gain = 0;
    double loss = 0;

    bool operator==(const RsiCarry&) const = default;
};

bool sma(std::span<const double> closes, int length, std::vector<double>& line, int from = 0);
bool ema(std::span<const double> closes, int length, std::vector<double>& line, int from = 0);
bool rsi(std::span<const double> closes, RsiCarry& carry, int length, std::vector<double>& line,
         int from = 0);

}  // namespace pm::market::incremental
