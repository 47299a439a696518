/*
 * Turns an order book and an area size into ready-made rectangles, texts and colours, with no
 * widget or painter involved. layoutLadder works out how many rows fit, sideOf groups and sums
 * each shown side, and levelRow turns each level into a box, a bar and three texts. The same
 * function then stacks asks, middle strip and bids by a running y and places the footer. LastTick
 * is the one piece that remembers anything between calls; the rest depends on its arguments alone.
 */
#include "app/terminal/ui/book_ladder.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QTimeZone>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/terminal/floor_mapping.h"

namespace pm::app::terminal {
namespace {

using M = LadderMetrics;

// levels[i] and cumulative[i] describe the same level, with index 0 nearest the middle of the
// ladder. The total equals the last cumulative value, or 0 for an empty side.
struct Side {
    std::vector<market::BookLevel> levels;
    std::vector<double> cumulative;
    double total = 0;
};

// The cut to the visible rows comes before the summing, so the total covers shown levels and not
// the whole book. Grouped sizes 5, 3 and 2 with two rows give cumulative 5 and 8, and a total of
// 8.
Side sideOf(const std::vector<market::BookLevel>& levels, bool asks, int rows,
            const LadderInput& input) {
    Side side;
    auto grouped = groupLevels(levels, input.group, asks, input.pricing.tick);
    if (static_cast<int>(grouped.size()) > rows) {
        grouped.resize(static_cast<std::size_t>(rows));
    }
    side.cumulative.reserve(grouped.size());
    for (const auto& level : grouped) {
        side.total += level.size;
        side.cumulative.push_back(side.total);
    }
    side.levels = std::move(grouped);
    return side;
}

// A share of 0.6234 becomes 623. The floor of 1 leaves even an empty side a sliver of the pressure
// bar: shares 0 and 1 give weights 1 and 1000.
int pressureWeight(double share) {
    return std::max(1, static_cast<int>(std::lround(share * 1000)));
}

LadderLevelRow levelRow(const market::BookLevel& level, double cumulative, double maxCum, bool ask,
                        double y, const LadderInput& input, const i18n::Fmt& fmt) {
    const double width = input.width;
    // Both sides are scaled by the same maxCum, so their bars can be compared. With a width of
    // 200, a cumulative 25 out of 100 gives a bar of 50 starting at x = 150. A maxCum of 0 gives
    // no bar instead of a division by zero.
    const double fraction = maxCum > 0 ? std::clamp(cumulative / maxCum, 0.0, 1.0) : 0.0;
    const double barWidth = width * fraction;
    return {
        .ask = ask,
        .rect = QRectF(0, y, width, M::kRowHeight),
        .depthBar = QRectF(width - barWidth, y, barWidth, M::kRowHeight),
        .price = fmt.number(level.price, input.pricing.decimals),
        .size = fmt.number(level.size, 0),
        .total = fmt.number(cumulative, 0),
    };
}

}  // namespace

QString bookSidesName(BookSides sides) {
    switch (sides) {
        case BookSides::both:
            return QStringLiteral("both");
        case BookSides::bids:
            return QStringLiteral("bids");
        case BookSides::asks:
            return QStringLiteral("asks");
    }
    return {};
}

BookPricing BookPricing::of(const std::optional<market::SymbolInfo>& contract) {
    BookPricing pricing;
    // A zero, negative, infinite or NaN tick keeps the default step, while the decimals are still
    // taken from the contract.
    if (contract && std::isfinite(contract->tickSize) && contract->tickSize > 0) {
        pricing.tick = contract->tickSize;
    }
    if (contract) {
        pricing.decimals = contract->decimals;
    }
    return pricing;
}

// A width of 316 leaves 300 inside the insets, so the edges are 8, 208 and 308. Below twice the
// inset, all three collapse onto the left inset.
LadderColumns LadderColumns::of(double width) {
    const double inner = std::max(0.0, width - 2 * M::kInset);
    return {.priceLeft = M::kInset,
            .sizeRight = M::kInset + inner * 2 / 3,
            .totalRight = M::kInset + inner};
}

int ladderRowsPerSide(double height, BookSides sides) {
    // A height of 310 leaves 220 after the middle and footer, which is 10 rows: 10 for a single
    // side, 5 each for both.
    const double fit = std::floor((height - M::kMiddleHeight - M::kFooterHeight) / M::kRowHeight);
    // Clamped as a double first: a huge or non-finite height must not overflow the int.
    const int n = std::isfinite(fit) ? static_cast<int>(std::clamp(fit, 1.0, 100000.0)) : 1;
    return sides == BookSides::both ? std::max(1, n / 2) : n;
}

LadderLayout layoutLadder(const LadderInput& input, const LadderPalette& palette,
                          const i18n::Fmt& fmt, const i18n::Translations& texts) {
    LadderLayout out;
    out.palette = palette;
    const int n = ladderRowsPerSide(input.height, input.sides);
    // A hidden side stays empty with total 0, so it adds no rows and the shown side takes the
    // whole pressure share.
    const Side asks =
        input.sides == BookSides::bids ? Side{} : sideOf(input.book.asks, true, n, input);
    const Side bids =
        input.sides == BookSides::asks ? Side{} : sideOf(input.book.bids, false, n, input);
    out.askTotal = asks.total;
    out.bidTotal = bids.total;
    const double maxCum = std::max(asks.total, bids.total);

    out.rows.reserve(asks.levels.size() + bids.levels.size());
    double y = 0;
    // The test reads i before the decrement, so the unsigned index ends at 0 without wrapping and
    // an empty side skips the loop.
    for (std::size_t i = asks.levels.size(); i-- > 0;) {
        out.rows.push_back(
            levelRow(asks.levels[i], asks.cumulative[i], maxCum, true, y, input, fmt));
        y += M::kRowHeight;
    }
    out.middle = QRectF(0, y, input.width, M::kMiddleHeight);
    y += M::kMiddleHeight;
    for (std::size_t i = 0; i < bids.levels.size(); ++i) {
        out.rows.push_back(
            levelRow(bids.levels[i], bids.cumulative[i], maxCum, false, y, input, fmt));
        y += M::kRowHeight;
    }

    const bool traded = input.last > 0;
    out.lastText = traded ? fmt.number(input.last, input.pricing.decimals) : QStringLiteral("—");
    out.lastColor = !traded ? palette.soft : input.upTick ? palette.up : palette.down;
    const auto bestBid = input.book.bestBid();
    const auto bestAsk = input.book.bestAsk();
    // Best prices come from the ungrouped book, so the spread keeps its value when the grouping
    // changes or a side is hidden.
    if (bestBid && bestAsk) {
        out.spreadText = fmt.number(*bestAsk - *bestBid, input.pricing.decimals);
    }
    const auto columns = LadderColumns::of(input.width);
    out.spreadRect = QRectF(columns.sizeRight, out.middle.top(),
                            columns.totalRight - columns.sizeRight, out.middle.height());

    const double sum = asks.total + bids.total;
    // With nothing on either side the share is an even 0.5.
    out.bidShare = sum > 0 ? bids.total / sum : 0.5;
    out.bidsShareText =
        texts.book.bidsShare({.percent = fmt.percent(out.bidShare * 100, {.decimals = 2})});
    out.asksShareText =
        texts.book.asksShare({.percent = fmt.percent((1 - out.bidShare) * 100, {.decimals = 2})});
    out.bidWeight = pressureWeight(out.bidShare);
    out.askWeight = pressureWeight(1 - out.bidShare);

    // The footer sits at the bottom of the area, below the rows that fit.
    const double footerTop = std::max(y, input.height - M::kFooterHeight);
    const double inner = std::max(0.0, input.width - 2 * M::kInset);
    out.footerText = QRectF(M::kInset, footerTop + 8, inner, 16);
    const double barTop = footerTop + M::kFooterHeight - 10 - M::kPressureBarHeight;
    const double barSpace = std::max(0.0, inner - M::kPressureGap);
    // Weights 600 and 400 over 298 of bar space give 178.8 to the bids. The asks take the
    // remainder, so bars and gap fill the inner width exactly.
    const double bidWidth = barSpace * out.bidWeight / (out.bidWeight + out.askWeight);
    out.bidBar = QRectF(M::kInset, barTop, bidWidth, M::kPressureBarHeight);
    out.askBar = QRectF(M::kInset + bidWidth + M::kPressureGap, barTop, barSpace - bidWidth,
                        M::kPressureBarHeight);
    return out;
}

QString groupStepText(int multiplier, const BookPricing& pricing, const i18n::Fmt& fmt) {
    return fmt.number(multiplier * pricing.tick, pricing.decimals);
}

// The old price is dropped before the comparison, so a new contract's first price is not measured
// against the previous contract's. An unchanged price keeps the earlier direction: 100, 101, 101
// stays an up tick.
bool LastTick::onMarket(const std::optional<QString>& symbol, double last) {
    const bool switched = symbol != seenSymbol;
    if (switched) {
        seenSymbol = symbol;
        lastSeen.reset();
    }
    if (lastSeen && last != *lastSeen) {
        upTick = last > *lastSeen;
    }
    lastSeen = last;
    return switched;
}

PrintRow printRowOf(const market::TradePrint& print, const BookPricing& pricing,
                    const i18n::Fmt& fmt) {
    return {.price = fmt.number(print.price, pricing.decimals),
            .size = fmt.number(print.size, 0),
            .time = fmt.timeSeconds(QDateTime::fromMSecsSinceEpoch(print.timeMs, QTimeZone::utc())),
            .buy = print.aggressor == market::Aggressor::buy};
}

}  // namespace pm::app::terminal
