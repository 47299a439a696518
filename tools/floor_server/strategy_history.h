#pragma once

#include <QString>

#include <cstdint>
#include <map>

#include "floor_server/minute_series.h"

namespace pm::floor {

struct FloorState;

// The floor's completed minute bars as bots, backtests and replays read them (in price units).
// A UTC day is made into one shared chunk once the floor has a bar past it, and never again;
// the bars after the last such day are one more chunk, made anew only when the floor completed
// a bar since (so the bots of one minute share one copy of it). Nothing here runs off the server
// thread; the chunks it hands out never change, so workers may read them.
class FloorMinuteHistory {
  public:
    // The contract's completed bars opened in [sinceMs, untilMs); empty for an unknown one.
    MinuteSeries series(const FloorState& state, const QString& symbol, std::int64_t sinceMs,
                        std::int64_t untilMs);

  private:
    struct Contract {
        std::map<std::int64_t, MinuteSeries::Chunk> days;  // by the day's start, completed
        MinuteSeries::Chunk rest;                          // after the last completed day
        std::optional<std::int64_t> lastMs;                // the newest bar taken
    };
    void refresh(const FloorState& state, const QString& symbol, Contract& contract);

    std::map<QString, Contract> contracts_;
    std::int64_t epoch_ = -1;
};

// The floor's one history of the strategy endpoint.
FloorMinuteHistory& minuteHistory(const FloorState& state);

}  // namespace pm::floor
