// Grid painting: the price lines with their labels and the currency box on the price axis, the
// time lines with their labels on the time axis, and the two axis borders.

#include "chart/renderer/grid_painter.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <span>

#include "chart/label_cache.h"
#include "chart/renderer/paint_kit.h"
#include "chart/viewport.h"
#include "core/calendar.h"
#include "core/int_math.h"

namespace pm::chart {

namespace {

using market::IntervalUnit;

constexpr std::array<std::int64_t, 21> kClockSteps{
    1,    2,    5,    10,    15,    30,    60,    120,   300,    600,   900,
    1800, 3600, 7200, 10800, 14400, 21600, 43200, 86400, 172800, 604800};
constexpr std::array<std::int64_t, 7> kYearSteps{1, 2, 5, 10, 25, 50, 100};
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWeekMs = 7 * kDayMs;
constexpr int kYearLevel = 5;
// Bounds a clock axis over a pathological time span (a gap of centuries between two
// second bars): no sane axis comes near this many mark times.
constexpr std::int64_t kMaxClockMarks = 200'000;
// Price lines beyond this count mean a range no pane can show; none are drawn.
constexpr std::int64_t kMaxPriceLines = 100'000;

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, u'0');
}

int quarterOf(int month) {
    return (month - 1) / 3;
}

// The shown date of a bar, as the calendar axis compares them.
struct CalendarDay {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4;
    std::int64_t dayNumber = 0;  // days since the epoch; only with UTC display time
};

// The shown dates of successive bar times, one lookup per bar. With UTC display time a bar
// less than a week after the previous one steps the date instead of converting the time
// again: the common case of daily and intraday bars.
class CalendarDates {
  public:
    explicit CalendarDates(const ChartDisplayTime& displayTime) : displayTime_(displayTime) {}

    CalendarDay next(std::int64_t ms) {
        if (!displayTime_.isUtc()) {
            const ChartDateTime d = displayTime_.at(ms);
            last_ = {d.year, d.month, d.day, d.weekday, 0};
            return last_;
        }
        const std::int64_t dayNumber = dayOf(ms);
        const std::int64_t ahead = dayNumber - last_.dayNumber;
        if (started_ && ahead >= 0 && ahead < 7) {
            step(static_cast<int>(ahead));
            last_.dayNumber = dayNumber;
            return last_;
        }
        const core::UtcDateTime d = core::utcFromMilliseconds(ms);
        last_ = {d.year, d.month, d.day, d.weekday, dayNumber};
        monthLength_ = core::daysInMonth(d.year, d.month);
        started_ = true;
        return last_;
    }

  private:
    // Moves the last date k days (less than a week) ahead, into the next month if need be.
    void step(int k) {
        last_.weekday = (last_.weekday - 1 + k) % 7 + 1;
        last_.day += k;
        if (last_.day <= monthLength_) {
            return;
        }
        last_.day -= monthLength_;
        if (++last_.month > 12) {
            last_.month = 1;
            ++last_.year;
        }
        monthLength_ = core::daysInMonth(last_.year, last_.month);
    }

    // floor(ms / day); the division by a constant compiles to a multiply.
    static std::int64_t dayOf(std::int64_t ms) {
        const std::int64_t q = ms / kDayMs;
        return ms % kDayMs < 0 ? q - 1 : q;
    }

    const ChartDisplayTime& displayTime_;
    CalendarDay last_;
    int monthLength_ = 31;
    bool started_ = false;
};

int calendarLevel(const CalendarDay& now, const CalendarDay& before, std::int64_t apartMs) {
    if (now.year != before.year) {
        return 5;
    }
    if (quarterOf(now.month) != quarterOf(before.month)) {
        return 4;
    }
    if (now.month != before.month) {
        return 3;
    }
    if (now.weekday < before.weekday || apartMs >= kWeekMs) {
        return 2;
    }
    return now.day != before.day ? 1 : 0;
}

std::int64_t subtractSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

// The smallest multiple of m at or after t, or none past the 64-bit range.
std::optional<std::int64_t> ceilToMultiple(std::int64_t t, std::int64_t m) {
    std::int64_t q = t / m;
    if (t % m != 0 && t > 0) {
        ++q;
    }
    std::int64_t out = 0;
    if (__builtin_mul_overflow(q, m, &out)) {
        return std::nullopt;
    }
    return out;
}

std::vector<GridPainting::TimeMark> clockMarks(const GridPainting::TimeAxis& axis, double seconds,
                                               const ChartStrings& strings) {
    const std::int64_t step = GridPainting::timeStepForSeconds(seconds, axis.barWidth);
    const std::int64_t stepMs = step * 1000;
    const std::int64_t end = axis.bars.timeMs(axis.last);
    std::vector<GridPainting::TimeMark> marks;
    std::optional<std::int64_t> t = ceilToMultiple(axis.bars.timeMs(axis.first), stepMs);
    std::optional<double> previous;
    for (std::int64_t n = 0; t && *t <= end && n < kMaxClockMarks; ++n) {
        const std::optional<double> idx = GridPainting::barIndexForTime(axis.bars, *t);
        if (idx && idx != previous) {
            GridPainting::TimeMark mark =
                GridPainting::clockLabel(*t, step, axis.displayTime, strings);
            mark.idx = *idx;
            marks.push_back(std::move(mark));
            previous = idx;
        }
        std::int64_t next = 0;
        if (__builtin_add_overflow(*t, stepMs, &next)) {
            break;
        }
        t = next;
    }
    return marks;
}

// Keeps the candidates by weight, then time, that stay 8 px clear of every mark kept before.
// Kept marks never overlap, so only the kept neighbours on either side by left edge can clash.
std::vector<GridPainting::LaidMark> thinned(std::vector<GridPainting::LaidMark> laid,
                                            const std::vector<int>& weights) {
    std::vector<std::size_t> order(laid.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    const auto clash = [&](const GridPainting::LaidMark& a, const GridPainting::LaidMark& b) {
        return a.left < b.left + b.width + GridPainting::kMarkGap &&
               b.left < a.left + a.width + GridPainting::kMarkGap;
    };
    std::multimap<double, std::size_t> kept;
    for (const std::size_t i : order) {
        const GridPainting::LaidMark& mark = laid[i];
        const auto after = kept.upper_bound(mark.left);
        bool clear = after == kept.end() || !clash(mark, laid[after->second]);
        if (clear && after != kept.begin()) {
            clear = !clash(mark, laid[std::prev(after)->second]);
        }
        if (clear) {
            kept.emplace(mark.left, i);
        }
    }
    std::vector<std::size_t> keptIndexes;
    keptIndexes.reserve(kept.size());
    for (const auto& entry : kept) {
        keptIndexes.push_back(entry.second);
    }
    std::sort(keptIndexes.begin(), keptIndexes.end());
    std::vector<GridPainting::LaidMark> out;
    out.reserve(keptIndexes.size());
    for (const std::size_t i : keptIndexes) {
        out.push_back(std::move(laid[i]));
    }
    return out;
}

// Whether n marks over a span of pixels keep the spacing aimed at.
bool roomy(double span, std::size_t n) {
    return n == 0 || span / static_cast<double>(n) >= GridPainting::kMarkSpacing;
}

// A bar that reaches a calendar level, with its shown date.
struct LevelledBar {
    int index = 0;
    int level = 0;
    CalendarDay day;
};

// The bars that get calendar marks: those at `level` or above, in time order.
struct CalendarCandidates {
    int level = 1;
    std::vector<LevelledBar> bars;
};

CalendarDay calendarDayOf(const core::UtcDateTime& d) {
    return {d.year, d.month, d.day, d.weekday, 0};
}

// Bars from..last with any display time: each bar's level against the bar before it, one
// display-time lookup per bar; each bar's date is the next bar's "before".
CalendarCandidates levelledBars(std::span<const double> times, int from, int last, double span,
                                const ChartDisplayTime& displayTime) {
    const std::size_t count = static_cast<std::size_t>(last - from + 1);
    std::vector<std::int8_t> levels(count);
    std::array<std::size_t, 6> perLevel{};
    CalendarDates calendar(displayTime);
    std::int64_t previousMs = core::saturatingToInt(times[static_cast<std::size_t>(from) - 1]);
    CalendarDay before = calendar.next(previousMs);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t ms = core::saturatingToInt(times[static_cast<std::size_t>(from) + k]);
        const CalendarDay now = calendar.next(ms);
        const int level = calendarLevel(now, before, subtractSaturating(ms, previousMs));
        levels[k] = static_cast<std::int8_t>(level);
        ++perLevel[static_cast<std::size_t>(level)];
        before = now;
        previousMs = ms;
    }
    int level = 1;
    while (level < kYearLevel) {
        std::size_t n = 0;
        for (int l = level; l <= kYearLevel; ++l) {
            n += perLevel[static_cast<std::size_t>(l)];
        }
        if (roomy(span, n)) {
            break;
        }
        ++level;
    }
    // Only the few marked bars get their dates again.
    CalendarCandidates out{.level = level};
    for (std::size_t k = 0; k < count; ++k) {
        if (levels[k] >= level) {
            const std::size_t i = static_cast<std::size_t>(from) + k;
            out.bars.push_back({static_cast<int>(i), levels[k],
                                CalendarDates(displayTime).next(core::saturatingToInt(times[i]))});
        }
    }
    return out;
}

// The calendar levels of a UTC axis, found period by period instead of bar by bar. Only the
// first bar at or after the start of a day (level 1), a week or month (2), a month (3), a
// quarter (4) or a year (5) can reach that level, and bars in between stay below it; so the
// bars of a level are found by searching the time column for period starts, and the search for
// a level stops as soon as its bars are too many to keep apart. A daily axis over a century
// thus looks at a few thousand bars, not every one. Relies on the series' times increasing;
// out of the calendar's range every bar is compared with the one before instead.
class UtcCalendarWalk {
  public:
    UtcCalendarWalk(std::span<const double> times, int from, int last)
        : times_(times.data()), from_(from), last_(last) {}

    // The series keeps its times in order, so only the ends are checked.
    bool applies() const {
        const auto limit = static_cast<double>(core::maxDateTimeMilliseconds);
        const double start = times_[from_ - 1];
        const double end = times_[last_];
        return start >= -limit && end <= limit && start <= end;
    }

    CalendarCandidates candidates(double span) const {
        for (int level = 1; level < kYearLevel; ++level) {
            std::vector<LevelledBar> found = barsAtLevel(level, span, true);
            if (roomy(span, found.size())) {
                return {level, std::move(found)};
            }
        }
        return {kYearLevel, barsAtLevel(kYearLevel, span, false)};
    }

  private:
    std::int64_t ms(int i) const { return core::saturatingToInt(times_[i]); }

    static std::int64_t monthStartMs(std::int64_t year, int month) {
        if (month > 12) {
            month -= 12;
            ++year;
        }
        return core::daysFromCivil(year, month, 1) * kDayMs;
    }

    // The first instant after the period of `level` that holds the date.
    static std::int64_t periodEndMs(const core::UtcDateTime& d, int level) {
        const std::int64_t day = core::daysFromCivil(d.year, d.month, d.day);
        switch (level) {
            case 1:
                return (day + 1) * kDayMs;
            case 2:
                // The next Monday, or the next month when it comes first.
                return std::min((day + 8 - d.weekday) * kDayMs, monthStartMs(d.year, d.month + 1));
            case 3:
                return monthStartMs(d.year, d.month + 1);
            case 4:
                return monthStartMs(d.year, (d.month - 1) / 3 * 3 + 4);
            default:
                return monthStartMs(d.year + 1, 1);
        }
    }

    // The first bar after bar i, up to last + 1, whose time is at or after `boundary` (which
    // lies after bar i's time): galloping from i, then halving.
    int firstAtOrAfter(int i, std::int64_t boundary) const {
        std::int64_t lo = i;
        std::int64_t hi = i + 1;
        std::int64_t step = 1;
        while (hi <= last_ && ms(static_cast<int>(hi)) < boundary) {
            lo = hi;
            step *= 2;
            hi = i + step;
        }
        hi = std::min<std::int64_t>(hi, last_ + 1);
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (ms(static_cast<int>(mid)) < boundary ? lo : hi) = mid;
        }
        return static_cast<int>(hi);
    }

    // The bars at `level` or above, in order; with stopWhenCrowded only until they are too
    // many for the span (more can only be more crowded).
    std::vector<LevelledBar> barsAtLevel(int level, double span, bool stopWhenCrowded) const {
        std::vector<LevelledBar> found;
        int i = from_ - 1;
        core::UtcDateTime date = core::utcFromMilliseconds(ms(i));
        for (;;) {
            const int j = firstAtOrAfter(i, periodEndMs(date, level));
            if (j > last_) {
                break;
            }
            const core::UtcDateTime before =
                j - 1 == i ? date : core::utcFromMilliseconds(ms(j - 1));
            date = core::utcFromMilliseconds(ms(j));
            const CalendarDay day = calendarDayOf(date);
            const int reached =
                calendarLevel(day, calendarDayOf(before), subtractSaturating(ms(j), ms(j - 1)));
            if (reached >= level) {
                found.push_back({j, reached, day});
                if (stopWhenCrowded && !roomy(span, found.size())) {
                    break;
                }
            }
            i = j;
        }
        return found;
    }

    const double* times_;
    int from_;
    int last_;
};

// The marks of the candidates: over a year axis only the years divisible by the first year
// step that spaces them out.
std::vector<GridPainting::TimeMark> marksOf(const CalendarCandidates& candidates, double span,
                                            const ChartStrings& strings) {
    std::int64_t yearStep = 1;
    if (candidates.level == kYearLevel) {
        yearStep = kYearSteps.back();
        for (const std::int64_t e : kYearSteps) {
            const auto j = std::count_if(candidates.bars.begin(), candidates.bars.end(),
                                         [&](const LevelledBar& b) { return b.day.year % e == 0; });
            if (roomy(span, static_cast<std::size_t>(j))) {
                yearStep = e;
                break;
            }
        }
    }
    std::vector<GridPainting::TimeMark> marks;
    for (const LevelledBar& b : candidates.bars) {
        const double idx = b.index;
        if (b.level == kYearLevel) {
            if (b.day.year % yearStep == 0) {
                marks.push_back({QString::number(b.day.year), true, b.level, idx});
            }
            continue;
        }
        const QString label =
            b.level >= 3 ? strings.month(b.day.month) : QString::number(b.day.day);
        marks.push_back({label, b.level >= 3, b.level, idx});
    }
    return marks;
}

QPen gridPen(std::uint32_t color, double width) {
    return QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

}  // namespace

// --- Interval rules ---

std::int64_t GridPainting::inferredIntervalSeconds(const market::BarSeries& bars) {
    const int n = bars.length();
    if (n < 2) {
        return 60;
    }
    const double apart = (bars.times()[n - 1] - bars.times()[n - 2]) / 1000.0;
    const double rounded = std::round(apart);
    if (!(rounded >= 1)) {
        return 1;
    }
    return rounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                             : static_cast<std::int64_t>(rounded);
}

std::int64_t GridPainting::axisIntervalSeconds(const market::BarSeries& bars,
                                               const std::optional<market::Timeframe>& interval) {
    if (interval && interval->unit != IntervalUnit::tick && interval->unit != IntervalUnit::range) {
        return interval->seconds();
    }
    return inferredIntervalSeconds(bars);
}

bool GridPainting::isCalendarAxis(const market::BarSeries& bars,
                                  const std::optional<market::Timeframe>& interval) {
    if (interval) {
        return interval->unit == IntervalUnit::day || interval->unit == IntervalUnit::week ||
               interval->unit == IntervalUnit::month;
    }
    return inferredIntervalSeconds(bars) >= 86400;
}

bool GridPainting::showsSeconds(const market::BarSeries& bars,
                                const std::optional<market::Timeframe>& interval) {
    if (interval) {
        return interval->unit == IntervalUnit::second || interval->unit == IntervalUnit::tick ||
               interval->unit == IntervalUnit::range;
    }
    return inferredIntervalSeconds(bars) <= 59;
}

bool GridPainting::isIrregular(ChartType type, const std::optional<market::Timeframe>& interval) {
    if (type == ChartType::renko || type == ChartType::lineBreak || type == ChartType::kagi ||
        type == ChartType::pointAndFigure) {
        return true;
    }
    return interval &&
           (interval->unit == IntervalUnit::tick || interval->unit == IntervalUnit::range);
}

// --- Time axis ---

std::int64_t GridPainting::timeStepForSeconds(double secondsPerBar, double barWidth) {
    const double s = secondsPerBar > 0 ? secondsPerBar : 60;
    if (!(barWidth > 0)) {
        return kLongestClockStep;
    }
    for (const std::int64_t c : kClockSteps) {
        if (static_cast<double>(c) / s * barWidth >= kMarkSpacing) {
            return c;
        }
    }
    return kLongestClockStep;
}

std::optional<double> GridPainting::barIndexForTime(const market::BarSeries& bars,
                                                    std::int64_t timeMs) {
    const std::optional<int> found = bars.indexAtOrBefore(timeMs);
    if (!found) {
        return std::nullopt;
    }
    const int b = *found;
    const int c = std::min(b + 1, bars.length() - 1);
    const double tb = bars.times()[b];
    const double tc = bars.times()[c];
    if (c != b && tc != tb) {
        return b + (static_cast<double>(timeMs) - tb) / (tc - tb);
    }
    return b;
}

GridPainting::TimeMark GridPainting::clockLabel(std::int64_t timeMs, std::int64_t stepSeconds,
                                                const ChartDisplayTime& displayTime,
                                                const ChartStrings& strings) {
    const ChartDateTime now = displayTime.at(timeMs);
    const ChartDateTime before = displayTime.at(subtractSaturating(timeMs, stepSeconds * 1000));
    const QString day = QString::number(now.day);
    const QString clock = twoDigits(now.hour) + u':' + twoDigits(now.minute);
    if (now.year != before.year) {
        return {QString::number(now.year), true, 5};
    }
    if (now.month != before.month) {
        return {strings.month(now.month), true, 4};
    }
    if (stepSeconds >= 86400) {
        return {day, false, 3};
    }
    if (now.day != before.day) {
        return {day, true, 3};
    }
    if (stepSeconds >= 60) {
        const bool bold = stepSeconds < 3600 && now.minute == 0;
        return {clock, bold, bold ? 2 : 1};
    }
    if (now.second == 0) {
        return {clock, true, 2};
    }
    return {clock + u':' + twoDigits(now.second), false, 1};
}

std::vector<GridPainting::TimeMark> GridPainting::calendarMarks(const market::BarSeries& bars,
                                                                int first, int last,
                                                                double barWidth,
                                                                const ChartDisplayTime& displayTime,
                                                                const ChartStrings& strings) {
    first = std::max(first, 0);
    last = std::min(last, bars.length() - 1);
    const int from = std::max(first, 1);
    if (last < from) {
        return {};
    }
    const double span = (last - first + 1) * barWidth;
    if (displayTime.isUtc()) {
        UtcCalendarWalk walk(bars.times(), from, last);
        if (walk.applies()) {
            return marksOf(walk.candidates(span), span, strings);
        }
    }
    return marksOf(levelledBars(bars.times(), from, last, span, displayTime), span, strings);
}

std::vector<GridPainting::TimeMark> GridPainting::timeAxisCandidates(const TimeAxis& axis,
                                                                     const ChartStrings& strings) {
    const int first = std::max(axis.first, 0);
    const int last = std::min(axis.last, axis.bars.length() - 1);
    if (last < first) {
        return {};
    }
    const bool irregular = isIrregular(axis.type, axis.interval);
    double seconds = 0;
    if (!irregular) {
        seconds = static_cast<double>(axisIntervalSeconds(axis.bars, axis.interval));
    } else if (first < last) {
        seconds = (axis.bars.times()[last] - axis.bars.times()[first]) / (last - first) / 1000.0;
    } else {
        seconds = static_cast<double>(inferredIntervalSeconds(axis.bars));
    }
    const bool calendar = irregular ? seconds >= 86400 : isCalendarAxis(axis.bars, axis.interval);
    if (calendar) {
        return calendarMarks(axis.bars, first, last, axis.barWidth, axis.displayTime, strings);
    }
    TimeAxis clamped = axis;
    clamped.first = first;
    clamped.last = last;
    return clockMarks(clamped, seconds, strings);
}

std::vector<GridPainting::LaidMark> GridPainting::timeAxisMarks(const TimeAxis& axis,
                                                                LabelCache& labels,
                                                                const ChartTheme& theme) {
    const std::vector<TimeMark> candidates = timeAxisCandidates(axis, *theme.strings);
    const std::uint32_t strong = theme.textStrong.value_or(theme.text);
    std::vector<LaidMark> laid;
    std::vector<int> weights;
    laid.reserve(candidates.size());
    weights.reserve(candidates.size());
    for (const TimeMark& mark : candidates) {
        LabelOptions options{.fontSize = kLabelSize, .bold = mark.bold};
        if (mark.bold) {
            options.foreground = strong;
        }
        const double width = labels.get(mark.label, theme, options).width();
        const double x = axis.plotRight - (axis.rightEdge - mark.idx) * axis.barWidth;
        // Half of the first label would hang past the plot's start and be cut there.
        if (!std::isfinite(x) || x - width / 2 < axis.plotLeft) {
            continue;
        }
        laid.push_back({mark.label, mark.bold, x - width / 2, width, x});
        weights.push_back(mark.weight);
    }
    return thinned(std::move(laid), weights);
}

// --- Currency box ---

std::optional<QRectF> GridPainting::scaleCurrencyRect(const QRectF& plot, const ChartTheme& theme,
                                                      const std::optional<QString>& currency) {
    if (!currency) {
        return std::nullopt;
    }
    return QRectF(plot.right() + 6, plot.top() + 4, std::max(0.0, theme.priceAxisWidth - 12), 20);
}

void GridPainting::paintScaleCurrency(QPainter& canvas, const QRectF& plot, const ChartTheme& theme,
                                      const QString& currency, LabelCache& labels) {
    const std::optional<QRectF> box = scaleCurrencyRect(plot, theme, currency);
    if (!box) {
        return;
    }
    const std::uint32_t soft = theme.textSoft.value_or(theme.text);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(QColor::fromRgba(withOpacity(soft, 0.4)), 1));
    canvas.drawRoundedRect(*box, 3, 3);
    canvas.restore();
    const ChartLabel& word =
        labels.get(currency, theme, {.foreground = soft, .fontSize = kCurrencySize});
    // In its box, which no pill of the axis may cover.
    word.paint(canvas,
               QPointF(box->center().x() - word.width() / 2, box->center().y() - word.height() / 2),
               *box);
}

std::optional<std::pair<std::int64_t, std::int64_t>> GridPainting::priceLineIndexes(double low,
                                                                                    double high,
                                                                                    double step) {
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(step) || !(step > 0)) {
        return std::nullopt;
    }
    const double from = std::ceil(low / step);
    const double to = std::floor(high / step);
    // Beyond 2^62 the index no longer fits a 64-bit count with room to spare.
    constexpr double kLimit = 4.6e18;
    if (!std::isfinite(from) || !std::isfinite(to) || std::fabs(from) > kLimit ||
        std::fabs(to) > kLimit || to - from > static_cast<double>(kMaxPriceLines)) {
        return std::nullopt;
    }
    if (to < from) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)};
}

// --- The grid layer ---

namespace {

void paintGridPriceLines(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const std::optional<QRectF>& currencyBox) {
    const GridPainting::PriceLines grid =
        GridPainting::priceLines(pane, frame.tickSize, frame.priceDecimals, currencyBox);
    const std::uint32_t strong = theme.textStrong.value_or(theme.text);
    const std::uint32_t soft = theme.textSoft.value_or(theme.text);
    const double axisEnd = frame.geometry.plot.right() + theme.priceAxisWidth;
    const QPen pen = gridPen(theme.grid, frame.crispStroke());
    for (const GridPainting::PriceLine& line : grid.lines) {
        const double y = frame.crisp(line.y);
        canvas.setPen(pen);
        paint::drawAxisLine(canvas, QPointF(pane.rect.left(), y), QPointF(pane.rect.right(), y));
        if (!line.labelShown) {
            continue;
        }
        const bool bold = line.bold();
        const ChartLabel& label =
            frame.labels->get(theme.format->number(grid.decimals, line.price), theme,
                              {.foreground = bold ? strong : soft,
                               .fontSize = GridPainting::kLabelSize,
                               .bold = bold});
        label.paint(canvas, QPointF(axisEnd - GridPainting::kPriceLabelInset - label.width(),
                                    line.labelTop));
    }
}

void paintGridTimeLines(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme) {
    const QRectF& plot = frame.geometry.plot;
    const QPen pen = gridPen(theme.grid, frame.crispStroke());
    const GridPainting::TimeAxis axis{.bars = *frame.bars,
                                      .first = frame.first,
                                      .last = frame.last,
                                      .barWidth = frame.viewport.barWidth,
                                      .rightEdge = frame.viewport.rightEdge,
                                      .plotLeft = plot.left(),
                                      .plotRight = plot.right(),
                                      .type = frame.style->type,
                                      .interval = frame.interval,
                                      .displayTime = frame.displayTime};
    const std::uint32_t strong = theme.textStrong.value_or(theme.text);
    for (const GridPainting::LaidMark& mark :
         GridPainting::timeAxisMarks(axis, *frame.labels, theme)) {
        const double x = frame.crisp(mark.x);
        canvas.setPen(pen);
        paint::drawAxisLine(canvas, QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        LabelOptions options{.fontSize = GridPainting::kLabelSize, .bold = mark.bold};
        if (mark.bold) {
            options.foreground = strong;
        }
        frame.labels->get(mark.label, theme, options)
            .paint(canvas, QPointF(mark.left, plot.bottom() + GridPainting::kTimeLabelDrop));
    }
}

}  // namespace

void paintGrid(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme) {
    const QRectF& plot = frame.geometry.plot;
    const std::optional<QRectF> currencyBox =
        GridPainting::scaleCurrencyRect(plot, theme, frame.currency);
    paintGridPriceLines(canvas, frame, theme, frame.mainPane(), currencyBox);
    if (currencyBox) {
        GridPainting::paintScaleCurrency(canvas, plot, theme, *frame.currency, *frame.labels);
    }
    if (frame.hasBars()) {
        paintGridTimeLines(canvas, frame, theme);
    }

    canvas.setPen(gridPen(theme.axisLine.value_or(theme.grid), frame.crispStroke()));
    const double axisX = frame.crisp(plot.right());
    const double axisY = frame.crisp(plot.bottom());
    paint::drawAxisLine(canvas, QPointF(axisX, plot.top()), QPointF(axisX, plot.bottom()));
    paint::drawAxisLine(canvas, QPointF(plot.left(), axisY), QPointF(plot.right(), axisY));
}

GridPainting::PriceLines GridPainting::priceLines(const PaneGeometry& pane,
                                                  std::optional<double> tickSize, int priceDecimals,
                                                  const std::optional<QRectF>& currencyBox) {
    const QRectF& r = pane.rect;
    PriceLines out;
    out.step = priceAxisStep(tickSize, r.height(), pane.high - pane.low);
    const auto indexes = priceLineIndexes(pane.low, pane.high, out.step);
    if (!indexes) {
        return out;
    }
    out.decimals = std::max(stepDecimals(out.step), priceDecimals);
    for (std::int64_t i = indexes->first; i <= indexes->second; ++i) {
        const double price = static_cast<double>(i) * out.step;
        const double y = pane.valueToY(price);
        if (!(y >= r.top() && y <= r.bottom())) {
            continue;
        }
        const double top = std::max(0.0, y - kPriceLabelRise);
        const bool shown = !currencyBox || top >= currencyBox->bottom() + 2;
        out.lines.push_back({i, price, y, top, shown});
    }
    return out;
}

}  // namespace pm::chart
