#include "app/screens/journal/journal_figures.h"

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::screens::journal {

std::int64_t dayKeyOf(std::int64_t ms) {
    const std::int64_t days = ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0);
    return days * kDayMs;
}

QDateTime utcDateTime(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

std::int64_t monthOf(std::int64_t ms) {
    const QDate date = utcDateTime(ms).date();
    return QDateTime(QDate(date.year(), date.month(), 1), QTime(0, 0), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

std::int64_t shiftMonth(std::int64_t month, int delta) {
    const QDate first = utcDateTime(monthOf(month)).date();
    return QDateTime(first.addMonths(delta), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

bool inMonth(std::int64_t dayKey, std::int64_t month) {
    const QDate day = utcDateTime(dayKey).date();
    const QDate first = utcDateTime(month).date();
    return day.year() == first.year() && day.month() == first.month();
}

QString money(double x, bool signedAmount) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    return signedAmount ? fmt.signed_(x, 2) : fmt.number(x, 2);
}

QString count(std::int64_t n) {
    return i18n::Fmt::current().number(static_cast<double>(n), 0);
}

QString tradeCount(std::int64_t n) {
    return i18n::t().journal.tradeCount({.count = count(n), .n = static_cast<int>(n)});
}

QString fillCount(std::int64_t n) {
    return i18n::t().journal.fillCount({.count = count(n), .n = static_cast<int>(n)});
}

QColor tone(const terminal::TerminalTheme& theme, double x, int decimals) {
    const bool up = !std::isnan(x) && i18n::Fmt::shownSign(x, decimals) >= 0;
    return terminal::argb(up ? theme.chart->up : theme.chart->down);
}

QString shortMoney(double x) {
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const double a = std::fabs(x);
    if (!(a >= 0.05)) {
        return fmt.number(0, 0);
    }
    // The sign goes with the figure, inside the word for thousands or millions.
    const int sign = x >= 0 ? 1 : -1;
    const auto& texts = i18n::t().journal;
    if (a < 10) {
        return fmt.withSign(sign, fmt.number(a, 1));
    }
    if (a < 1000) {
        return fmt.withSign(sign, fmt.number(a, 0));
    }
    if (a < 10'000) {
        return texts.thousands({.value = fmt.withSign(sign, fmt.number(a / 1000, 1))});
    }
    if (a >= 1'000'000) {
        return texts.millions({.value = fmt.withSign(sign, fmt.number(a / 1'000'000, 1))});
    }
    return texts.thousands({.value = fmt.withSign(sign, fmt.number(a / 1000, 0))});
}

QString dayWindow(std::int64_t nowMs, const QTimeZone& zone) {
    const auto& texts = i18n::t().journal;
    const QDateTime midnight = utcDateTime(dayKeyOf(nowMs)).toTimeZone(zone);
    if (zone.offsetFromUtc(utcDateTime(nowMs)) == 0) {
        return texts.windowUtc();
    }
    const QString local = i18n::Fmt::current().time(midnight);
    return texts.windowLocal({.from = local, .to = local});
}

QString clockText(std::int64_t ms, const QTimeZone& zone, bool seconds) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, zone);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    return seconds ? fmt.timeSeconds(at) : fmt.time(at);
}

QString sideText(const QString& side) {
    const auto& texts = i18n::t().journal;
    return side == QStringLiteral("long") ? texts.long_() : texts.short_();
}

QString sizeAt(const i18n::Fmt& fmt, int decimals, double qty, double entry, double exit) {
    return i18n::t().journal.sizeAt({.entry = fmt.number(entry, decimals),
                                     .exit = fmt.number(exit, decimals),
                                     .qty = fmt.number(qty, 0)});
}

QString dayTitle(std::int64_t dayKey) {
    const QDateTime at = utcDateTime(dayKey);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    return i18n::t().journal.dayTitle({.day = QString::number(at.date().day()),
                                       .month = fmt.monthInDate(at),
                                       .weekday = fmt.weekday(at),
                                       .year = QString::number(at.date().year())});
}

QString dayTotals(const api::JournalDayWire& day) {
    // A record of no trades has won none of them.
    const double won =
        day.trades > 0 ? static_cast<double>(day.wins) / static_cast<double>(day.trades) * 100 : 0;
    return i18n::t().journal.dayTotals({.best = money(day.best, true),
                                        .fees = money(day.fees),
                                        .gross = money(day.gross, true),
                                        .trades = tradeCount(day.trades),
                                        .won = i18n::Fmt::current().percent(won, {.decimals = 0}),
                                        .worst = money(day.worst, true)});
}

}  // namespace pm::app::screens::journal
