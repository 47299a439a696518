#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/settings/voice_line.h"
#include "app/terminal/toast_kind.h"
#include "broker/broker_records.h"
#include "chart/chart_intent.h"
#include "market/market_records.h"

namespace pm::app::terminal {

// One thing that happened to the account: a spoken line and, unless voice only, a toast.
struct FloorAlert {
    shell::VoiceLine line = shell::VoiceLine::orderPlaced;
    std::optional<QString> text;  // none: voice only
    ToastKind kind = ToastKind::info;

    // A fill, close, stop or target hit, or a liquidation.
    bool fill() const;
    // "FloorAlert(buyFilled, Bought 2 CLD at 71.50)"
    QString toString() const;

    friend bool operator==(const FloorAlert&, const FloorAlert&) = default;
};

// What the feed knows of a symbol's prices.
struct QuoteInfo {
    int decimals = 2;
    std::optional<double> last;
    double tick = 0.01;
};
using QuoteLookup = std::function<QuoteInfo(const QString& symbol)>;

// The server's liquidation record of the frame.
struct LiquidationInfo {
    double equity = 0.0;
    double margin = 0.0;
    std::vector<QString> symbols;
};

struct AccountChange {
    const broker::AccountState& previous;
    const broker::AccountState& next;
    const QSet<QString>& botSymbols;
    const std::optional<LiquidationInfo>& liquidation;
    const QuoteLookup& quoteOf;
    bool roundTrip = false;  // the trades version rose
};

// The alerts of one account change, in the order they are to be published.
std::vector<FloorAlert> accountAlerts(const AccountChange& change);

FloorAlert orderMovedAlert(const broker::WorkingOrder& order, int decimals, double newPrice);
FloorAlert bracketAlert(const QString& symbol, chart::BracketKind kind, int decimals,
                        std::optional<double> newPrice, std::optional<double> oldPrice);
FloorAlert trailAlert(const QString& symbol, bool on);

// One outage alert per outage of the exchange feed, none before it was first live, and one
// recovery alert when it is live again.
class FeedAnnouncer {
  public:
    std::optional<FloorAlert> next(market::FeedStatus status);

  private:
    bool wasLive_ = false;
    bool outageAnnounced_ = false;
};

}  // namespace pm::app::terminal
