#pragma once

// The four frames the wire benchmark decodes and encodes, at the sizes a busy floor sends them.

#include <QByteArray>

#include "api/generated/records.h"

namespace pm::bench {

// The "market" channel's snapshot: 400 quotes.
api::PbServerFrame marketSnapshotFrame();
// One contract's snapshot: 1,440 minute bars, 50 levels a side, 200 prints, the bar in progress
// and the day's statistics.
api::PbServerFrame symbolSnapshotFrame();
// The account channel's snapshot: 50 positions (20 with trail statuses and exit legs), 200
// working orders and a liquidation record.
api::PbServerFrame accountSnapshotFrame();
// The reply of the trades method: 5,000 closed trades, every tenth with its fills.
api::ExchangeTradesResponse tradesReply();

}  // namespace pm::bench
