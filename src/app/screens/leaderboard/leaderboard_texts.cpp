/*
 * Turns a leaderboard period and its rows into the strings, colours and weights the screen draws.
 * The span and figures go through the given or current formatter and translations, and no function
 * here keeps state between calls. A row's win rate is computed once as a whole percent and shown
 * both in its own column and in the summary, so the two agree.
 */
#include "app/screens/leaderboard/leaderboard_texts.h"

#include <QDateTime>

#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::screens {

namespace leaderboard_texts {

constexpr std::int64_t kDayMs = 86'400'000;

// Rounds the quotient down where plain division rounds towards zero. One millisecond before the
// epoch, -1 / 86'400'000 is 0 with a remainder, so the result is -1 and the day starts at
// -86'400'000. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString money(const i18n::Fmt& fmt, double value) {
    return fmt.number(value, 2);
}

}  // namespace leaderboard_texts

QString leaderSpan(const i18n::Translations& texts, const i18n::Fmt& fmt, api::LeaderPeriod period,
                   std::int64_t nowMs, const QTimeZone& zone) {
    using leaderboard_texts::kDayMs;
    const auto& span = texts.ranks.span;
    if (period == api::LeaderPeriod::all) {
        return span.all();
    }
    std::int64_t startMs = leaderboard_texts::floorDiv(nowMs, kDayMs) * kDayMs;
    const QDateTime startUtc = QDateTime::fromMSecsSinceEpoch(startMs, QTimeZone::utc());
    if (period == api::LeaderPeriod::week) {
        // On a Wednesday dayOfWeek is 3, so two days come off.
        startMs -= (startUtc.date().dayOfWeek() - 1) * kDayMs;  // Monday is 1
    }
    const QString base = period == api::LeaderPeriod::day ? span.today() : span.week();
    // The offset is the one in force now, so a zone that is on UTC for only part of the year gets
    // the plain span during that part.
    if (QDateTime::fromMSecsSinceEpoch(nowMs, zone).offsetFromUtc() == 0) {
        return base;
    }
    const QDateTime localStart = QDateTime::fromMSecsSinceEpoch(startMs, zone);
    const QDate utcDate = QDateTime::fromMSecsSinceEpoch(startMs, QTimeZone::utc()).date();
    const QString time = fmt.time(localStart);
    // At two hours ahead of UTC the week starts on Monday 02:00 and the time is enough; at five
    // hours behind it starts on Sunday 19:00, so the weekday is named too.
    if (period == api::LeaderPeriod::day || localStart.date() == utcDate) {
        return span.yourTime({.span = base, .time = time});
    }
    return span.yourDayTime({.span = base, .time = time, .weekday = fmt.weekday(localStart)});
}

int winRate(const api::LeaderRow& row) {
    // Keeps the division below from running with zero trades. Otherwise 2 wins of 3 give 66.67,
    // shown as 67.
    if (row.trades <= 0) {
        return 0;
    }
    return static_cast<int>(
        std::round(static_cast<double>(row.wins) / static_cast<double>(row.trades) * 100));
}

LeaderRowTexts leaderRowTexts(const api::LeaderRow& row, const terminal::TerminalTheme& theme) {
    const auto& fmt = i18n::Fmt::current();
    const auto& texts = i18n::t().ranks;
    const bool podium = row.rank >= 1 && row.rank <= 3;
    // The sign is judged at the same two decimals as the text, so colour and printed figure go
    // together. Zero takes the up colour, NaN the down colour.
    const auto signedFigure = [&](double value, bool bold) {
        return LeaderFigure{.text = fmt.signed_(value, 2),
                            .colour = !std::isnan(value) && i18n::Fmt::shownSign(value, 2) >= 0
                                          ? theme.chart->up
                                          : theme.chart->down,
                            .bold = bold};
    };
    LeaderRowTexts out;
    out.rank = {.text = QString::number(row.rank),
                .colour = podium ? theme.chrome.accent : theme.textMuted(),
                .bold = podium};
    out.handle = row.handle;
    const QString trades = fmt.number(static_cast<double>(row.trades), 0);
    const QString rate = fmt.percent(winRate(row), {.decimals = 0});
    out.trades = {.text = trades, .colour = theme.textPrimary()};
    out.winRate = {.text = rate, .colour = theme.textPrimary()};
    out.gross = signedFigure(row.gross, false);
    out.fees = {.text = leaderboard_texts::money(fmt, row.fees), .colour = theme.textMuted()};
    out.net = signedFigure(row.net, true);
    out.summary = texts.rowSummary({.fees = out.fees.text,
                                    .trades = texts.trades({.count = trades, .n = row.trades}),
                                    .winRate = rate});
    return out;
}

// Ranks 25 and 40 get a gap; 4 and 5, or two equal ranks, do not. The order of the two rows does
// not matter.
bool leaderGapBetween(const api::LeaderRow& above, const api::LeaderRow& below) {
    return std::abs(below.rank - above.rank) > 1;
}

}  // namespace pm::app::screens
