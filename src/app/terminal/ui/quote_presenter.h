#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "market/market_records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::terminal {

// How a change is coloured: soft when absent or when it shows as zero with its decimals, up
// above zero, down below it.
enum class ChangeTone { soft, up, down };

ChangeTone toneOf(std::optional<double> change, int decimals);
QColor toneColour(ChangeTone tone, const TerminalTheme& theme);
// The strong text colour (textStrong, else text).
QColor strongColour(const TerminalTheme& theme);
// The soft text colour (textSoft, else text).
QColor softColour(const TerminalTheme& theme);

// "+1.25 (+1.25%)", "−0.50 (−0.50%)" with U+2212, "0.00 (0.00%)"; each figure signed as it shows
// ("+0.01 (0.00%)"); "—" when the change or the percent is absent.
QString quoteChangeText(std::optional<double> change, std::optional<double> percent, int decimals,
                        const i18n::Fmt& fmt, const i18n::Translations& texts);
// "1.00 · 100.0 bps": ask less bid, and in basis points of the mid (0 when the mid is not
// above zero); "—" without both sides.
QString touchSpreadText(std::optional<double> bid, std::optional<double> ask, int decimals,
                        const i18n::Fmt& fmt, const i18n::Translations& texts);
// Where the last price lies in the day's range, 0 to 1; 0.5 for a flat range.
double dayRangePosition(double last, double low, double high);

// A rival's own change since its open, signed with one decimal; "—" without a quote.
struct RivalFigure {
    QString text;
    ChangeTone tone = ChangeTone::soft;
    friend bool operator==(const RivalFigure&, const RivalFigure&) = default;
};
RivalFigure rivalFigure(const WatchQuote* quote, const i18n::Fmt& fmt);

// The data credit's address when a tap may open it: https anywhere; plain http only to a
// loopback host, and only when `allowLoopbackHttp` (development builds talking to a local
// server). Anything else (no address, javascript:, file:, data:, other schemes, no host) is
// shown as plain text.
std::optional<QUrl> openableCreditUrl(const std::optional<QString>& address,
                                      bool allowLoopbackHttp);

// What the quote card reads of the desk and the feed.
struct QuoteInput {
    std::optional<market::SymbolInfo> contract;
    double last = 0;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<DayStats> dayStats;
    // The contract's own quote in the feed (its day's open).
    std::optional<WatchQuote> quote;

    static QuoteInput of(const SymbolDesk& desk);
};

struct QuoteRange {
    QString low;
    QString high;
    double position = 0.5;
    friend bool operator==(const QuoteRange&, const QuoteRange&) = default;
};

// One of the figure rows: label, value and the value's colour.
enum class QuoteValueColour { strong, change, bid, ask };
struct QuoteRow {
    QString label;
    QString value;
    QuoteValueColour colour = QuoteValueColour::strong;
    friend bool operator==(const QuoteRow&, const QuoteRow&) = default;
};

// The card's texts and colour choices; `waiting` when there is no contract or no positive last
// price, and then nothing else is set.
struct QuotePresentation {
    bool waiting = true;
    QString symbol;
    QString name;
    int decimals = 2;
    std::optional<double> change;
    std::optional<double> percent;
    ChangeTone tone = ChangeTone::soft;
    QString changeText;
    // The price line's arrow: only for a change that is present and not zero.
    std::optional<ChangeTone> arrow;
    QString lastText;
    // The last price in the strong colour (the change colour is the soft one).
    bool lastStrong = true;
    QString bidText;
    QString askText;
    QString spreadText;
    std::optional<QuoteRange> range;
    std::vector<QuoteRow> rows;
    friend bool operator==(const QuotePresentation&, const QuotePresentation&) = default;
};

QuotePresentation presentQuote(const QuoteInput& input, const i18n::Fmt& fmt,
                               const i18n::Translations& texts);

// The sparkline's points: the day path followed by the last price, or none for an empty path.
std::vector<double> quoteSparkline(const std::vector<double>& dayPath, double last);

}  // namespace pm::app::terminal
