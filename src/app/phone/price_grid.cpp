#include "app/phone/price_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "core/number_text.h"

namespace pm::app::phone {

PriceGrid PriceGrid::of(const terminal::AccountFeed& feed, const terminal::SymbolDesk& desk,
                        const QString& symbol) {
    return of(feed.quotes(), feed.contracts(), desk.contract(), symbol);
}

PriceGrid PriceGrid::of(const QHash<QString, terminal::WatchQuote>& quotes,
                        const std::vector<market::SymbolInfo>& contracts,
                        const std::optional<market::SymbolInfo>& deskContract,
                        const QString& symbol) {
    const market::SymbolInfo* found = nullptr;
    if (const auto quote = quotes.constFind(symbol); quote != quotes.constEnd()) {
        found = &quote->info;
    } else {
        for (const market::SymbolInfo& info : contracts) {
            if (info.symbol == symbol) {
                found = &info;
                break;
            }
        }
    }
    if (found != nullptr && found->tickSize > 0) {
        return {.tick = found->tickSize, .decimals = found->decimals};
    }
    const double tick = deskContract && deskContract->tickSize > 0 ? deskContract->tickSize : 0.01;
    return {.tick = tick, .decimals = market::ContractSpecs::decimalsForTick(tick)};
}

int PriceGrid::ticks(double from, double to) const {
    const double count = std::round((to - from) / tick);
    if (!std::isfinite(count)) {
        return 0;
    }
    constexpr double kLimit = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(count, -kLimit, kLimit));
}

double PriceGrid::snap(double price) const {
    if (!std::isfinite(price)) {
        return price;
    }
    const double onGrid = std::round(price / tick) * tick;
    return core::toQStringAsFixed(onGrid, std::clamp(decimals, 0, 20)).toDouble();
}

QString PriceGrid::field(double price) const {
    return core::toQStringAsFixed(price, std::clamp(decimals, 0, 20));
}

QString PriceGrid::format(double price) const {
    return i18n::Fmt::current().number(price, decimals);
}

std::optional<double> typedPrice(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<double> parsed = i18n::Fmt::current().parse(trimmed);
    if (parsed && *parsed > 0) {
        return parsed;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace pm::app::phone
