#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::api {
class EndpointExchange;
}

namespace pm::app::profile {

// Loads what a trader's profile shows. Stateless; the endpoint outlives it.
class TraderProfileSource {
  public:
    // None: the app's client.
    explicit TraderProfileSource(api::EndpointExchange* exchange = nullptr);

    // The trader's public profile.
    QCoro::Task<api::TraderProfileWire> load(QString userId) const;
    // The trader's row for the current day, or none.
    QCoro::Task<std::optional<api::LeaderRow>> standing(QString userId) const;

  private:
    api::EndpointExchange& exchange() const;
    api::EndpointExchange* exchange_;
};

// The row a profile opens with when the trader has no standing today: rank 0 and all figures 0.
api::LeaderRow zeroLeaderRow(const QString& userId, const QString& handle, bool github, bool you);

// How a figure is coloured: up above 0, down below 0, muted at 0 and for NaN. A figure that
// shows as zero with its decimals (2 for money, 0 for the summary's compact net) is zero.
enum class ProfileTone { up, down, muted };
ProfileTone toneOf(double value, int decimals = 2);
// The decimals at which the compact net shows as zero: shortMoney writes it whole below 1,000.
inline constexpr int kShortMoneyDecimals = 0;

// wins / trades × 100 rounded to a whole number (halves up); 0 without trades.
int winPercent(std::int64_t wins, std::int64_t trades);

// The header's lines, in the current language.
QString periodWord(api::LeaderPeriod period);
QString standingLine(const api::LeaderRow& row, api::LeaderPeriod period);
QString profileHandle(const api::LeaderRow& row);
// "{amount} net" with the money signed.
QString netLine(double net);
// Money signed with 2 decimals and " ZLD".
QString signedMoney(double amount);
// The compact net of the summary: 12k, -1.5k, 2.5M; signed as it shows, so -0.35 reads 0.
QString shortMoney(double amount);

// One slice of the holdings donut.
struct ProfileSlice {
    api::HoldingWire holding;
    double exposure = 0.0;
    double share = 0.0;  // of the total, 0 to 1
};
struct ProfilePortfolio {
    std::vector<ProfileSlice> slices;  // largest exposure first, ties in the given order
    double total = 0.0;
};
ProfilePortfolio portfolioOf(const std::vector<api::HoldingWire>& positions);
// The share as a percentage: one decimal below 10 %, none otherwise.
QString shareText(double share);

// The 30 days of the bars, oldest first: the net of the entry of each of the last 30 UTC days
// (today included), none for a day without one; the later of two entries of a day wins.
std::array<std::optional<double>, 30> dayBarValues(const std::vector<api::JournalDayWire>& days,
                                                   std::int64_t nowMs);

// The four statistics of the journal summary.
struct JournalSummary {
    double net = 0.0;
    std::int64_t trades = 0;
    int winPercent = 0;
    int greenDays = 0;
    int days = 0;
};
JournalSummary journalSummaryOf(const std::vector<api::JournalDayWire>& days);

// "{weekday} {day} {month}" of the UTC date of a day.
QString dayLabel(std::int64_t dayStartMs);
// "{trades} · {won}" of a day.
QString dayTradesLine(const api::JournalDayWire& day);

// https://github.com/ and the name as one encoded path component.
QUrl gitHubProfileUrl(const QString& handle);

}  // namespace pm::app::profile
