#pragma once

// Frames shaped like a busy floor, as wire records and as the bytes the live stream carries.

#include <QByteArray>

#include <vector>

#include "api/generated/records.h"

namespace pm::bench {

// Two successive account frames: 200 quotes, 50 positions (20 with trail statuses and exit
// legs), 200 working orders and a liquidation record. The next frame has a few fills and
// closes, orders placed and cancelled.
struct AccountFrames {
    api::AccountFrameWire previous;
    api::AccountFrameWire next;
    // A PbServerFrame account snapshot of each.
    QByteArray previousBytes;
    QByteArray nextBytes;
};
AccountFrames accountFrames();

// One contract's market: a snapshot with 50 levels a side, 100 prints and a day of minutes
// (1440), and an update of two minutes that touch two 240-minute buckets.
struct MarketFrames {
    api::MarketFrameWire snapshot;
    api::MarketFrameWire update;
    // PbServerFrame symbol snapshot and delta, prices in ticks of 0.01.
    QByteArray snapshotBytes;
    QByteArray updateBytes;
};
MarketFrames marketFrames();

inline constexpr std::int64_t kDayStartMs = 1'700'006'400'000;  // 00:00 UTC
inline constexpr double kTick = 0.01;

}  // namespace pm::bench
