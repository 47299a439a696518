#include "app/screens/journal/calendar_grid.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/journal/journal_figures.h"

namespace pm::app::screens::journal {

JournalDays::JournalDays(std::vector<api::JournalDayWire> reply) {
    records_.reserve(reply.size());
    for (api::JournalDayWire& record : reply) {
        if (const auto at = index_.constFind(record.dayStartMs); at != index_.cend()) {
            records_[*at] = std::move(record);
        } else {
            index_.insert(record.dayStartMs, records_.size());
            records_.push_back(std::move(record));
        }
    }
}

const api::JournalDayWire* JournalDays::find(std::int64_t dayStartMs) const {
    const auto at = index_.constFind(dayStartMs);
    return at == index_.cend() ? nullptr : &records_[*at];
}

bool JournalDays::anyBot() const {
    return std::ranges::any_of(records_, [](const auto& r) { return r.strategyPnl.has_value(); });
}

std::vector<api::JournalDayWire> JournalDays::ofMonth(std::int64_t month) const {
    std::vector<api::JournalDayWire> out;
    for (const api::JournalDayWire& record : records_) {
        if (inMonth(record.dayStartMs, month)) {
            out.push_back(record);
        }
    }
    return out;
}

const CalendarCell* CalendarGrid::cell(std::int64_t key) const {
    const auto at = std::ranges::find(cells, key, &CalendarCell::key);
    return at == cells.end() ? nullptr : &*at;
}

namespace {

std::optional<double> dayValueOf(const api::JournalDayWire* record, bool botOnly) {
    if (record == nullptr) {
        return std::nullopt;
    }
    return botOnly ? record->strategyPnl : std::optional<double>(record->net);
}

QColor faded(std::uint32_t colour, double opacity) {
    QColor out = terminal::argb(colour);
    out.setAlphaF(out.alphaF() * opacity);
    return out;
}

}  // namespace

CalendarGrid calendarGrid(const CalendarInput& input, const terminal::TerminalTheme& theme) {
    CalendarGrid grid;
    const std::int64_t monthStart = monthOf(input.month);
    const int weekday = utcDateTime(monthStart).date().dayOfWeek();  // 1 Monday .. 7 Sunday
    grid.nextMonth = shiftMonth(monthStart, 1);
    grid.gridStart = monthStart - (weekday - 1) * kDayMs;
    grid.weeks = static_cast<int>((grid.nextMonth - grid.gridStart + kWeekMs - 1) / kWeekMs);

    const JournalDays empty;
    const JournalDays& days = input.days != nullptr ? *input.days : empty;
    for (const api::JournalDayWire& record : days.inOrder()) {
        if (record.dayStartMs >= monthStart && record.dayStartMs < grid.nextMonth) {
            const double value = dayValueOf(&record, input.botOnly).value_or(0.0);
            if (!std::isnan(value)) {
                grid.scale = std::max(grid.scale, std::fabs(value));
            }
        }
    }

    const QColor soft = terminal::argb(theme.textMuted());
    grid.cells.reserve(static_cast<std::size_t>(grid.weeks) * 7);
    for (int i = 0; i < grid.weeks; ++i) {
        std::optional<double> sum;
        for (int j = 0; j < 7; ++j) {
            CalendarCell cell;
            cell.key = grid.gridStart + (7 * i + j) * kDayMs;
            cell.dayOfMonth = utcDateTime(cell.key).date().day();
            cell.inMonth = inMonth(cell.key, monthStart);
            cell.future = cell.key > input.today;
            cell.selected = input.selected == cell.key;
            cell.today = cell.key == input.today;
            const api::JournalDayWire* record = days.find(cell.key);
            cell.value = dayValueOf(record, input.botOnly);
            if (record != nullptr) {
                cell.trades = record->trades;
                if (!input.botOnly) {
                    cell.botLine = record->strategyPnl;
                }
            }
            if (cell.value && grid.scale != 0) {
                QColor fill = tone(theme, *cell.value);
                const double opacity =
                    std::min(1.0, 0.08 + 0.27 * std::fabs(*cell.value) / grid.scale);
                fill.setAlphaF(std::isnan(opacity) ? 0.08 : opacity);
                cell.fill = fill;
            } else {
                cell.fill = faded(theme.chrome.sunken, cell.inMonth ? 1.0 : 0.4);
            }
            if (cell.selected) {
                cell.borderWidth = 2;
                cell.border = terminal::argb(theme.chrome.accent);
            } else if (cell.today) {
                cell.border = soft;
            } else {
                cell.border = Qt::transparent;
            }
            if (cell.value) {
                sum = sum.value_or(0.0) + *cell.value;
            }
            grid.cells.push_back(cell);
        }
        grid.weekSums.push_back(sum);
    }
    return grid;
}

QStringList weekdayHeaders(const i18n::Fmt& fmt) {
    // 2024-01-01 was a Monday; the names are read from the week after it, in UTC.
    const QDateTime aMonday(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        names << fmt.weekday(aMonday.addDays(i));
    }
    return names;
}

std::vector<SummaryStat> monthSummary(const std::vector<api::JournalDayWire>& records,
                                      const terminal::TerminalTheme& theme, const i18n::Fmt& fmt) {
    const auto& texts = i18n::t().journal;
    const auto n = static_cast<std::int64_t>(records.size());
    std::int64_t green = 0;
    std::int64_t wins = 0;
    std::int64_t trades = 0;
    double fees = 0;
    double net = 0;
    for (const api::JournalDayWire& record : records) {
        green += record.net > 0 ? 1 : 0;
        wins += record.wins;
        trades += record.trades;
        fees += record.fees;
        net += record.net;
    }
    const QString none = QStringLiteral("—");
    const auto whole = [&fmt](std::int64_t value) {
        return fmt.number(static_cast<double>(value), 0);
    };
    return {
        {texts.monthNet(), money(net, true),
         n > 0 ? std::optional<QColor>(tone(theme, net)) : std::nullopt},
        {texts.tradingDays(), whole(n), std::nullopt},
        {texts.greenDays(),
         n > 0 ? texts.greenOf({.green = whole(green), .total = whole(n)}) : none, std::nullopt},
        {texts.winRate(),
         trades > 0 ? fmt.percent(static_cast<double>(wins) / static_cast<double>(trades) * 100,
                                  {.decimals = 0})
                    : none,
         std::nullopt},
        {texts.trades(), whole(trades), std::nullopt},
        {texts.fees(), money(fees), std::nullopt},
    };
}

}  // namespace pm::app::screens::journal
