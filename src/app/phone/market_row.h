#pragma once

// What one contract row of the phone's Markets lists shows: the price, the day's change and its
// tone, whether the sparkline fits, and the watch toggle. Widget-free.

#include <QString>

#include <optional>

#include "market/market_records.h"

namespace pm::app::terminal {
struct WatchQuote;
}

namespace pm::app::phone {

enum class RowTone { up, down, soft };

struct MarketRowView {
    static constexpr int kMinHeight = 56;
    static constexpr int kStartPadding = 12;
    static constexpr int kIconSize = 28;
    static constexpr int kSparklineMinRowWidth = 330;
    static constexpr int kSparklineWidth = 48;
    static constexpr int kSparklineHeight = 26;
    static constexpr double kSparklineStroke = 1.2;
    static constexpr int kPriceColumn = 104;
    static constexpr int kToggle = 48;

    QString symbol;
    QString name;
    QString price;   // "—" without a quote
    QString change;  // "+1.25 (+0.50%)", "—" without a quote
    RowTone tone = RowTone::soft;
    bool sparkline = false;
    // The watch toggle ("watch:<symbol>").
    char16_t toggleIcon = 57661;
    int toggleSize = 22;
    RowTone toggleTone = RowTone::soft;
    QString toggleTip;
    bool toggleWatches = true;  // a press watches; else it unwatches
};

struct MarketRowInput {
    market::SymbolInfo contract;
    std::optional<double> last;  // the quote's, none without one
    std::optional<double> dayOpen;
    bool watched = false;
    bool watchlistMode = false;
    int rowWidth = 0;
};

MarketRowView marketRowView(const MarketRowInput& input);

}  // namespace pm::app::phone
