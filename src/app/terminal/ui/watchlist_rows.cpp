/*
 * Turns column widths and quotes into what a watchlist row shows. Widths become a layout, which
 * watchRowBoxes cuts into one rectangle per shown column. A quote becomes figures and colours,
 * which are stored in a row and read back from it as texts or a sort key. A missing quote travels
 * through as empty figures and ends up as dashes.
 */
#include "app/terminal/ui/watchlist_rows.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/terminal/account_feed.h"

namespace pm::app::terminal {

WatchlistLayout watchlistLayoutFor(double width, double last) {
    return watchlistLayoutFor(width, WatchlistWidths{.last = last});
}

// Symbol, last and percent are kept at any width, so leastWidth adds up only those three. A symbol
// width of 0 counts as not measured.
WatchlistLayout watchlistLayoutFor(double width, const WatchlistWidths& widths) {
    using C = WatchlistColumns;
    // The design's total, corrected by how far each figure column differs from its design width.
    // If full comes to 400 with a change column of 70, a row of 320 shows neither optional column,
    // 350 adds the sparkline and 400 shows both.
    const double full = C::fullWidth() + (widths.last - C::kLast) + (widths.change - C::kChange) +
                        (widths.percent - C::kChangePercent);
    // The sparkline shows where the symbol keeps its least width without the change column.
    return {.sparkline = width >= full - widths.change,
            .change = width >= full,
            .last = widths.last,
            .changeWidth = widths.change,
            .percentWidth = widths.percent,
            .symbolNeed = widths.symbol,
            // A measured symbol's need holds its row's padding; the design's least symbol not.
            .leastWidth = (widths.symbol > 0 ? widths.symbol : C::kSymbol + C::kPadding) +
                          widths.last + widths.percent};
}

WatchRowBoxes watchRowBoxes(const QRectF& row, WatchlistLayout layout, bool rtl) {
    using C = WatchlistColumns;
    const double top = row.top();
    const double height = row.height();
    // From here x is counted from the row's own left edge, while top is already the row's; place()
    // adds the left edge at the end.
    double end = row.width() - C::kRowPadding;
    // Each call cuts a slot off the right end, so the order of the calls is the order of the
    // columns from right to left. With end at 290, a width of 60 gives 230 to 290 and leaves end
    // at 230.
    const auto take = [&](double width) {
        end -= width;
        return QRectF(end, top, width, height);
    };
    WatchRowBoxes boxes;
    boxes.percent = take(layout.percentWidth);
    if (layout.change) {
        boxes.change = take(layout.changeWidth);
    }
    boxes.last = take(layout.last);
    if (layout.sparkline) {
        const QRectF slot = take(C::kSparkline + kWatchSparklineGap);
        boxes.sparkline =
            QRectF(slot.left() + kWatchSparklineGap, top + (height - kWatchSparklineHeight) / 2,
                   C::kSparkline, kWatchSparklineHeight);
    }
    // The symbol gets what is left over; in a row too narrow for the figures that is zero, not a
    // negative width.
    boxes.symbol = QRectF(C::kRowPadding, top, std::max(0.0, end - C::kRowPadding), height);
    const double left = row.left();
    const double width = row.width();
    const auto place = [&](QRectF& box) {
        // Right to left mirrors the box within the row: in a row at 100, 300 wide, a box from 230
        // to 290 starts at 330, or at 110 when mirrored.
        box.moveLeft(rtl ? left + width - box.right() : left + box.left());
    };
    place(boxes.symbol);
    place(boxes.last);
    place(boxes.percent);
    if (boxes.sparkline) {
        place(*boxes.sparkline);
    }
    if (boxes.change) {
        place(*boxes.change);
    }
    return boxes;
}

WatchRowColors WatchRowColors::of(const TerminalTheme& theme) {
    return {.up = argb(theme.chart->up),
            .down = argb(theme.chart->down),
            .muted = argb(theme.textMuted()),
            .primary = argb(theme.textPrimary())};
}

WatchFigures watchFiguresOf(const WatchQuote* quote, const WatchRowColors& colors, int decimals) {
    WatchFigures figures{
        .lastColor = colors.primary, .changeColor = colors.muted, .percentColor = colors.muted};
    if (quote == nullptr) {
        return figures;
    }
    const double change = quote->last - quote->dayOpen;
    // A day open of zero would divide by zero, so the percent is 0 while the change is still the
    // whole last price.
    const double percent = quote->dayOpen == 0 ? 0.0 : change / quote->dayOpen * 100.0;
    figures.last = quote->last;
    figures.change = change;
    figures.changePercent = percent;
    // Zero, and a figure that shows as zero, counts as up; a NaN figure (a broken quote) is
    // neither and reads as down.
    const auto colourOf = [&](double value, int shown) {
        if (std::isnan(value)) {
            return colors.down;
        }
        return i18n::Fmt::shownSign(value, shown) >= 0 ? colors.up : colors.down;
    };
    // Each figure is judged at its own decimals, so the two colours can differ: -0.004 on an open
    // of 100 is down at three decimals, but its percent shows as zero and is up.
    figures.changeColor = colourOf(change, decimals);
    figures.percentColor = colourOf(percent, 2);
    return figures;
}

// The reverse of setWatchFigures; a figure added to one must be added to the other or it is lost
// on the way.
WatchFigures watchFiguresOf(const WatchRowView& row) {
    return {.last = row.last,
            .change = row.change,
            .changePercent = row.changePercent,
            .lastColor = row.lastColor,
            .changeColor = row.changeColor,
            .percentColor = row.percentColor};
}

// Empty figures overwrite too, so a row whose quote has gone doesn't keep old prices. Name, closes
// and selection stay as they are.
void setWatchFigures(WatchRowView& row, const WatchFigures& figures) {
    row.last = figures.last;
    row.change = figures.change;
    row.changePercent = figures.changePercent;
    row.lastColor = figures.lastColor;
    row.changeColor = figures.changeColor;
    row.percentColor = figures.percentColor;
}

WatchRowView watchRowOf(const market::SymbolInfo& info, const WatchQuote* quote,
                        std::shared_ptr<const std::vector<double>> closes, bool selected,
                        const WatchRowColors& colors) {
    WatchRowView row{.symbol = info.symbol,
                     .name = info.name,
                     .decimals = info.decimals,
                     .closes = std::move(closes),
                     .selected = selected};
    setWatchFigures(row, watchFiguresOf(quote, colors, info.decimals));
    return row;
}

WatchRowTexts watchRowTexts(const WatchRowView& row, const i18n::Fmt& fmt) {
    static const QString kDash = QStringLiteral("—");
    // The last price alone decides between dashes and numbers.
    if (!row.last) {
        return {.last = kDash, .change = kDash, .percent = kDash};
    }
    return {
        .last = fmt.number(*row.last, row.decimals),
        .change = fmt.signed_(row.change.value_or(0.0), row.decimals),
        .percent = fmt.percent(row.changePercent.value_or(0.0), {.decimals = 2, .signed_ = true})};
}

// Columns are numbered as in WatchColumn, which has no sparkline, unlike the model's five columns.
// A number outside it gives no key.
std::optional<SortKey> watchSortKey(const WatchRowView& row, int column) {
    switch (static_cast<WatchColumn>(column)) {
        case WatchColumn::symbol:
            return SortKey(row.symbol);
        case WatchColumn::last:
            return sortKeyOf(row.last);
        case WatchColumn::change:
            return sortKeyOf(row.change);
        case WatchColumn::changePercent:
            return sortKeyOf(row.changePercent);
    }
    return std::nullopt;
}

// dropRow counts the moved row as still in place, the result counts without it: from 1, a drop at
// 4 gives 3, and a drop at 1 or 2 gives 1, no move.
int watchDropIndex(int from, int dropRow) {
    return dropRow > from ? dropRow - 1 : dropRow;
}

}  // namespace pm::app::terminal
