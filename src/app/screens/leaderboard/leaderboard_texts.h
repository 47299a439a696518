#pragma once

#include <QString>
#include <QTimeZone>

#include <cstdint>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

namespace pm::app::screens {

// The span of a period for the leaderboard's subtitle: the day from 00:00 UTC, the week from
// Monday 00:00 UTC, with the start in the zone's time when the zone is off UTC now.
QString leaderSpan(const i18n::Translations& texts, const i18n::Fmt& fmt, api::LeaderPeriod period,
                   std::int64_t nowMs, const QTimeZone& zone);

// wins / trades x 100 as a whole number (halves away from zero); 0 without trades.
int winRate(const api::LeaderRow& row);

// A figure and how it is drawn.
struct LeaderFigure {
    QString text;
    std::uint32_t colour = 0;
    bool bold = false;
};

// What one row shows, in the current language and number format.
struct LeaderRowTexts {
    LeaderFigure rank;  // accent and bold for 1 to 3, else soft
    QString handle;
    LeaderFigure trades;
    LeaderFigure winRate;
    LeaderFigure gross;
    LeaderFigure fees;
    LeaderFigure net;
    // "{trades} · {winRate} won · fees {fees}" of the narrow row.
    QString summary;
};
LeaderRowTexts leaderRowTexts(const api::LeaderRow& row, const terminal::TerminalTheme& theme);

// Whether a "···" gap line goes between two consecutive rows (ranks left out between them).
bool leaderGapBetween(const api::LeaderRow& above, const api::LeaderRow& below);

}  // namespace pm::app::screens
