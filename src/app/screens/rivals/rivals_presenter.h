#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "app/settings/terminal_theme.h"

namespace pm::market {
struct SymbolInfo;
}
namespace pm::app::i18n {
class Fmt;
}
namespace pm::app::terminal {
struct WatchQuote;
}

namespace pm::app::screens::rivals {

inline constexpr int kCardGap = 12;

// How many cards a row holds in the width: ⌊(w + 12) / 312⌋, 1 to 4.
int rivalsColumns(double width);
// The width of each card in a row of `columns`.
double rivalsCardWidth(double width, int columns);

// The change since the day's open in percent; 0 for an open of 0.
double dayChange(const terminal::WatchQuote& quote);

// What a member row shows.
struct RivalRowTexts {
    QString symbol;
    // The contract's name under the symbol; empty when the feed does not know it or the row
    // leads (the badge stands there then).
    QString name;
    bool leading = false;
    QString price;   // "—" without a quote
    QString change;  // "—" without a quote
    QColor changeColour;
};

RivalRowTexts rivalRowTexts(const QString& symbol, const market::SymbolInfo* info,
                            const terminal::WatchQuote* quote, bool leading,
                            const terminal::TerminalTheme& theme, const i18n::Fmt& fmt);

}  // namespace pm::app::screens::rivals
