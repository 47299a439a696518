/*
 * Works out the card grid for a width, and the texts and colour of a contract's row from its
 * quote, without touching a widget. The count from rivalsColumns is what rivalsCardWidth divides
 * by, and rivalRowTexts takes its percentage from dayChange.
 */
#include "app/screens/rivals/rivals_presenter.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/terminal/account_feed.h"
#include "market/market_records.h"

namespace pm::app::screens::rivals {

int rivalsColumns(double width) {
    // A column counts as a 300 wide card plus one gap: 636 gives (636 + 12) / 312 = 2.08, so two
    // cards fit.
    const double fit = std::floor((width + kCardGap) / 312.0);
    // Written as a negation so that a NaN width also ends in one column.
    if (!(fit >= 1)) {
        return 1;
    }
    return static_cast<int>(std::min(fit, 4.0));
}

double rivalsCardWidth(double width, int columns) {
    return (width - (columns - 1) * kCardGap) / columns;
}

double dayChange(const terminal::WatchQuote& quote) {
    return quote.dayOpen == 0 ? 0.0 : (quote.last - quote.dayOpen) / quote.dayOpen * 100;
}

RivalRowTexts rivalRowTexts(const QString& symbol, const market::SymbolInfo* info,
                            const terminal::WatchQuote* quote, bool leading,
                            const terminal::TerminalTheme& theme, const i18n::Fmt& fmt) {
    RivalRowTexts texts{.symbol = symbol, .leading = leading};
    if (!leading && info != nullptr) {
        texts.name = info->name;
    }
    const QColor soft = terminal::argb(theme.textMuted());
    if (quote == nullptr) {
        texts.price = QStringLiteral("—");
        texts.change = QStringLiteral("—");
        texts.changeColour = soft;
        return texts;
    }
    // Without contract info the price gets two decimals, and the sign below is judged at the same
    // precision.
    texts.price = fmt.number(quote->last, info != nullptr ? info->decimals : 2);
    texts.change = fmt.percent(dayChange(*quote), {.signed_ = true});
    // Toned by the move since the open, as a price of the contract shows it: a difference of
    // no tick is none.
    const int sign =
        i18n::Fmt::shownSign(quote->last - quote->dayOpen, info != nullptr ? info->decimals : 2);
    texts.changeColour = sign > 0   ? terminal::argb(theme.chart->up)
                         : sign < 0 ? terminal::argb(theme.chart->down)
                                    : soft;
    return texts;
}

}  // namespace pm::app::screens::rivals
