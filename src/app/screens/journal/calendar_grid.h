#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"

namespace pm::app::i18n {
class Fmt;
}

namespace pm::app::screens::journal {

// The loaded journal: one record per day in the order of the server's reply; a later record of a
// day replaces the earlier one in its place.
class JournalDays {
  public:
    JournalDays() = default;
    explicit JournalDays(std::vector<api::JournalDayWire> reply);

    const api::JournalDayWire* find(std::int64_t dayStartMs) const;
    bool contains(std::int64_t dayStartMs) const { return index_.contains(dayStartMs); }
    const std::vector<api::JournalDayWire>& inOrder() const { return records_; }
    bool empty() const { return records_.empty(); }
    // Whether a day has a result of the bot.
    bool anyBot() const;
    // The records of the month, in order.
    std::vector<api::JournalDayWire> ofMonth(std::int64_t month) const;

  private:
    std::vector<api::JournalDayWire> records_;
    QHash<std::int64_t, std::size_t> index_;
};

// One day of the month grid, as drawn.
struct CalendarCell {
    std::int64_t key = 0;
    int dayOfMonth = 0;
    bool inMonth = false;
    bool future = false;
    bool selected = false;
    bool today = false;
    // The day's figures: its value (net, or the bot's part under the bot filter) and, with the
    // filter off, the bot's part.
    std::optional<double> value;
    std::optional<double> botLine;
    std::optional<std::int64_t> trades;
    QColor fill;
    double borderWidth = 1;
    QColor border;  // transparent when none

    bool tappable() const { return !future; }
};

struct CalendarInput {
    std::int64_t month = 0;
    const JournalDays* days = nullptr;
    std::optional<std::int64_t> selected;
    std::int64_t today = 0;
    bool botOnly = false;
};

// The month as weeks from Monday to Sunday in UTC: 4 to 6 rows of 7 cells, and each week's sum
// of the days that have a value (none when no day has one).
struct CalendarGrid {
    std::int64_t gridStart = 0;
    std::int64_t nextMonth = 0;
    int weeks = 0;
    // The largest absolute value among the month's own records; 0 when none.
    double scale = 0;
    std::vector<CalendarCell> cells;
    std::vector<std::optional<double>> weekSums;

    const CalendarCell* cell(std::int64_t key) const;
};

CalendarGrid calendarGrid(const CalendarInput& input, const terminal::TerminalTheme& theme);

// The short weekday names of the header, Monday first in every locale.
QStringList weekdayHeaders(const i18n::Fmt& fmt);

// One box of the month summary.
struct SummaryStat {
    QString label;
    QString value;
    std::optional<QColor> colour;  // none: the strong text colour
};

// Month net, trading days, green days, win rate, trades and fees of the month's records (always
// over the whole day, whatever the bot filter).
std::vector<SummaryStat> monthSummary(const std::vector<api::JournalDayWire>& records,
                                      const terminal::TerminalTheme& theme, const i18n::Fmt& fmt);

}  // namespace pm::app::screens::journal
