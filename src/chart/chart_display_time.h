#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace pm::chart {

// A bar time as the time axis, the crosshair and the session profiles show it.
struct ChartDateTime {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;  // Monday 1 .. Sunday 7
    QString zoneAbbreviation;

    QDate date() const;
    QTime time() const;

    friend bool operator==(const ChartDateTime&, const ChartDateTime&) = default;
};

// How bar times turn into shown date-times: UTC, or the wall clock of a time zone (the local
// zone by default). Compared by value. UTC takes a fast path without QDateTime; a zone keeps
// the offset of the last transition intervals it met, since the axis asks once per bar.
class ChartDisplayTime {
  public:
    // The system's local zone.
    ChartDisplayTime();
    static ChartDisplayTime utc();
    static ChartDisplayTime local();
    static ChartDisplayTime inZone(const QTimeZone& zone);

    bool isUtc() const { return !zone_.has_value(); }
    const std::optional<QTimeZone>& zone() const { return zone_; }

    ChartDateTime at(std::int64_t epochMs) const;
    // The first instant of the display date that holds the time.
    std::int64_t dayStart(std::int64_t epochMs) const;
    // Offset of the shown wall clock from UTC at that instant, in milliseconds.
    std::int64_t offsetMs(std::int64_t epochMs) const;

    friend bool operator==(const ChartDisplayTime& a, const ChartDisplayTime& b) {
        return a.zone_ == b.zone_;
    }

  private:
    struct Interval {
        std::int64_t start = 0;  // first instant with this offset
        std::int64_t end = 0;    // first instant after it
        std::int64_t offsetMs = 0;
        QString abbreviation;
        bool valid = false;
    };
    struct Cache {
        std::array<Interval, 2> entries;
        std::size_t next = 0;
    };

    explicit ChartDisplayTime(std::optional<QTimeZone> zone);
    const Interval& intervalAt(std::int64_t epochMs) const;

    std::optional<QTimeZone> zone_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace pm::chart
