#include "chart/renderer/stroke_sweep.h"

#include "chart/renderer/coverage_steps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pm::chart::line_coverage {

namespace {

// A turn is cut into arcs whose chords lie at most this far (device pixels) inside the circle,
// and at most this many of them.
constexpr double kArcSagitta = 0.02;
constexpr int kMostArcs = 16;
// A turn's sector smaller than this (in square device pixels) changes no pixel by a level.
constexpr double kLeastSectorArea = 5e-4;
// Slabs narrower than this hold no area worth a level.
constexpr double kLeastWidth = 1e-9;
// Spans closer than this are one: the gap holds no area worth a level.
constexpr double kTouch = 1e-9;
// Beyond this coordinate the stroke goes to Qt, which clips for itself.
constexpr double kFarCoordinate = 1e6;

bool farOut(const Point& p) {
    return !(std::abs(p.x) < kFarCoordinate && std::abs(p.y) < kFarCoordinate);
}

// Whether a few spans link, by which of their pairs meet: bit k of the index for the k-th pair
// (0, 1), (0, 2), .., (0, n − 1), (1, 2), ..
template <int n>
constexpr std::array<bool, std::size_t{1} << (n * (n - 1) / 2)> linkedByPairs() {
    std::array<bool, std::size_t{1} << (n * (n - 1) / 2)> linked{};
    for (std::size_t pairs = 0; pairs < linked.size(); ++pairs) {
        std::array<unsigned, n> meets{};
        int k = 0;
        for (int i = 0; i < n; ++i) {
            meets[static_cast<std::size_t>(i)] |= 1u << i;
            for (int j = i + 1; j < n; ++j, ++k) {
                if ((pairs >> k) & 1) {
                    meets[static_cast<std::size_t>(i)] |= 1u << j;
                    meets[static_cast<std::size_t>(j)] |= 1u << i;
                }
            }
        }
        unsigned reached = 1;
        for (int step = 0; step < n; ++step) {
            for (int i = 0; i < n; ++i) {
                if ((reached >> i) & 1) {
                    reached |= meets[static_cast<std::size_t>(i)];
                }
            }
        }
        linked[pairs] = reached == (1u << n) - 1;
    }
    return linked;
}

constexpr auto kLinked4 = linkedByPairs<4>();
constexpr auto kLinked5 = linkedByPairs<5>();
// A star and a chain link; two pairs apart, or a span that meets none, do not.
static_assert(kLinked4[0b000111] && kLinked4[0b101001]);
static_assert(!kLinked4[0b100001] && !kLinked4[0b111000]);
static_assert(kLinked5[0b1010010001] && !kLinked5[0b0010110111]);

// `c ? a : b` by a mask, for a choice no better than a guess, which the compiler would
// otherwise make a branch.
inline std::uint64_t maskOf(bool c) {
    return std::uint64_t{0} - static_cast<std::uint64_t>(c);
}
template <typename T>
inline const T* choose(bool c, const T* a, const T* b) {
    return reinterpret_cast<const T*>((reinterpret_cast<std::uintptr_t>(a) & maskOf(c)) |
                                      (reinterpret_cast<std::uintptr_t>(b) & ~maskOf(c)));
}
inline int choose(bool c, int a, int b) {
    return static_cast<int>((static_cast<std::uint64_t>(a) & maskOf(c)) |
                            (static_cast<std::uint64_t>(b) & ~maskOf(c)));
}

// A column's cuts are sorted by a fixed network of compare-exchanges: Batcher's odd-even merge
// sort over 16, less the exchanges with places beyond the count (which would only keep the
// larger values above). Each exchange is a min and a max, with no branch to guess: the cuts
// come from several pieces in no order, which an insertion sort mostly guesses wrong.
struct SortPair {
    std::size_t low;
    std::size_t high;
};
constexpr std::size_t kNetworkSize = 16;

template <typename Visit>
constexpr void visitNetwork(const Visit& visit) {
    for (std::size_t p = 1; p < kNetworkSize; p <<= 1) {
        for (std::size_t k = p; k >= 1; k >>= 1) {
            for (std::size_t j = k % p; j + k < kNetworkSize; j += 2 * k) {
                for (std::size_t i = 0; i < k && i + j + k < kNetworkSize; ++i) {
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        visit(SortPair{i + j, i + j + k});
                    }
                }
            }
        }
    }
}

constexpr std::size_t networkLength() {
    std::size_t count = 0;
    visitNetwork([&count](SortPair) { ++count; });
    return count;
}

constexpr auto kNetwork = [] {
    std::array<SortPair, networkLength()> pairs{};
    std::size_t at = 0;
    visitNetwork([&](SortPair pair) { pairs[at++] = pair; });
    return pairs;
}();
static_assert(kNetwork.size() == 63);

template <std::size_t n, std::size_t k>
inline void exchange(std::array<double, n>& values) {
    constexpr SortPair pair = kNetwork[k];
    if constexpr (pair.high < n) {
        const double low = std::min(values[pair.low], values[pair.high]);
        values[pair.high] = std::max(values[pair.low], values[pair.high]);
        values[pair.low] = low;
    }
}

template <std::size_t n, std::size_t... k>
void sortByNetwork(double* cuts, std::index_sequence<k...>) {
    std::array<double, n> values;
    std::copy_n(cuts, n, values.begin());
    (exchange<n, k>(values), ...);
    std::copy_n(values.begin(), n, cuts);
}

template <std::size_t... n>
constexpr auto networkSorts(std::index_sequence<n...>) {
    return std::array<void (*)(double*), sizeof...(n)>{[](double* cuts) {
        sortByNetwork<n>(cuts, std::make_index_sequence<kNetwork.size()>());
    }...};
}

constexpr auto kNetworkSorts = networkSorts(std::make_index_sequence<kNetworkSize + 1>());

void sortCuts(double* cuts, std::size_t n) {
    if (n <= kNetworkSize) {
        kNetworkSorts[n](cuts);
    } else {
        coverage::sortFew(cuts, n, [](double p, double q) { return p < q; });
    }
}

}  // namespace

StrokeSweep::StrokeSweep(double width, const QRect& area) {
    reset(width, area);
}

void StrokeSweep::reset(double width, const QRect& area) {
    half_ = width / 2;
    area_ = area;
    chains_.clear();
    pieces_.clear();
    active_.clear();
    pending_.clear();
    spanCount_ = 0;
    if (midSweep_) {
        std::fill(steps_.begin(), steps_.end(), 0.0);
        std::fill(shares_.begin(), shares_.end(), 0.0);
        midSweep_ = false;
    }
    firstRow_ = std::numeric_limits<int>::max();
    lastRow_ = std::numeric_limits<int>::min();
    // An arc of φ keeps its chord within kArcSagitta of the circle while
    // half·(1 − cos(φ/2)) ≤ kArcSagitta.
    const double halfCos = std::clamp(1 - kArcSagitta / std::max(half_, 1e-9), 0.0, 1.0);
    arcStep_ = std::clamp(2 * std::acos(halfCos), M_PI / 32, M_PI / 4);
    // A millionth short of tan(arcStep_): far more than the rounding of atan2 and of the tangent,
    // so that a turn below it is one arc however the angle would round.
    oneArcTan_ = std::tan(arcStep_) * (1 - 1e-6);
}

inline double StrokeSweep::chainY(int begin, int end, double x) const {
    int at = begin;
    while (at + 2 < end && chains_[static_cast<std::size_t>(at) + 1].x <= x) {
        ++at;
    }
    const Vertex& v = chains_[static_cast<std::size_t>(at)];
    return v.y + (x - v.x) * v.slope;
}

inline double StrokeSweep::nextX(int edge, int end) const {
    return edge + 2 < end ? chains_[static_cast<std::size_t>(edge) + 1].x
                          : std::numeric_limits<double>::infinity();
}

namespace {

// One way round a convex polygon's corners, from corner `from` to corner `to` in steps of
// `step` (±1), onto `chains` with each edge's slope (0 on the last corner and on an upright
// edge); returns how many corners it added.
template <typename Chains>
inline int addChain(const Point* corners, int count, int from, int to, int step, Chains& chains) {
    int n = 0;
    for (int i = from;;) {
        chains.push_back({corners[i].x, corners[i].y, 0});
        if (n > 0) {
            auto* v = &chains.back();
            const double dx = v[0].x - v[-1].x;
            v[-1].slope = dx > 0 ? (v[0].y - v[-1].y) / dx : 0;
        }
        ++n;
        if (i == to) {
            return n;
        }
        i += step;
        i = i == count ? 0 : i < 0 ? count - 1 : i;
    }
}

}  // namespace

void StrokeSweep::addConvex(const Point* corners, int count) {
    // The first of the corners with the least x (of those, the least y) and the first with the
    // greatest x (the greatest y).
    int leftmost = 0;
    int rightmost = 0;
    for (int i = 1; i < count; ++i) {
        const Point& p = corners[i];
        const Point& l = corners[leftmost];
        const Point& r = corners[rightmost];
        if (p.x < l.x || (p.x == l.x && p.y < l.y)) {
            leftmost = i;
        }
        if (p.x > r.x || (p.x == r.x && p.y > r.y)) {
            rightmost = i;
        }
    }
    const double left = corners[leftmost].x;
    const double right = corners[rightmost].x;
    if (!(right - left > kLeastWidth)) {
        return;
    }
    // The two ways round from the leftmost corner to the rightmost, each with its slopes: both
    // hold those two corners, so count + 2 in all.
    const std::size_t begin = chains_.size();
    const int firstCount = addChain(corners, count, leftmost, rightmost, 1, chains_);
    addChain(corners, count, leftmost, rightmost, -1, chains_);
    const int first = static_cast<int>(begin);
    const int middle = first + firstCount;
    const int last = first + count + 2;
    Piece piece{first, last, first, middle, middle, last, left, right};
    // The chain with the smaller y halfway across is the upper one.
    const double mid = (left + right) / 2;
    if (chainY(middle, last, mid) < chainY(first, middle, mid)) {
        std::swap(piece.upperBegin, piece.lowerBegin);
        std::swap(piece.upperEnd, piece.lowerEnd);
    }
    pieces_.push_back(piece);
}

void StrokeSweep::addSegment(Point from, Point to, Point dir) {
    const Point n{-dir.y * half_, dir.x * half_};
    const std::array<Point, 4> corners{Point{from.x + n.x, from.y + n.y},
                                       Point{to.x + n.x, to.y + n.y}, Point{to.x - n.x, to.y - n.y},
                                       Point{from.x - n.x, from.y - n.y}};
    addConvex(corners.data(), 4);
}

// The round join where the run turns from direction `in` to `out` at `at`: the sector between
// the two segments' ends on the outer side of the turn (on the inner side their rectangles
// overlap).
void StrokeSweep::addTurn(Point at, Point in, Point out) {
    const double cross = in.x * out.y - in.y * out.x;
    const double dot = in.x * out.x + in.y * out.y;
    // The sector's area is half²·θ/2, and θ < π/2·|sin θ| while the turn is under 90°.
    if (dot > 0 && half_ * half_ * std::abs(cross) * (M_PI / 4) < kLeastSectorArea) {
        return;
    }
    // Turning towards the left normal (cross > 0), the outer side is the right one. A turn
    // straight back takes the sector round the front of the run.
    const double turn = cross > 0 ? 1 : -1;
    const Point start{turn * in.y * half_, -turn * in.x * half_};
    const Point end{turn * out.y * half_, -turn * out.x * half_};
    // As few arcs as keep the chords within kArcSagitta of the circle.
    // A turn well within one arc (tan θ below oneArcTan_) needs no angle.
    const bool oneArc = dot > 0 && std::abs(cross) < dot * oneArcTan_;
    const double theta = oneArc ? 0 : std::atan2(std::abs(cross), dot);
    const int arcs =
        oneArc ? 1 : std::clamp(static_cast<int>(std::ceil(theta / arcStep_ - 1e-9)), 1, kMostArcs);
    const double c = arcs == 1 ? dot : std::cos(theta / arcs);
    const double s = arcs == 1 ? cross : turn * std::sin(theta / arcs);
    // The arc's inner points lie a little beyond the circle, so that the fan has the sector's
    // area: with ends on the circle (where the segments' rectangles end) and k arcs of φ, the
    // fan's area is sin φ / 2 · (2·h·ρ + (k − 2)·ρ²) for inner points at radius ρ.
    double grow = 1;
    if (arcs >= 2) {
        const double phi = theta / arcs;
        const double target = arcs * phi / std::sin(phi);
        grow = arcs == 2 ? target / 2 : (-1 + std::sqrt(1 + (arcs - 2) * target)) / (arcs - 2);
    }
    std::array<Point, kMostArcs + 2> corners;
    corners[0] = at;
    Point v = start;
    for (int i = 0; i <= arcs; ++i) {
        const double r = i == 0 || i == arcs ? 1 : grow;
        const Point p = i == arcs ? end : Point{v.x * r, v.y * r};
        corners[static_cast<std::size_t>(i) + 1] = Point{at.x + p.x, at.y + p.y};
        v = Point{v.x * c - v.y * s, v.x * s + v.y * c};
    }
    addConvex(corners.data(), arcs + 2);
}

bool StrokeSweep::addRun(const std::vector<Point>& run) {
    std::optional<Point> previous;
    std::optional<Point> previousDir;
    for (const Point& p : run) {
        if (farOut(p)) {
            return false;
        }
        if (!previous) {
            previous = p;
            continue;
        }
        const double dx = p.x - previous->x;
        const double dy = p.y - previous->y;
        const double length = std::hypot(dx, dy);
        if (!(length > kLeastWidth)) {
            continue;
        }
        const Point dir{dx / length, dy / length};
        if (previousDir) {
            addTurn(*previous, *previousDir, dir);
        }
        addSegment(*previous, p, dir);
        previous = p;
        previousDir = dir;
    }
    return true;
}

int StrokeSweep::densest() const {
    const int from = area_.left();
    const int width = area_.width();
    if (width <= 0) {
        return 0;
    }
    std::vector<int>& changes = changes_;
    changes.assign(static_cast<std::size_t>(width) + 1, 0);
    // Every piece lies within kFarCoordinate of the origin (see addRun()).
    for (const Piece& p : pieces_) {
        const int l = std::clamp(coverage::floorToInt(p.left) - from, 0, width);
        const int r = std::clamp(coverage::ceilToInt(p.right) - from, 0, width);
        if (r > l) {
            ++changes[static_cast<std::size_t>(l)];
            --changes[static_cast<std::size_t>(r)];
        }
    }
    int most = 0;
    int now = 0;
    for (const int c : changes) {
        now += c;
        most = std::max(most, now);
    }
    return most;
}

void StrokeSweep::sweep(ColumnSink& sink) {
    if (pieces_.empty() || area_.isEmpty()) {
        return;
    }
    // Every row's step and share is zero here (see midSweep_): only a taller area needs more.
    const auto rows = static_cast<std::size_t>(area_.height()) + 1;
    if (steps_.size() < rows) {
        steps_.assign(rows, 0);
        shares_.assign(rows, 0);
        coverage_.assign(rows, 0);
    }
    midSweep_ = true;
    order_.resize(pieces_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        order_[i] = static_cast<int>(i);
    }
    // The pieces come nearly in order along the runs, so this is about linear.
    coverage::sortFew(order_.data(), order_.size(), [this](int p, int q) {
        return pieces_[static_cast<std::size_t>(p)].left <
               pieces_[static_cast<std::size_t>(q)].left;
    });
    std::size_t next = 0;
    const int end = area_.right() + 1;
    int x = area_.left();
    active_.clear();
    while (x < end) {
        for (; next < order_.size(); ++next) {
            const Piece& p = pieces_[static_cast<std::size_t>(order_[next])];
            if (!(p.left < x + 1)) {
                break;
            }
            if (p.right > x) {
                active_.push_back({p.left, p.right, p.first, p.last,
                                   std::max(p.upperBegin, p.lowerBegin), p.upperBegin, p.upperEnd,
                                   p.lowerBegin, p.lowerEnd, nextX(p.upperBegin, p.upperEnd),
                                   nextX(p.lowerBegin, p.lowerEnd)});
            }
        }
        std::erase_if(active_, [x](const Active& a) { return a.right <= x; });
        if (active_.empty()) {
            if (next == order_.size()) {
                break;
            }
            const double left = pieces_[static_cast<std::size_t>(order_[next])].left;
            x = std::max(x + 1, static_cast<int>(std::floor(std::min(left, double(end)))));
            continue;
        }
        column(x);
        finishColumn(x, sink);
        ++x;
    }
    midSweep_ = false;
}

void StrokeSweep::column(int x) {
    // Every corner is written and only those within the column kept: a guess per corner costs
    // more than the write.
    std::size_t corners = 2;
    for (const Active& a : active_) {
        corners += static_cast<std::size_t>(a.last - a.first);
    }
    if (cuts_.size() < corners) {
        cuts_.resize(corners);
    }
    double* cut = cuts_.data();
    std::size_t n = 0;
    cut[n++] = x;
    const auto gather = [&](int begin, int end) {
        for (const Vertex* v = chains_.data() + begin; v != chains_.data() + end; ++v) {
            cut[n] = v->x;
            n += static_cast<std::size_t>((v->x > x) & (v->x < x + 1));
        }
    };
    // The second chain's ends are the first one's: leaving them out leaves out only cuts that
    // are there already.
    for (const Active& a : active_) {
        gather(a.first, a.second);
        gather(a.second + 1, a.last - 1);
    }
    cut[n++] = x + 1;
    sortCuts(cut + 1, n - 2);
    double from = cut[0];
    for (std::size_t i = 1; i < n; ++i) {
        const double to = cut[i];
        if (to - from > kLeastWidth) {
            slab(from, to);
            from = to;
        }
    }
    flush(true);
}

// Runs on the pending edge of the same chain edge that ends where it starts, if any.
inline void StrokeSweep::addPending(const Pending& edge) {
    for (Pending& p : pending_) {
        if (p.key == edge.key && p.x1 == edge.x0 && !p.extended) {
            p.x1 = edge.x1;
            p.y1 = edge.y1;
            p.extended = true;
            return;
        }
    }
    pending_.push(edge);
}

// addBoundary() over the whole slab.
inline void StrokeSweep::addWhole(const Line& line, double a, double b, bool lower) {
    if (b > a) {
        addPending({a, line.from, b, line.to, line.id * 2 + static_cast<int>(lower), true});
    }
}

void StrokeSweep::slab(double a, double b) {
    const double mid = (a + b) / 2;
    int m = 0;
    // The active pieces come in the order of their left ends: those after the first that
    // starts beyond mid start beyond it too.
    for (Active& act : active_) {
        if (!(act.left < mid)) {
            break;
        }
        // A piece that ended before mid only moves on along its chains, to no harm: no later
        // slab of the column reaches it. Its lines are written and left out by m, without a
        // guess per piece (which pieces end is no better than one).
        while (act.upperNext <= mid) {
            ++act.upper;
            act.upperNext = nextX(act.upper, act.upperEnd);
        }
        while (act.lowerNext <= mid) {
            ++act.lower;
            act.lowerNext = nextX(act.lower, act.lowerEnd);
        }
        const Vertex& u = chains_[static_cast<std::size_t>(act.upper)];
        const Vertex& l = chains_[static_cast<std::size_t>(act.lower)];
        const auto k = static_cast<std::size_t>(m);
        uppers_[k] = {u.y + (a - u.x) * u.slope, u.y + (b - u.x) * u.slope, act.upper};
        lowers_[k] = {l.y + (a - l.x) * l.slope, l.y + (b - l.x) * l.slope, act.lower};
        m += static_cast<int>((act.right > mid) & (m < kMostPiecesPerColumn));
    }
    spanCount_ = m;
    if (m == 1) {
        addWhole(uppers_[0], a, b, false);
        addWhole(lowers_[0], a, b, true);
    } else if (m > 1) {
        if (spansLinked()) {
            envelope<false>(a, b);
            envelope<true>(a, b);
        } else {
            generalUnion(a, b);
        }
    }
    flush(false);
}

// Two spans that meet at both ends of the slab meet throughout it (each meeting is a linear
// condition); when such meetings link all the spans, their union is one span throughout.
// Spans that touch within kTouch (a piece's corner on another's edge) count as meeting.
inline bool StrokeSweep::spansLinked() const {
    const int m = spanCount_;
    // Every test is made, without a guess per test.
    const auto meet = [this](std::size_t i, std::size_t j) {
        const Line& su = uppers_[i];
        const Line& sl = lowers_[i];
        const Line& tu = uppers_[j];
        const Line& tl = lowers_[j];
        return (su.from <= tl.from + kTouch) & (tu.from <= sl.from + kTouch) &
               (su.to <= tl.to + kTouch) & (tu.to <= sl.to + kTouch);
    };
    // Meeting goes both ways, so few spans link by which pairs meet: two when they do, three
    // when two of their pairs do.
    if (m == 2) {
        return meet(0, 1);
    }
    if (m == 3) {
        return static_cast<int>(meet(0, 1)) + static_cast<int>(meet(0, 2)) +
                   static_cast<int>(meet(1, 2)) >=
               2;
    }
    // Four or five spans: which pairs meet, looked up (the pairs' loop unrolled for each).
    const auto pairsMet = [&meet]<std::size_t n>(std::integral_constant<std::size_t, n>) {
        std::size_t pairs = 0;
        std::size_t k = 0;
        [&]<std::size_t... i>(std::index_sequence<i...>) {
            const auto row = [&]<std::size_t r, std::size_t... j>(
                std::integral_constant<std::size_t, r>, std::index_sequence<j...>) {
                ((pairs |= static_cast<std::size_t>(meet(r, r + 1 + j)) << k++), ...);
            };
            (row(std::integral_constant<std::size_t, i>(), std::make_index_sequence<n - 1 - i>()),
             ...);
        }
        (std::make_index_sequence<n>());
        return pairs;
    };
    if (m == 4) {
        return kLinked4[pairsMet(std::integral_constant<std::size_t, 4>())];
    }
    if (m == 5) {
        return kLinked5[pairsMet(std::integral_constant<std::size_t, 5>())];
    }
    // Usually the tallest span meets all the others; else they may still link in a chain.
    std::size_t tallest = 0;
    double height = -1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i) {
        const double h = (lowers_[i].from - uppers_[i].from) + (lowers_[i].to - uppers_[i].to);
        if (h > height) {
            height = h;
            tallest = i;
        }
    }
    // The spans linked to the tallest, grown from those it meets by the spans they meet.
    const std::uint64_t all = (std::uint64_t{1} << m) - 1;
    std::uint64_t reached = std::uint64_t{1} << tallest;
    for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i) {
        if (i != tallest && meet(tallest, i)) {
            reached |= std::uint64_t{1} << i;
        }
    }
    std::uint64_t frontier = reached & ~(std::uint64_t{1} << tallest);
    while (frontier != 0 && reached != all) {
        std::uint64_t next = 0;
        for (std::uint64_t f = frontier; f != 0; f &= f - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(f));
            for (std::uint64_t open = all & ~(reached | next); open != 0; open &= open - 1) {
                const auto j = static_cast<std::size_t>(std::countr_zero(open));
                if (meet(i, j)) {
                    next |= std::uint64_t{1} << j;
                }
            }
        }
        reached |= next;
        frontier = next;
    }
    return reached == all;
}

// The upper boundary of a union of spans that meet is the least of their upper lines, the lower
// boundary the greatest of their lower lines; each is added piece by piece where another line
// takes over.
template <bool lower>
inline void StrokeSweep::envelope(double a, double b) {
    const auto& lines = lower ? lowers_ : uppers_;
    const auto line = [&lines](int i) -> const Line& { return lines[static_cast<std::size_t>(i)]; };
    // How much lower (upper boundary) or higher (lower boundary) q is than p: positive when q
    // bounds the union rather than p.
    const double dir = lower ? 1 : -1;
    const int m = spanCount_;
    if (m == 2) {
        const Line& p = line(0);
        const Line& q = line(1);
        const double d0 = dir * (q.from - p.from);
        const double d1 = dir * (q.to - p.to);
        // Which of the two bounds throughout is chosen by a select: no better than a guess.
        const bool pBounds = (d0 <= 0) & (d1 <= 0);
        const bool qBounds = (d0 >= 0) & (d1 >= 0);
        if (pBounds | qBounds) {
            addWhole(*choose(pBounds, &p, &q), a, b, lower);
        } else {
            const double t = d0 / (d0 - d1);
            addBoundary(d0 > 0 ? q : p, a, b, 0, t, lower);
            addBoundary(d0 > 0 ? p : q, a, b, t, 1, lower);
        }
        return;
    }
    // `beyond(p, q)`: p bounds the union rather than q.
    const auto beyond = [](double p, double q) { return lower ? p > q : p < q; };
    // The line that bounds at the slab's start (at the end too, among those tied there), and
    // the bound at the end.
    // Chosen by selects rather than branches: which line bounds is no better than a guess. The
    // line is chosen by a mask and its ends read again, which the compiler cannot make a branch.
    int current = 0;
    double from = line(0).from;
    double to = line(0).to;
    double endBound = to;
    const auto take = [&](int i) {
        const Line& l = line(i);
        const bool ahead = beyond(l.from, from);
        const bool tiedAhead = (l.from == from) & beyond(l.to, to);
        const bool takes = ahead | tiedAhead;
        current = choose(takes, i, current);
        from = line(current).from;
        to = line(current).to;
        endBound = beyond(l.to, endBound) ? l.to : endBound;
    };
    // Unrolled for the usual few lines.
    if (m == 3) {
        take(1);
        take(2);
    } else if (m == 4) {
        take(1);
        take(2);
        take(3);
    } else if (m == 5) {
        take(1);
        take(2);
        take(3);
        take(4);
    } else {
        for (int i = 1; i < m; ++i) {
            take(i);
        }
    }
    // A line that bounds at both ends bounds throughout (every other is beyond it at both
    // ends, and lines do not bend): the common case, one edge.
    if (!beyond(endBound, to)) {
        addWhole(line(current), a, b, lower);
        return;
    }
    crossings<lower>(a, b, current);
}

// The boundary of envelope() from the line that bounds at the slab's start, line by line where
// another line crosses it.
template <bool lower>
void StrokeSweep::crossings(double a, double b, int current) {
    const auto& lines = lower ? lowers_ : uppers_;
    const auto line = [&lines](int i) -> const Line& { return lines[static_cast<std::size_t>(i)]; };
    const double dir = lower ? 1 : -1;
    const int m = spanCount_;
    double t = 0;
    for (int guard = 0; guard <= m; ++guard) {
        const Line& c = line(current);
        const double cs = c.to - c.from;
        double best = 1;
        int taker = -1;
        for (int i = 0; i < m; ++i) {
            const Line& l = line(i);
            const double ls = l.to - l.from;
            if (i == current || !(dir * (ls - cs) > 0)) {
                continue;
            }
            const double cut = (l.from - c.from) / (cs - ls);
            if (cut >= t && cut < best) {
                best = cut;
                taker = i;
            }
        }
        addBoundary(c, a, b, t, best, lower);
        if (taker < 0) {
            break;
        }
        t = best;
        current = taker;
    }
}

// Spans that part somewhere in the slab: the slab is cut where any two lines cross, and in each
// part the spans, in the order of their upper lines, merge while they overlap.
void StrokeSweep::generalUnion(double a, double b) {
    const int m = spanCount_;
    const auto up = [this](int i) -> const Line& { return uppers_[static_cast<std::size_t>(i)]; };
    const auto low = [this](int i) -> const Line& { return lowers_[static_cast<std::size_t>(i)]; };
    const auto at = [](const Line& l, double t) { return l.from + t * (l.to - l.from); };
    std::vector<double> cuts{0, 1};
    for (int i = 0; i < 2 * m; ++i) {
        const Line& p = i % 2 == 0 ? up(i / 2) : low(i / 2);
        for (int j = i + 1; j < 2 * m; ++j) {
            const Line& q = j % 2 == 0 ? up(j / 2) : low(j / 2);
            const double d0 = p.from - q.from;
            const double d1 = p.to - q.to;
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
                cuts.push_back(d0 / (d0 - d1));
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<int> byTop(static_cast<std::size_t>(m));
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double t0 = cuts[k];
        const double t1 = cuts[k + 1];
        if (!((t1 - t0) * (b - a) > kLeastWidth)) {
            continue;
        }
        const double tm = (t0 + t1) / 2;
        for (int i = 0; i < m; ++i) {
            byTop[static_cast<std::size_t>(i)] = i;
        }
        std::sort(byTop.begin(), byTop.end(),
                  [&](int p, int q) { return at(up(p), tm) < at(up(q), tm); });
        int top = byTop.front();
        int bottom = top;
        for (int i = 1; i <= m; ++i) {
            if (i < m) {
                const int s = byTop[static_cast<std::size_t>(i)];
                if (at(up(s), tm) <= at(low(bottom), tm) + kTouch) {
                    if (at(low(s), tm) > at(low(bottom), tm)) {
                        bottom = byTop[static_cast<std::size_t>(i)];
                    }
                    continue;
                }
            }
            addBoundary(up(top), a, b, t0, t1, false);
            addBoundary(low(bottom), a, b, t0, t1, true);
            if (i < m) {
                top = byTop[static_cast<std::size_t>(i)];
                bottom = top;
            }
        }
    }
}

// A boundary line from t0 to t1 of the slab a..b: the union lies below an upper one and above a
// lower one.
void StrokeSweep::addBoundary(const Line& line, double a, double b, double t0, double t1,
                              bool lower) {
    const double x0 = t0 == 0 ? a : a + t0 * (b - a);
    const double x1 = t1 == 1 ? b : a + t1 * (b - a);
    if (!(x1 > x0)) {
        return;
    }
    const double y0 = t0 == 0 ? line.from : line.from + t0 * (line.to - line.from);
    const double y1 = t1 == 1 ? line.to : line.from + t1 * (line.to - line.from);
    addPending({x0, y0, x1, y1, line.id * 2 + static_cast<int>(lower), true});
}

inline void StrokeSweep::flush(bool all) {
    Pending* const first = pending_.begin();
    Pending* const last = pending_.end();
    Pending* kept = first;
    for (Pending* p = first; p != last; ++p) {
        if (all || !p->extended) {
            addEdge(*p);
            continue;
        }
        // Moved field by field with the flag written, not read: a copy that read the flag back
        // with the key beside it would wait for the flag's store.
        if (kept != p) {
            *kept = {p->x0, p->y0, p->x1, p->y1, p->key, false};
        } else {
            p->extended = false;
        }
        ++kept;
    }
    pending_.keep(static_cast<std::size_t>(kept - first));
}

// The edge's share of each row it crosses: the part of its width where it lies below the row
// counts whole, the part within the row by how far down it lies. Rows above the edge get its
// whole width, which the edges of the slab cancel among themselves; so the edge adds a step of
// −width from its first row down, plus its own share of the rows it crosses. A lower boundary
// counts positive, an upper one negative.
void StrokeSweep::addEdge(const Pending& e) {
    const double w = e.x1 - e.x0;
    const double sign = (e.key & 1) != 0 ? 1 : -1;
    const int top = area_.top();
    const int bottom = area_.bottom();
    const double lo = std::min(e.y0, e.y1);
    const double hi = std::max(e.y0, e.y1);
    if (!(w > 0)) {
        return;
    }
    if (!(lo < bottom + 1)) {
        // Below the area: every row of it is above the edge, which the steps of the edges over
        // it carry down to the bottom.
        firstRow_ = std::min(firstRow_, bottom);
        lastRow_ = bottom;
        return;
    }
    const int r0 = lo < top ? top : coverage::floorToInt(lo);
    const int r1 = std::max(r0, hi < bottom + 1 ? coverage::floorToInt(hi) : bottom);
    steps_[static_cast<std::size_t>(r0 - top)] -= sign * w;
    firstRow_ = std::min(firstRow_, r0);
    lastRow_ = std::max(lastRow_, r1);
    const double dy = e.y1 - e.y0;
    if (dy == 0) {
        if (lo >= top) {
            shares_[static_cast<std::size_t>(r0 - top)] +=
                sign * w * std::clamp(e.y0 - r0, 0.0, 1.0);
        }
        return;
    }
    if (r0 == r1 && lo >= top && hi <= r0 + 1) {
        // Within one row: the mean depth below its top over the width.
        shares_[static_cast<std::size_t>(r0 - top)] +=
            sign * w * std::clamp((e.y0 + e.y1) / 2 - r0, 0.0, 1.0);
        return;
    }
    const double inv = 1 / dy;
    const double sw = sign * w;
    // Where along the edge (0..1) it is at the row's top and bottom; a row's bottom is the
    // next one's top.
    double tTop = std::clamp((r0 - e.y0) * inv, 0.0, 1.0);
    for (int r = r0; r <= r1; ++r) {
        const double tBottom = std::clamp((r + 1 - e.y0) * inv, 0.0, 1.0);
        const double below = dy > 0 ? 1 - tBottom : tBottom;
        const double within = std::abs(tBottom - tTop);
        const double midY = e.y0 + (tTop + tBottom) / 2 * dy;
        shares_[static_cast<std::size_t>(r - top)] += sw * (below + within * (midY - r));
        tTop = tBottom;
    }
}

void StrokeSweep::finishColumn(int x, ColumnSink& sink) {
    if (firstRow_ > lastRow_) {
        return;
    }
    const int top = area_.top();
    double whole = 0;
    for (int r = firstRow_; r <= lastRow_; ++r) {
        const auto k = static_cast<std::size_t>(r - top);
        whole += steps_[k];
        coverage_[static_cast<std::size_t>(r - firstRow_)] =
            std::clamp(whole + shares_[k], 0.0, 1.0);
        steps_[k] = 0;
        shares_[k] = 0;
    }
    sink.column(x, firstRow_, coverage_.data(), lastRow_ - firstRow_ + 1);
    firstRow_ = std::numeric_limits<int>::max();
    lastRow_ = std::numeric_limits<int>::min();
}

}  // namespace pm::chart::line_coverage
