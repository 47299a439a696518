#include "app/phone/price_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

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

namespace price_grid {

// A price as the decimal a trader wrote: the shortest text that reads back as the double, in
// whole units of 10^-scale. 0.15 is 15 at scale 2, not 0.1499999999999999944.
struct Decimal {
    std::int64_t units = 0;
    int scale = 0;
};

constexpr int kMaxScale = 18;

std::optional<Decimal> decimalOf(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    char text[64];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    if (written.ec != std::errc()) {
        return std::nullopt;
    }
    const std::string shortest(text, written.ptr);
    std::string digits;
    int scale = 0;
    int exponent = 0;
    bool negative = false;
    bool fraction = false;
    for (std::size_t i = 0; i < shortest.size(); ++i) {
        const char c = shortest[i];
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            exponent = std::stoi(shortest.substr(i + 1));
            break;
        } else {
            digits += c;
            scale += fraction ? 1 : 0;
        }
    }
    scale -= exponent;
    for (; scale < 0; ++scale) {
        digits += '0';
    }
    if (scale > kMaxScale || digits.size() > 18) {
        return std::nullopt;
    }
    std::int64_t units = 0;
    for (const char d : digits) {
        units = units * 10 + (d - '0');
    }
    return Decimal{.units = negative ? -units : units, .scale = scale};
}

// Both at the larger scale; none when that does not fit.
std::optional<std::int64_t> unitsAt(const Decimal& value, int scale) {
    std::int64_t units = value.units;
    for (int s = value.scale; s < scale; ++s) {
        if (__builtin_mul_overflow(units, 10, &units)) {
            return std::nullopt;
        }
    }
    return units;
}

// numerator / denominator to the nearest whole number, halves away from zero.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    const bool negative = (numerator < 0) != (denominator < 0);
    const std::uint64_t n = numerator < 0 ? 0 - static_cast<std::uint64_t>(numerator)
                                          : static_cast<std::uint64_t>(numerator);
    const std::uint64_t d = denominator < 0 ? 0 - static_cast<std::uint64_t>(denominator)
                                            : static_cast<std::uint64_t>(denominator);
    std::uint64_t q = n / d;
    if (n % d >= d - n % d) {
        ++q;
    }
    const auto whole = static_cast<std::int64_t>(
        std::min<std::uint64_t>(q, std::numeric_limits<std::int64_t>::max()));
    return negative ? -whole : whole;
}

// Whole ticks in `span` (to the nearest, halves away from zero), counted on the decimals of
// span and tick; none when they do not fit in integers.
struct TickCount {
    std::int64_t ticks = 0;
    std::int64_t tickUnits = 0;
    int scale = 0;
};
std::optional<TickCount> wholeTicks(const Decimal& span, double tick) {
    const std::optional<Decimal> step = decimalOf(tick);
    if (!step || step->units <= 0) {
        return std::nullopt;
    }
    const int scale = std::max(span.scale, step->scale);
    const std::optional<std::int64_t> spanUnits = unitsAt(span, scale);
    const std::optional<std::int64_t> tickUnits = unitsAt(*step, scale);
    if (!spanUnits || !tickUnits) {
        return std::nullopt;
    }
    return TickCount{
        .ticks = roundedQuotient(*spanUnits, *tickUnits), .tickUnits = *tickUnits, .scale = scale};
}

std::optional<Decimal> difference(double from, double to) {
    const std::optional<Decimal> a = decimalOf(from);
    const std::optional<Decimal> b = decimalOf(to);
    if (!a || !b) {
        return std::nullopt;
    }
    const int scale = std::max(a->scale, b->scale);
    const std::optional<std::int64_t> x = unitsAt(*a, scale);
    const std::optional<std::int64_t> y = unitsAt(*b, scale);
    std::int64_t span = 0;
    if (!x || !y || __builtin_sub_overflow(*y, *x, &span)) {
        return std::nullopt;
    }
    return Decimal{.units = span, .scale = scale};
}

double valueOf(std::int64_t units, int scale) {
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? 0 - static_cast<std::uint64_t>(units)
                                                 : static_cast<std::uint64_t>(units));
    if (scale > 0) {
        if (static_cast<int>(digits.size()) <= scale) {
            digits.insert(0, static_cast<std::size_t>(scale + 1) - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    }
    if (negative) {
        digits.insert(0, 1, '-');
    }
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

int clampedInt(double count) {
    if (!std::isfinite(count)) {
        return 0;
    }
    constexpr double kLimit = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(count, -kLimit, kLimit));
}

}  // namespace price_grid

int PriceGrid::ticks(double from, double to) const {
    // In whole ticks of the written decimals: 0.15 from 0 on a 0.1 grid is 1.5 ticks, so 2,
    // where the binary quotient 1.4999999999999998 would give 1.
    if (const auto span = price_grid::difference(from, to)) {
        if (const auto count = price_grid::wholeTicks(*span, tick)) {
            return price_grid::clampedInt(static_cast<double>(count->ticks));
        }
    }
    return price_grid::clampedInt(std::round((to - from) / tick));
}

double PriceGrid::snap(double price) const {
    if (!std::isfinite(price)) {
        return price;
    }
    double onGrid = std::round(price / tick) * tick;
    if (const auto written = price_grid::decimalOf(price)) {
        if (const auto count = price_grid::wholeTicks(*written, tick)) {
            std::int64_t units = 0;
            if (!__builtin_mul_overflow(count->ticks, count->tickUnits, &units)) {
                onGrid = price_grid::valueOf(units, count->scale);
            }
        }
    }
    return core::doubleToFixedQString(onGrid, std::clamp(decimals, 0, 20)).toDouble();
}

QString PriceGrid::field(double price) const {
    return core::doubleToFixedQString(price, std::clamp(decimals, 0, 20));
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
