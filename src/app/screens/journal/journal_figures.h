#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>

#include "api/generated/records.h"
#include "app/settings/terminal_theme.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// The journal's day keys and figures. A trading day is a UTC calendar day, named by its start in
// milliseconds since the epoch; a month by 00:00 UTC on its first. Dates of days and months are
// UTC dates; trade times are shown in the zone given (the device's in the app).
namespace pm::app::screens::journal {

inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kWeekMs = 7 * kDayMs;

// The UTC day that holds the instant (floor division: instants before 1970 too).
std::int64_t dayKeyOf(std::int64_t ms);
// 00:00 UTC on the first of the instant's UTC month.
std::int64_t monthOf(std::int64_t ms);
// The first of the month `delta` months from `month`, the year carried.
std::int64_t shiftMonth(std::int64_t month, int delta);
// Whether the day's UTC date lies in the month.
bool inMonth(std::int64_t dayKey, std::int64_t month);
// The instant as a UTC date and time, for the formatter's date patterns.
QDateTime utcDateTime(std::int64_t ms);

// Money: signed with the locale's plus before a value that does not show as zero, else plain;
// two decimals, no currency.
QString money(double x, bool signedAmount = false);
QString count(std::int64_t n);
QString tradeCount(std::int64_t n);
QString fillCount(std::int64_t n);
// Up at or above zero, down below it and for NaN; an amount that shows as zero with its decimals
// (2 for money) is zero.
QColor tone(const terminal::TerminalTheme& theme, double x, int decimals = 2);
// The compact day cell's amount: "0" under 0.05, else signed with k or M.
QString shortMoney(double x);
// The decimals at which shortMoney's amount shows as zero: its "0" is everything under 0.05.
inline constexpr int kShortMoneyDecimals = 1;

// "00:00 to 24:00 UTC", with the local time of 00:00 UTC today when the zone is not UTC now.
QString dayWindow(std::int64_t nowMs, const QTimeZone& zone);
// The instant in the zone: "HH:mm:ss", or "HH:mm" without seconds.
QString clockText(std::int64_t ms, const QTimeZone& zone, bool seconds = true);
QString sideText(const QString& side);
// "qty @ entry → exit": the quantity whole, the prices at the contract's decimals.
QString sizeAt(const i18n::Fmt& fmt, int decimals, double qty, double entry, double exit);
// "Mon 3 March 2025" of the day's UTC date.
QString dayTitle(std::int64_t dayKey);
// The day's totals line; a day of 0 trades reads 0 % won.
QString dayTotals(const api::JournalDayWire& day);

}  // namespace pm::app::screens::journal
