#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "api/generated/records.h"

namespace pm::api {
class Client;
}

namespace pm::app::screens {

// Where the journal reads its days, a day's trades and a bot trade's reasons: the server, through
// the client given, else the app's client. Nothing is kept on the device.
struct JournalSource {
    static constexpr int kDays = 400;
    static constexpr int kTradeLimit = 1000;

    api::Client* client = nullptr;

    // The trading days with closed trades, in the server's order.
    QCoro::Task<std::vector<api::JournalDayWire>> days() const;
    // The trades closed in the UTC day from `dayStartMs` up to, not including, the next, with
    // their fills.
    QCoro::Task<std::vector<api::TradeWire>> trades(std::int64_t dayStartMs) const;
    // Why the bot made the trade.
    QCoro::Task<api::StrategyExplainWire> explain(std::int64_t tradeId) const;

  private:
    api::Client& use() const;
};

}  // namespace pm::app::screens
