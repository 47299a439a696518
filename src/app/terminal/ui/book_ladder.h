#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

#include "market/market_records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {

// Which sides of the book the ladder shows.
enum class BookSides { both, bids, asks };

QString bookSidesName(BookSides sides);

// The price step of the book's contract: its tick and decimals, 0.01 and 2 without a usable one.
struct BookPricing {
    double tick = 0.01;
    int decimals = 2;

    static BookPricing of(const std::optional<market::SymbolInfo>& contract);
};

// The colours the ladder draws with, taken from the theme by the view.
struct LadderPalette {
    QColor up;
    QColor down;
    QColor soft;
    QColor divider;
};

// Heights and widths of the ladder, in points.
struct LadderMetrics {
    static constexpr double kRowHeight = 22;
    static constexpr double kMiddleHeight = 44;
    static constexpr double kFooterHeight = 46;
    static constexpr double kPressureBarHeight = 6;
    static constexpr double kPressureGap = 2;
    static constexpr double kDepthOpacity = 0.12;
    static constexpr double kInset = 8;
};

// The three columns (price at the left, size and cumulative size at the right) of a row of this
// width; the column captions use them too.
struct LadderColumns {
    double priceLeft;
    double sizeRight;
    double totalRight;

    static LadderColumns of(double width);
};

// Rows per side that fit a ladder area of this height.
int ladderRowsPerSide(double height, BookSides sides);

struct LadderInput {
    const market::OrderBook& book;
    BookSides sides = BookSides::both;
    int group = 1;
    BookPricing pricing;
    double last = 0;
    bool upTick = true;
    double width = 0;
    double height = 0;
};

// One level row: its box, the depth bar behind it and its three texts.
struct LadderLevelRow {
    bool ask = false;
    QRectF rect;
    QRectF depthBar;
    QString price;
    QString size;
    QString total;
};

// Everything the ladder paints, computed from the book alone: a paintEvent only draws it.
struct LadderLayout {
    std::vector<LadderLevelRow> rows;  // top to bottom: farthest ask first, farthest bid last
    QRectF middle;
    QString lastText;  // "—" without a trade
    QColor lastColor;
    QRectF spreadRect;
    QString spreadText;  // empty without both sides
    double askTotal = 0;
    double bidTotal = 0;
    double bidShare = 0.5;
    QRectF footerText;
    QString bidsShareText;
    QString asksShareText;
    int bidWeight = 500;
    int askWeight = 500;
    QRectF bidBar;
    QRectF askBar;
    LadderPalette palette;
};

LadderLayout layoutLadder(const LadderInput& input, const LadderPalette& palette,
                          const i18n::Fmt& fmt, const i18n::Translations& texts);

// The grouping menu's multipliers, and the step text of one (multiplier × tick).
inline constexpr int kGroupMultipliers[] = {1, 2, 5, 10, 25};
QString groupStepText(int multiplier, const BookPricing& pricing, const i18n::Fmt& fmt);

// The direction of the last price: which colour the middle row draws it in.
struct LastTick {
    std::optional<QString> seenSymbol;
    std::optional<double> lastSeen;
    bool upTick = true;

    // One market notification. True when the contract changed: the last price is forgotten
    // and the caller resets its grouping.
    bool onMarket(const std::optional<QString>& symbol, double last);
};

// One row of the trades list.
struct PrintRow {
    QString price;
    QString size;
    QString time;  // UTC, with seconds
    bool buy = true;
};

PrintRow printRowOf(const market::TradePrint& print, const BookPricing& pricing,
                    const i18n::Fmt& fmt);

}  // namespace pm::app::terminal
