#include "app/screens/journal/journal_source.h"

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/screens/journal/journal_figures.h"

namespace pm::app::screens {

api::Client& JournalSource::use() const {
    return client != nullptr ? *client : auth::client();
}

QCoro::Task<std::vector<api::JournalDayWire>> JournalSource::days() const {
    // The request always asks for 400 days: the field is fixed in the record.
    return use().exchange.journal();
}

QCoro::Task<std::vector<api::TradeWire>> JournalSource::trades(std::int64_t dayStartMs) const {
    api::ExchangeTradesRequest request{.limit = kTradeLimit,
                                       .beforeMs = dayStartMs + journal::kDayMs,
                                       .sinceMs = dayStartMs,
                                       .fills = true};
    return use().exchange.trades(std::move(request));
}

QCoro::Task<api::StrategyExplainWire> JournalSource::explain(std::int64_t tradeId) const {
    return use().strategy.explain(tradeId);
}

}  // namespace pm::app::screens
