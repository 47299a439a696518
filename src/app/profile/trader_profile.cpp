/*
 * Turns the wire records of a trader's profile into the figures, tones and localized lines that
 * its page shows, and loads those records through an exchange endpoint. Apart from the loader,
 * these are free functions without state. The text builders read the translations and the number
 * format on each call, so a line built before a language change has to be built again. The header
 * line and the day line share tradesText, wonText and winPercent, and therefore count and round
 * alike.
 */
#include "app/profile/trader_profile.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::profile {

namespace {

// 24 × 60 × 60 × 1000. UTC days all have this length here, which lets dayBarValues use plain
// division and remainder.
constexpr std::int64_t kProfileDayMs = 86'400'000;
// The header writes this length as a literal 30 in the return type of dayBarValues; change both
// together or its return no longer compiles.
constexpr int kProfileBarDays = 30;

QString tradesText(std::int64_t trades) {
    // The count goes in twice: formatted for display, and as a plain int that a translation can
    // choose its plural form by.
    return i18n::t().profile.trades(
        {.count = i18n::Fmt::current().number(static_cast<double>(trades), 0),
         .n = static_cast<int>(trades)});
}

QString wonText(int percent) {
    return i18n::t().profile.won(
        {.percent = i18n::Fmt::current().percent(percent, {.decimals = 0})});
}

}  // namespace

TraderProfileSource::TraderProfileSource(api::EndpointExchange* exchange) : exchange_(exchange) {}

api::EndpointExchange& TraderProfileSource::exchange() const {
    // Looked up on each call, so a source made without an exchange touches the app's client only
    // when it loads something.
    return exchange_ != nullptr ? *exchange_ : auth::client().exchange;
}

QCoro::Task<api::TraderProfileWire> TraderProfileSource::load(QString userId) const {
    co_return co_await exchange().traderProfile(std::move(userId));
}

QCoro::Task<std::optional<api::LeaderRow>> TraderProfileSource::standing(QString userId) const {
    co_return co_await exchange().standing(std::move(userId));
}

api::LeaderRow zeroLeaderRow(const QString& userId, const QString& handle, bool github, bool you) {
    // The figures not set here keep the record's defaults. Without trades, standingLine takes its
    // own text and never prints rank 0.
    api::LeaderRow row;
    row.rank = 0;
    row.userId = userId;
    row.handle = handle;
    row.github = github;
    row.you = you;
    return row;
}

ProfileTone toneOf(double value, int decimals) {
    // The sign is that of the rounded figure: 0.004 at 2 decimals shows as 0.00 and is muted,
    // while -0.35 is down at 2 decimals but muted at 0.
    const int sign = i18n::Fmt::shownSign(value, decimals);
    if (sign > 0) {
        return ProfileTone::up;
    }
    if (sign < 0) {
        return ProfileTone::down;
    }
    return ProfileTone::muted;  // 0, what shows as 0, and NaN
}

int winPercent(std::int64_t wins, std::int64_t trades) {
    // Without this, 0 / 0 would give NaN, and converting NaN to int is undefined.
    if (trades == 0) {
        return 0;
    }
    // 1 win in 8 trades is 12.5, plus 0.5 is 13.0, so 13; 2 in 3 is 66.67, so 67.
    return static_cast<int>(
        std::floor(static_cast<double>(wins) / static_cast<double>(trades) * 100.0 + 0.5));
}

QString periodWord(api::LeaderPeriod period) {
    const auto& when = i18n::t().profile.when;
    switch (period) {
        case api::LeaderPeriod::week:
            return when.week();
        case api::LeaderPeriod::all:
            return when.all();
        case api::LeaderPeriod::day:
            // There is no default label, so a compiler can warn of a new period. Day shares the
            // final return, which also gives the function a result for a value outside the enum.
            break;
    }
    return when.day();
}

QString standingLine(const api::LeaderRow& row, api::LeaderPeriod period) {
    const auto& texts = i18n::t().profile;
    const QString when = periodWord(period);
    if (row.trades == 0) {
        return texts.noTrades({.when = when});
    }
    return texts.rankLine({.rank = i18n::Fmt::current().number(static_cast<double>(row.rank), 0),
                           .trades = tradesText(row.trades),
                           .when = when,
                           .won = wonText(winPercent(row.wins, row.trades))});
}

QString profileHandle(const api::LeaderRow& row) {
    const QString handle = i18n::Fmt::current().ltr(QStringLiteral("@") + row.handle);
    return row.you ? i18n::t().profile.handleYou({.handle = handle}) : handle;
}

QString signedMoney(double amount) {
    return i18n::Fmt::current().zld(amount, {.decimals = 2, .signed_ = true});
}

QString netLine(double net) {
    return i18n::t().profile.net({.amount = signedMoney(net)});
}

QString shortMoney(double amount) {
    const auto& fmt = i18n::Fmt::current();
    const auto& texts = i18n::t().profile;
    // Below 1,000 the amount is written whole: one that shows as 0 has no sign. The sign goes
    // with the figure, inside the word for thousands or millions.
    const int sign = i18n::Fmt::shownSign(amount, kShortMoneyDecimals);
    // The figures below are formatted from the magnitude and get their sign from withSign alone:
    // -1,500 becomes 1.5 with sign -1, and 12,300 becomes 12.
    const double m = std::abs(amount);
    if (m >= 1'000'000) {
        return texts.millions({.value = fmt.withSign(sign, fmt.number(m / 1'000'000, 1))});
    }
    if (m >= 10'000) {
        return texts.thousands({.value = fmt.withSign(sign, fmt.number(m / 1'000, 0))});
    }
    if (m >= 1'000) {
        return texts.thousands({.value = fmt.withSign(sign, fmt.number(m / 1'000, 1))});
    }
    return fmt.withSign(sign, fmt.number(m, 0));
}

ProfilePortfolio portfolioOf(const std::vector<api::HoldingWire>& positions) {
    ProfilePortfolio portfolio;
    for (const api::HoldingWire& holding : positions) {
        // A short position has a negative quantity but takes up room in the donut all the same: -3
        // at 200 counts as 600.
        const double exposure = std::abs(holding.netQty * holding.lastPrice);
        portfolio.slices.push_back({.holding = holding, .exposure = exposure});
        portfolio.total += exposure;
    }
    std::ranges::stable_sort(portfolio.slices, std::ranges::greater{}, &ProfileSlice::exposure);
    // A second loop, because a share needs the finished total: exposures of 600 and 200 give 0.75
    // and 0.25. With a total of 0 each share is 0 instead of NaN.
    for (ProfileSlice& slice : portfolio.slices) {
        slice.share = portfolio.total > 0 ? slice.exposure / portfolio.total : 0.0;
    }
    return portfolio;
}

QString shareText(double share) {
    const double percent = share * 100.0;
    return i18n::Fmt::current().percent(percent, {.decimals = percent < 10.0 ? 1 : 0});
}

std::array<std::optional<double>, 30> dayBarValues(const std::vector<api::JournalDayWire>& days,
                                                   std::int64_t nowMs) {
    std::array<std::optional<double>, kProfileBarDays> values;
    const std::int64_t today = nowMs / kProfileDayMs;  // the clock is after 1970
    // The window starts 29 days before today's midnight, so an entry for today has offset 29 days
    // and lands in slot 29, the last bar.
    const std::int64_t first = (today - (kProfileBarDays - 1)) * kProfileDayMs;
    for (const api::JournalDayWire& day : days) {
        const std::int64_t offset = day.dayStartMs - first;
        // The sign is tested first: an entry one full day too early has remainder 0 and would
        // otherwise index slot -1.
        if (offset < 0 || offset % kProfileDayMs != 0) {
            continue;  // before the window, or not a UTC midnight
        }
        const std::int64_t slot = offset / kProfileDayMs;
        // Drops entries dated after today, which would write past the array.
        if (slot < kProfileBarDays) {
            values[static_cast<std::size_t>(slot)] = day.net;  // the later entry wins
        }
    }
    return values;
}

JournalSummary journalSummaryOf(const std::vector<api::JournalDayWire>& days) {
    JournalSummary summary;
    std::int64_t wins = 0;
    for (const api::JournalDayWire& day : days) {
        summary.net += day.net;
        summary.trades += day.trades;
        // Wins are added up and divided once at the end. Days of 1 in 1 and 1 in 9 give 2 in 10,
        // so 20 %, not the 56 % of averaged days.
        wins += day.wins;
        summary.greenDays += day.net > 0 ? 1 : 0;
    }
    summary.days = static_cast<int>(days.size());
    summary.winPercent = winPercent(wins, summary.trades);
    return summary;
}

QString dayLabel(std::int64_t dayStartMs) {
    // Read in UTC like the bars; in local time west of Greenwich, a UTC midnight would be labelled
    // with the date before.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(dayStartMs, Qt::UTC);
    const auto& fmt = i18n::Fmt::current();
    return i18n::t().profile.dayLabel(
        {.day = at.date().day(), .month = fmt.month(at), .weekday = fmt.weekday(at)});
}

QString dayTradesLine(const api::JournalDayWire& day) {
    return i18n::t().profile.dayTrades(
        {.trades = tradesText(day.trades), .won = wonText(winPercent(day.wins, day.trades))});
}

// The handle "a/b" gives the path "/a%2Fb". StrictMode takes the text as already encoded;
// setPath's default mode would encode the "%" again, to "%252F".
QUrl gitHubProfileUrl(const QString& handle) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("github.com"));
    // One component: "/" and everything else that may not stand in a path segment is encoded.
    url.setPath(QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(handle)),
                QUrl::StrictMode);
    return url;
}

}  // namespace pm::app::profile
