// Volume Profile Fixed Range and Visible Range: a volume-at-price histogram of a bar range,
// drawn as boxes beside the bars, with its point of control and value area.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "market/studies/extra_study_parts.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

constexpr Argb kUpColor = 0x1E88E5;
constexpr Argb kDownColor = 0xFBC02D;
constexpr Argb kPocColor = 0xFFFF0000;
// The row count of the input's bounds. A saved layout is outside data: a corrupt row count must
// not allocate gigabytes.
constexpr int kMaxRows = 1000;

struct Profile {
    double low = 0;
    double rowSize = 1;
    std::vector<double> up;
    std::vector<double> down;
    int pocRow = 0;
    int valRow = 0;
    int vahRow = 0;
};

int rowOf(double price, double low, double rowSize, int rows) {
    const double row = std::floor((price - low) / rowSize);
    if (!(row > 0)) {
        return 0;
    }
    return row >= rows - 1 ? rows - 1 : static_cast<int>(row);
}

void growValueArea(Profile& profile, const std::vector<double>& total, double target) {
    const int rows = static_cast<int>(total.size());
    int lowRow = profile.pocRow;
    int highRow = profile.pocRow;
    double acc = total[profile.pocRow];
    while (acc < target && (lowRow > 0 || highRow < rows - 1)) {
        const int a = std::min(2, rows - 1 - highRow);
        const int b = std::min(2, lowRow);
        double above = 0;
        for (int r = highRow + 1; r <= highRow + a; ++r) {
            above += total[r];
        }
        double below = 0;
        for (int r = lowRow - b; r < lowRow; ++r) {
            below += total[r];
        }
        if (a > 0 && (lowRow == 0 || above >= below)) {  // ties grow upward
            highRow += a;
            acc += above;
        } else {
            lowRow -= b;
            acc += below;
        }
    }
    profile.valRow = lowRow;
    profile.vahRow = highRow;
}

// The lowest low and the highest high of bars first to last, gaps left out: infinities when
// every bar has one. std::min and std::max as written out: their references kept both in memory.
std::pair<double, double> priceRangeOneByOne(const BarColumns& bars, int first, int last) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int i = first; i <= last; ++i) {
        const double low = bars.low[i];
        const double high = bars.high[i];
        lo = low < lo ? low : lo;
        hi = hi < high ? high : hi;
    }
    return {lo, hi};
}

// The same, from four running extremes of each, met at the end, so that the comparisons do not
// wait on one another. Equal values other than zeros have the same bits, so only a zero could
// come out otherwise (-0 and +0 compare equal, and the first met is kept): then the bars are
// taken one by one.
std::pair<double, double> priceRangeOf(const BarColumns& bars, int first, int last) {
    constexpr int kLanes = 4;
    double lows[kLanes];
    double highs[kLanes];
    std::fill_n(lows, kLanes, std::numeric_limits<double>::infinity());
    std::fill_n(highs, kLanes, -std::numeric_limits<double>::infinity());
    const double* low = bars.low.data();
    const double* high = bars.high.data();
    int i = first;
    for (; i + kLanes - 1 <= last; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            lows[j] = low[i + j] < lows[j] ? low[i + j] : lows[j];
            highs[j] = highs[j] < high[i + j] ? high[i + j] : highs[j];
        }
    }
    for (; i <= last; ++i) {
        lows[0] = low[i] < lows[0] ? low[i] : lows[0];
        highs[0] = highs[0] < high[i] ? high[i] : highs[0];
    }
    double lo = lows[0];
    double hi = highs[0];
    for (int j = 1; j < kLanes; ++j) {
        lo = lows[j] < lo ? lows[j] : lo;
        hi = hi < highs[j] ? highs[j] : hi;
    }
    if (lo == 0 || hi == 0) {
        return priceRangeOneByOne(bars, first, last);
    }
    return {lo, hi};
}

// Up when the bar closed above its open; a doji follows the previous close (up on bar 0).
bool isUpBar(const BarColumns& bars, std::size_t i) {
    const double open = bars.open[i];
    const double close = bars.close[i];
    if (close != open) {
        return close > open;
    }
    return i == 0 || close >= bars.close[i - 1];
}

// Adds bar i to the rows it overlaps, each its share of the volume by overlap (the whole volume
// to one row for a bar without range). `sides` holds the up volume of row r at 2 r and the down
// volume at 2 r + 1.
PM_STUDIES_KERNEL void addBarToRowsBody(const BarColumns& bars, std::size_t i, bool up, double lo,
                                        double rowSize, int rows, double* sides) {
    const double volume = bars.volume[i];
    if (!(volume > 0)) {
        return;
    }
    double* side = sides + (up ? 0 : 1);
    const double low = bars.low[i];
    const double high = bars.high[i];
    if (!(low < high)) {
        side[2 * rowOf(low, lo, rowSize, rows)] += volume;
        return;
    }
    const int from = rowOf(low, lo, rowSize, rows);
    const int to = rowOf(high, lo, rowSize, rows);
    for (int r = from; r <= to; ++r) {
        const double overlap =
            std::min(high, lo + (r + 1) * rowSize) - std::max(low, lo + r * rowSize);
        if (overlap > 0) {
            side[2 * r] += volume * overlap / (high - low);
        }
    }
}
PM_STUDIES_FORMS(addBarToRows, compute, addBarToRowsBody);

constexpr std::size_t kProfileBlock = 256;

// A block of bars as their lowest rows take them, worked out on whole vectors: the row, the
// volume it takes (zero for a bar that adds nothing), the side (1 for up) and whether the bar
// reaches further rows (1), all as doubles so that one vector width serves every column. Bar
// `from` - 1 exists (a doji reads the close before it).
struct ProfileBlock {
    double share[kProfileBlock];
    double row[kProfileBlock];
    double up[kProfileBlock];
    double more[kProfileBlock];
};

// a when `choice` holds, else b: on the bits, so that a loop of such choices runs on whole
// vectors (a choice between doubles stays a branch, as their comparisons may trap).
inline double profilePick(bool choice, double a, double b) {
    const std::uint64_t mask = std::uint64_t{0} - choice;
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}

PM_STUDIES_KERNEL void profileBlockOfBody(const BarColumns& bars, std::size_t from,
                                          std::size_t count, double lo, double rowSize, int rows,
                                          ProfileBlock& block) {
    const double* open = bars.open.data() + from;
    const double* high = bars.high.data() + from;
    const double* low = bars.low.data() + from;
    const double* close = bars.close.data() + from;
    const double* closeBefore = close - 1;  // k is unsigned: close[k - 1] would wrap at k = 0
    const double* volume = bars.volume.data() + from;
    double* __restrict share = block.share;
    double* __restrict rowOut = block.row;
    double* __restrict upOut = block.up;
    double* __restrict moreOut = block.more;
    const double top = rows - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const double v = volume[k];
        const double c = close[k];
        const double l = low[k];
        const double h = high[k];
        // rowOf, then the share as addBarToRows works it out, every choice made on masks. The
        // floors go through 32-bit integers, of the quotient held to -1 .. 2^30 first: every
        // quotient below 0 has row 0 and every one from 2^30 on the top row, either way. A NaN
        // (a gap) is taken as 0, which gives row 0 as its floor would. Above -1 truncation is the
        // floor, or 0 where the floor is -1: row 0 again.
        const auto floorOf = [&](double price) {
            const double q = (price - lo) / rowSize;
            const std::uint64_t gap =
                (ta::bitsOf(q) & ~(std::uint64_t{1} << 63)) > ta::kExponentBits ? ~std::uint64_t{0}
                                                                                : 0;
            const double known = ta::kept(q, ~gap);
            const double held =
                profilePick(known < -1.0, -1.0, profilePick(known > 0x1p30, 0x1p30, known));
            return static_cast<double>(static_cast<std::int32_t>(held));
        };
        const double lowFloor = floorOf(l);
        const double highFloor = floorOf(h);
        const double lowRow =
            profilePick(lowFloor > 0, profilePick(lowFloor >= top, top, lowFloor), 0.0);
        const double highRow =
            profilePick(highFloor > 0, profilePick(highFloor >= top, top, highFloor), 0.0);
        const double rowTop = lo + (lowRow + 1) * rowSize;
        const double rowBottom = lo + lowRow * rowSize;
        const double overlap =
            profilePick(rowTop < h, rowTop, h) - profilePick(l < rowBottom, rowBottom, l);
        const double part = v * overlap / (h - l);
        const bool counts = v > 0;
        const bool spread = l < h;
        share[k] =
            profilePick(counts, profilePick(spread, profilePick(overlap > 0, part, 0.0), v), 0.0);
        rowOut[k] = lowRow;
        const bool up = (c > open[k]) | ((c == open[k]) & (c >= closeBefore[k]));
        upOut[k] = profilePick(up, 1.0, 0.0);
        moreOut[k] = profilePick(counts & spread & (highRow > lowRow), 1.0, 0.0);
    }
}
PM_STUDIES_WIDE_FORMS(profileBlockOf, compute, profileBlockOfBody);

// The volume of each row, up at 2 r and down at 2 r + 1, every row's in bar order. Most bars fall
// in one row, mostly the row of the bar before: the two volumes of that row are carried in
// registers and each bar adds its share to its side and zero to the other (a row never holds
// -0, so that adds nothing), and the rows go back to memory only when a bar leaves them. A bar
// that spans rows is added row by row. Through memory, each bar waited on the last one's store.
PM_STUDIES_KERNEL std::vector<double> rowVolumesBody(const BarColumns& bars, int first, int last,
                                                     double lo, double rowSize, int rows) {
    std::vector<double> sides(2 * static_cast<std::size_t>(rows), 0.0);
    std::size_t from = static_cast<std::size_t>(first);
    const std::size_t end = static_cast<std::size_t>(last) + 1;
    if (from == 0 && from < end) {
        addBarToRows(bars, 0, isUpBar(bars, 0), lo, rowSize, rows, sides.data());
        from = 1;
    }
    ProfileBlock block;
    double row = -1;
    std::size_t at = 0;
    double up = 0;
    double down = 0;
    for (; from < end; from += kProfileBlock) {
        const std::size_t count = std::min(kProfileBlock, end - from);
        profileBlockOf(bars, from, count, lo, rowSize, rows, block);
        for (std::size_t k = 0; k < count; ++k) {
            if (block.row[k] != row || block.more[k] != 0) {
                if (row >= 0) {
                    sides[at] = up;
                    sides[at + 1] = down;
                }
                if (block.more[k] != 0) {
                    addBarToRows(bars, from + k, block.up[k] != 0, lo, rowSize, rows, sides.data());
                    row = -1;
                    continue;
                }
                row = block.row[k];
                at = 2 * static_cast<std::size_t>(row);
                up = sides[at];
                down = sides[at + 1];
            }
            const double share = block.share[k];
            const bool isUp = block.up[k] != 0;
            up += isUp ? share : 0.0;
            down += isUp ? 0.0 : share;
        }
    }
    if (row >= 0) {
        sides[at] = up;
        sides[at + 1] = down;
    }
    return sides;
}
PM_STUDIES_FORMS(rowVolumes, compute, rowVolumesBody);

std::optional<Profile> buildProfile(const BarColumns& bars, int first, int last, int rows,
                                    double valueArea) {
    if (last < first || rows <= 0) {
        return std::nullopt;
    }
    const auto [lo, hi] = priceRangeOf(bars, first, last);
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return std::nullopt;
    }
    Profile profile;
    profile.low = lo;
    profile.rowSize = hi > lo ? (hi - lo) / rows : 1;
    const std::vector<double> sides = rowVolumes(bars, first, last, lo, profile.rowSize, rows);
    profile.up.resize(rows);
    profile.down.resize(rows);
    for (int r = 0; r < rows; ++r) {
        profile.up[r] = sides[2 * r];
        profile.down[r] = sides[2 * r + 1];
    }
    std::vector<double> total(rows);
    double sum = 0;
    for (int r = 0; r < rows; ++r) {
        total[r] = profile.up[r] + profile.down[r];
        sum += total[r];
        if (total[r] > total[profile.pocRow]) {  // the lowest row wins ties
            profile.pocRow = r;
        }
    }
    if (!(sum > 0)) {
        return std::nullopt;
    }
    growValueArea(profile, total, sum * valueArea / 100);
    return profile;
}

StudyOutput profileOutput(const Profile& profile, const std::string& mode, bool right, double x0,
                          double x1, double widthBars) {
    const bool delta = mode == "Delta";
    const int rows = static_cast<int>(profile.up.size());
    double largest = 0;
    for (int r = 0; r < rows; ++r) {
        largest = std::max(largest, delta ? std::abs(profile.up[r] - profile.down[r])
                                          : profile.up[r] + profile.down[r]);
    }
    const double scale = widthBars / (largest > 0 ? largest : 1);
    const double anchor = right ? x1 : x0;
    StudyOutput out;
    auto addBox = [&](double start, double width, int row, Argb color) {
        if (!(width > 0)) {
            return;
        }
        out.boxes.push_back({.fromIndex = right ? start - width : start,
                             .toIndex = right ? start : start + width,
                             .low = profile.low + row * profile.rowSize,
                             .high = profile.low + (row + 1) * profile.rowSize,
                             .color = color});
    };
    for (int r = 0; r < rows; ++r) {
        const bool inside = profile.valRow <= r && r <= profile.vahRow;
        const double opacity = inside ? 0.7 : 0.3;
        const Argb upColor = withAlpha(kUpColor, opacity);
        const Argb downColor = withAlpha(kDownColor, opacity);
        const double up = profile.up[r];
        const double down = profile.down[r];
        if (mode == "Total") {
            addBox(anchor, (up + down) * scale, r, upColor);
        } else if (delta) {
            addBox(anchor, std::abs(up - down) * scale, r, up >= down ? upColor : downColor);
        } else {
            addBox(anchor, up * scale, r, upColor);
            addBox(right ? anchor - up * scale : anchor + up * scale, down * scale, r, downColor);
        }
    }
    const double mid = profile.low + (profile.pocRow + 0.5) * profile.rowSize;
    out.segments.push_back({.fromIndex = x0,
                            .fromValue = mid,
                            .toIndex = x1,
                            .toValue = mid,
                            .color = kPocColor,
                            .text = std::string("POC")});
    return out;
}

StudyOutput profileOf(const BarColumns& bars, const StudyArgs& args, int first, int last,
                      double widthBars) {
    const std::optional<Profile> profile = buildProfile(
        bars, first, last, std::min(args.integer("rows"), kMaxRows), args.integer("valueArea"));
    if (!profile) {
        return {};
    }
    return profileOutput(*profile, args.choice("volume"), args.choice("placement") == "Right",
                         first, last, widthBars);
}

// The profile's width in bars: `percent` of `bars`, in 64 bits so that no saved value overflows.
double boxWidth(int bars, int percent) {
    return static_cast<double>(std::int64_t{bars} * std::int64_t{percent}) / 100.0;
}

StudyOutput fixedRange(const BarColumns& bars, const StudyArgs& args) {
    const int n = static_cast<int>(bars.size());
    if (n == 0) {
        return {};
    }
    const auto first =
        static_cast<int>(std::max<std::int64_t>(std::int64_t{n} - args.integer("barsBack"), 0));
    return profileOf(bars, args, first, n - 1, boxWidth(n - first, args.integer("width")));
}

StudyOutput visibleRange(const BarColumns& bars, const StudyArgs& args) {
    const int n = static_cast<int>(bars.size());
    const int first = std::clamp(args.visibleFrom().value_or(0), 0, n);
    const int last = std::clamp(args.visibleTo().value_or(n) - 1, -1, n - 1);
    if (last < first) {
        return {};
    }
    return profileOf(bars, args, first, last, boxWidth(last - first + 1, args.integer("width")));
}

std::vector<StudyInput> profileInputs(bool fixed) {
    std::vector<StudyInput> inputs;
    if (fixed) {
        inputs.push_back(StudyInput::integer("barsBack", "Bars Back", 150, 1, 100000));
    }
    inputs.push_back(StudyInput::integer("rows", "Row Size", 24, 1, kMaxRows));
    inputs.push_back(
        StudyInput::choice("volume", "Volume", "Up/Down", {"Up/Down", "Total", "Delta"}));
    inputs.push_back(StudyInput::integer("valueArea", "Value Area Volume", 70, 1, 100));
    inputs.push_back(StudyInput::integer("width", "Width (% of the box)", fixed ? 30 : 70, 1, 100));
    inputs.push_back(StudyInput::choice("placement", "Placement", "Right", {"Left", "Right"}));
    return inputs;
}

}  // namespace

StudyPtr makeVolumeProfileFixedStudy() {
    return fnStudy({.id = "vpfr",
                    .name = "Volume Profile Fixed Range",
                    .shortName = "VPFR",
                    .overlay = true,
                    .inputs = profileInputs(true)},
                   fixedRange);
}

StudyPtr makeVolumeProfileVisibleStudy() {
    return fnStudy({.id = "vpvr",
                    .name = "Volume Profile Visible Range",
                    .shortName = "VPVR",
                    .overlay = true,
                    .inputs = profileInputs(false)},
                   visibleRange);
}

}  // namespace pm::market
