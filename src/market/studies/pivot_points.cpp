// Pivot Points Standard: the series is cut into UTC calendar periods; each completed period's
// high, low and close give the pivot, support and resistance levels drawn across the next one.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/int_math.h"
#include "market/studies/extra_study_parts.h"

namespace pm::market {

namespace {

constexpr Argb kLevelColor = 0xFFFB8C00;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kWeekMs = 7 * core::millisecondsPerDay;
constexpr std::int64_t kFifteenMinutesMs = 15 * kMinuteMs;

// A half-open stretch of UTC milliseconds: a bar stamped exactly at `end` belongs to the next
// period, so neighbouring periods share no bar.
struct PeriodSpan {
    std::int64_t start;
    std::int64_t end;  // exclusive
};

// What is known of a period that holds at least one bar. `firstBar` is an index into the bars,
// which later becomes the x position where levels start and where those of the period before stop.
struct PeriodSummary {
    PeriodSpan span;
    std::size_t firstBar;
    double open;
    double high;
    double low;
    double close;
};

// `name` points at a string literal, so a level copies cheaply and its text outlives any vector of
// levels.
struct Level {
    const char* name;
    double price;
};

// The typical bar spacing: the median of the last 201 gaps at most, at least 1 ms.
std::int64_t typicalSpacing(const BarColumns& bars) {
    const std::size_t n = bars.size();
    if (n < 2) {
        // Without two bars there is no gap to measure, and the median below would index an empty
        // vector.
        return kMinuteMs;
    }
    std::vector<std::int64_t> gaps;
    // With 500 bars this runs from 299 to 499, which is 201 gaps; with 201 bars or fewer it starts
    // at 1, the first bar that has a predecessor.
    for (std::size_t i = n > 201 ? n - 201 : 1; i < n; ++i) {
        gaps.push_back(bars.timeMs(i) - bars.timeMs(i - 1));
    }
    std::sort(gaps.begin(), gaps.end());
    // The median keeps a few long closures from stretching the spacing. For an even count it is
    // the upper middle: gaps of 60,000 and 120,000 give 120,000. The floor of 1 matters because
    // `pivotPoints` divides by the result.
    return std::max<std::int64_t>(gaps[gaps.size() / 2], 1);
}

// Turns the choice into the code `periodOf` reads. A text that is not in the table, "Auto" among
// them, has its period picked from the bar spacing.
std::string periodCode(const std::string& choice, const BarColumns& bars) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"Daily", "D"},       {"Weekly", "W"},           {"Monthly", "M"},
        {"Quarterly", "3M"},  {"Yearly", "12M"},         {"Biyearly", "24M"},
        {"Triyearly", "36M"}, {"Quinquennially", "60M"}, {"Decennially", "120M"}};
    for (const auto& [text, code] : kCodes) {
        if (choice == text) {
            return code;
        }
    }
    // Five-minute bars get daily pivots, hourly bars weekly, daily bars monthly and weekly bars
    // yearly. Bars of exactly fifteen minutes still count as daily, since that test is strict.
    const std::int64_t spacing = typicalSpacing(bars);
    if (spacing >= core::millisecondsPerDay) {
        return spacing >= kWeekMs ? "12M" : "M";
    }
    return spacing > kFifteenMinutesMs ? "W" : "D";
}

// Finds the calendar period that contains the time. Day and month numbers are passed on even when
// they run past their unit, such as day 32 or month 13, so this relies on `utcMilliseconds`
// carrying them over.
PeriodSpan periodOf(std::int64_t timeMs, const std::string& code) {
    const core::UtcDateTime t = core::utcFromMilliseconds(timeMs);
    if (code == "D") {
        const std::int64_t start = core::utcMilliseconds(t.year, t.month, t.day);
        return {start, core::utcMilliseconds(t.year, t.month, t.day + 1)};
    }
    if (code == "W") {
        // Wednesday the 10th, weekday 3, gives 10 - 3 + 1 = 8. Early in a month the result can be
        // zero or less, which falls in the month before.
        const std::int64_t monday = t.day - t.weekday + 1;
        return {core::utcMilliseconds(t.year, t.month, monday),
                core::utcMilliseconds(t.year, t.month, monday + 7)};
    }
    if (code == "M") {
        return {core::utcMilliseconds(t.year, t.month), core::utcMilliseconds(t.year, t.month + 1)};
    }
    if (code == "3M") {
        // August gives 3 * (7 / 3) + 1 = 7, so its quarter runs from July up to October; the
        // integer division does the rounding down.
        const std::int64_t first = 3 * ((t.month - 1) / 3) + 1;
        return {core::utcMilliseconds(t.year, first), core::utcMilliseconds(t.year, first + 3)};
    }
    // N months, N a multiple of 12: blocks of N / 12 years whose first year is a multiple.
    const std::int64_t months = std::stoll(code.substr(0, code.size() - 1));
    const std::int64_t years = std::max<std::int64_t>(months / 12, 1);
    // For five-year blocks, 2024 leaves a remainder of 4, so the block runs from 2020 up to 2025.
    const std::int64_t firstYear = t.year - core::euclidMod(t.year, years);
    return {core::utcMilliseconds(firstYear), core::utcMilliseconds(firstYear + years)};
}

// Groups the bars in one pass, which needs them in rising time order: only the end of the current
// period is tested. Periods without bars get no entry, so neighbours in the result need not be
// neighbours in the calendar.
std::vector<PeriodSummary> summarize(const BarColumns& bars, const std::string& code) {
    std::vector<PeriodSummary> summaries;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const std::int64_t time = bars.timeMs(i);
        if (summaries.empty() || time >= summaries.back().span.end) {
            summaries.push_back(
                {periodOf(time, code), i, bars.open[i], bars.high[i], bars.low[i], bars.close[i]});
        } else {
            PeriodSummary& current = summaries.back();
            // The running value goes first because `std::max` and `std::min` keep their first
            // argument when a comparison is false, so a NaN in a later bar leaves it alone.
            current.high = std::max(current.high, bars.high[i]);
            current.low = std::min(current.low, bars.low[i]);
        }
        summaries.back().close = bars.close[i];
    }
    return summaries;
}

// Computes the levels from the finished period's high, low and close. Only Woodie reads
// `currentOpen` and only DM reads `previousOpen`.
std::vector<Level> pivotLevels(const std::string& type, double h, double l, double c,
                               double currentOpen, double previousOpen) {
    const double p = (h + l + c) / 3;
    const double r = h - l;
    if (type == "Fibonacci") {
        return {{"P", p},
                {"R1", p + 0.382 * r},
                {"S1", p - 0.382 * r},
                {"R2", p + 0.618 * r},
                {"S2", p - 0.618 * r},
                {"R3", p + r},
                {"S3", p - r}};
    }
    if (type == "Woodie") {
        const double w = (h + l + 2 * currentOpen) / 4;
        const double r3 = h + 2 * (w - l);
        const double s3 = l - 2 * (h - w);
        return {{"P", w},   {"R1", 2 * w - l}, {"S1", 2 * w - h}, {"R2", w + r}, {"S2", w - r},
                {"R3", r3}, {"S3", s3},        {"R4", r3 + r},    {"S4", s3 - r}};
    }
    if (type == "Classic") {
        return {{"P", p},          {"R1", 2 * p - l}, {"S1", 2 * p - h},
                {"R2", p + r},     {"S2", p - r},     {"R3", p + 2 * r},
                {"S3", p - 2 * r}, {"R4", p + 3 * r}, {"S4", p - 3 * r}};
    }
    if (type == "DM") {
        // One of the three prices counts twice, so the weights add up to four. With high 110, low
        // 100, close 108 and open 102, x is 428: P is 107, R1 114 and S1 104.
        const double x = c == previousOpen  ? h + l + 2 * c
                         : c > previousOpen ? 2 * h + l + c
                                            : h + 2 * l + c;
        return {{"P", x / 4}, {"R1", x / 2 - l}, {"S1", x / 2 - h}};
    }
    if (type == "Camarilla") {
        // These levels up to the fourth are measured from the close, not the pivot. A range of 10
        // and a close of 105 put R4 at 105 + 11 / 2 = 110.5.
        const double rr = 1.1 * r;
        const double r5 = (h / l) * c;
        return {{"P", p},           {"R1", c + rr / 12}, {"S1", c - rr / 12}, {"R2", c + rr / 6},
                {"S2", c - rr / 6}, {"R3", c + rr / 4},  {"S3", c - rr / 4},  {"R4", c + rr / 2},
                {"S4", c - rr / 2}, {"R5", r5},          {"S5", c - (r5 - c)}};
    }
    // Traditional, and any type not matched above. High 110, low 100 and close 105 give P 105, R1
    // 110, R2 115 and R3 120.
    return {{"P", p},
            {"R1", 2 * p - l},
            {"S1", 2 * p - h},
            {"R2", p + r},
            {"S2", p - r},
            {"R3", h + 2 * (p - l)},
            {"S3", l - 2 * (h - p)},
            {"R4", h + 3 * (p - l)},
            {"S4", l - 3 * (h - p)},
            {"R5", h + 4 * (p - l)},
            {"S5", l - 4 * (h - p)}};
}

StudyOutput pivotPoints(const BarColumns& bars, const StudyArgs& args) {
    StudyOutput out;
    if (bars.empty()) {
        return out;
    }
    const std::string type = args.choice("type");
    const std::string code = periodCode(args.choice("timeframe"), bars);
    // Held at zero before the cast, as a negative number would become a huge unsigned one.
    const std::size_t back = static_cast<std::size_t>(std::max(args.integer("back"), 0));
    const std::vector<PeriodSummary> summaries = summarize(bars, code);
    const std::size_t k = summaries.size();
    const double spacing = static_cast<double>(typicalSpacing(bars));
    // Starts at 1 at the earliest, since each period needs the one before it. With 20 periods and
    // 15 back, j runs from 5 to 19; the comparison with `back` keeps the subtraction from
    // wrapping.
    for (std::size_t j = std::max<std::size_t>(k > back ? k - back : 0, 1); j < k; ++j) {
        const PeriodSummary& prev = summaries[j - 1];
        const PeriodSummary& cur = summaries[j];
        // The first period counts only when the series begins exactly at its start.
        if (j == 1 && bars.timeMs(0) != prev.span.start) {
            continue;
        }
        const double x0 = static_cast<double>(cur.firstBar);
        // The latest period has no successor to end at, so its end is estimated in bars: 24 hours
        // left at hourly spacing reach 24 positions past its first bar, possibly beyond the last
        // bar.
        const double x1 =
            j + 1 < k
                ? static_cast<double>(summaries[j + 1].firstBar)
                : x0 + static_cast<double>(cur.span.end - bars.timeMs(cur.firstBar)) / spacing;
        for (const Level& level :
             pivotLevels(type, prev.high, prev.low, prev.close, cur.open, prev.open)) {
            out.segments.push_back({.fromIndex = x0,
                                    .fromValue = level.price,
                                    .toIndex = x1,
                                    .toValue = level.price,
                                    .color = kLevelColor,
                                    .text = std::string(level.name)});
        }
    }
    return out;
}

}  // namespace

// The choice texts and keys are compared literally in `pivotLevels`, `periodCode` and
// `pivotPoints`, so a renamed one has to change there too.
StudyPtr makePivotPointsStudy() {
    return fnStudy(
        {.id = "pivots",
         .name = "Pivot Points Standard",
         .shortName = "Pivots",
         .overlay = true,
         .inputs = {StudyInput::choice(
                        "type", "Type", "Traditional",
                        {"Traditional", "Fibonacci", "Woodie", "Classic", "DM", "Camarilla"}),
                    StudyInput::choice("timeframe", "Pivots Timeframe", "Auto",
                                       {"Auto", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly",
                                        "Biyearly", "Triyearly", "Quinquennially", "Decennially"}),
                    StudyInput::integer("back", "Number of Pivots Back", 15, 1, 200)}},
        pivotPoints);
}

}  // namespace pm::market
