#include "chart/axis_pills.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "chart/scale_pill.h"

namespace pm::chart {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// Costs this close count as one: of two ways that move the pills as much, the one found first.
constexpr double kSameCost = 1e-6;

// How much moving a pill of the rank one pixel costs: a rank outweighs every pill of the ranks
// below it that could ever share an axis with it, so it moves only where they cannot make way.
double weightOf(AxisPillRank rank) {
    switch (rank) {
        case AxisPillRank::entry:
            return 64.0 * 64 * 64;
        case AxisPillRank::order:
            return 64.0 * 64;
        case AxisPillRank::bracket:
            return 64.0;
        case AxisPillRank::study:
            return 1.0;
    }
    return 1.0;
}

// A pill as the layout sees it: the centre it wants (inside the room), its height and weight.
struct Wanted {
    double y = 0;
    double height = 0;
    double weight = 1;
};

// A stretch of the axis free for pills: [top, bottom].
struct Free {
    double top = 0;
    double bottom = 0;
};

// The value that costs a block of weighted targets least (its weighted median); where a whole
// stretch does, its end that keeps the higher pills at their prices and moves the lower ones
// down, as the pills of one weight stack on the axis.
double medianOf(std::vector<std::pair<double, double>> block) {
    std::sort(block.begin(), block.end());
    double total = 0;
    for (const auto& [value, weight] : block) {
        total += weight;
    }
    double below = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        below += block[i].second;
        if (below >= total / 2) {
            const bool even = std::abs(below - total / 2) <= total * 1e-12;
            return even && i + 1 < block.size() ? block[i + 1].first : block[i].first;
        }
    }
    return block.back().first;
}

// The centres of pills wanted[from, to) stacked in their order inside one free stretch, as near
// their wanted ys as that allows, and what moving them costs; nothing when they do not fit.
// Each pill is offset by the room the ones before it take, which turns keeping them apart into
// keeping the offset values in order; in order, they go to the weighted median of each run that
// would cross, and then, as one, into the stretch.
std::optional<std::pair<std::vector<double>, double>> stackInto(const std::vector<Wanted>& wanted,
                                                                std::size_t from, std::size_t to,
                                                                const Free& free) {
    std::vector<double> offsets;
    double offset = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            offset += (wanted[i - 1].height + wanted[i].height) / 2 + kAxisPillGap;
        }
        offsets.push_back(offset);
    }
    const double lowest = free.top + wanted[from].height / 2;
    const double highest = free.bottom - wanted[to - 1].height / 2 - offsets.back();
    if (highest < lowest) {
        return std::nullopt;
    }
    struct Block {
        std::vector<std::pair<double, double>> members;
        double value = 0;
    };
    std::vector<Block> blocks;
    for (std::size_t i = from; i < to; ++i) {
        Block block{{{wanted[i].y - offsets[i - from], wanted[i].weight}}, 0};
        block.value = block.members.front().first;
        while (!blocks.empty() && blocks.back().value > block.value) {
            Block& previous = blocks.back();
            previous.members.insert(previous.members.end(), block.members.begin(),
                                    block.members.end());
            block = std::move(previous);
            blocks.pop_back();
            block.value = medianOf(block.members);
        }
        blocks.push_back(std::move(block));
    }
    std::vector<double> centres;
    double cost = 0;
    for (const Block& block : blocks) {
        const double value = std::clamp(block.value, lowest, highest);
        for (std::size_t k = 0; k < block.members.size(); ++k) {
            const std::size_t i = from + centres.size();
            centres.push_back(value + offsets[i - from]);
            cost += wanted[i].weight * std::abs(centres.back() - wanted[i].y);
        }
    }
    return std::pair{std::move(centres), cost};
}

// The stretches the held spans leave free, from the top: one above each held span and one below
// the last, empty (bottom above top) where none is free.
std::vector<Free> freeStretches(const std::vector<AxisSpan>& held, const AxisRoom& room) {
    std::vector<Free> free;
    double top = room.top;
    for (const AxisSpan& span : held) {
        free.push_back({top, std::min(room.bottom, span.top - kAxisPillGap)});
        top = std::max(top, span.bottom + kAxisPillGap);
    }
    free.push_back({top, room.bottom});
    return free;
}

// The centres of the pills, sorted by wanted y, each run of them in a free stretch in order:
// of the ways to share them out, the one that costs least. Nothing when no way fits them all.
std::optional<std::vector<double>> placeInOrder(const std::vector<Wanted>& wanted,
                                                const std::vector<Free>& free) {
    const std::size_t n = wanted.size();
    struct Way {
        double cost = kInfinite;
        std::size_t from = 0;  // the first pill of the last stretch's run
        std::vector<double> centres;
    };
    // ways[g][j]: pills [0, j) in the first g stretches.
    std::vector<std::vector<Way>> ways(free.size() + 1, std::vector<Way>(n + 1));
    ways[0][0].cost = 0;
    for (std::size_t g = 0; g < free.size(); ++g) {
        for (std::size_t i = 0; i <= n; ++i) {
            if (ways[g][i].cost == kInfinite) {
                continue;
            }
            for (std::size_t j = i; j <= n; ++j) {
                std::optional<std::pair<std::vector<double>, double>> run;
                if (j > i) {
                    run = stackInto(wanted, i, j, free[g]);
                    if (!run) {
                        break;
                    }
                }
                const double cost = ways[g][i].cost + (run ? run->second : 0);
                Way& way = ways[g + 1][j];
                // Of two ways that cost as much, the one with more pills higher up.
                if (cost <= way.cost + kSameCost) {
                    way.cost = cost;
                    way.from = i;
                    way.centres = run ? std::move(run->first) : std::vector<double>();
                }
            }
        }
    }
    if (ways[free.size()][n].cost == kInfinite) {
        return std::nullopt;
    }
    std::vector<double> centres(n);
    for (std::size_t g = free.size(), j = n; g > 0; --g) {
        const Way& way = ways[g][j];
        std::copy(way.centres.begin(), way.centres.end(),
                  centres.begin() + static_cast<std::ptrdiff_t>(way.from));
        j = way.from;
    }
    return centres;
}

// The centres of the pills, sorted by wanted y, each in the stretch on its own side of every held
// span; nothing when a stretch has not the room for its pills.
std::optional<std::vector<double>> placeBesideTheirPrices(const std::vector<Wanted>& wanted,
                                                          const std::vector<AxisSpan>& held,
                                                          const std::vector<Free>& free) {
    std::vector<double> centres;
    std::size_t from = 0;
    for (std::size_t g = 0; g < free.size(); ++g) {
        std::size_t to = from;
        // Those at or above the next span's price stand above it.
        while (to < wanted.size() && (g == held.size() || wanted[to].y <= held[g].at)) {
            ++to;
        }
        if (to > from) {
            const auto run = stackInto(wanted, from, to, free[g]);
            if (!run) {
                return std::nullopt;
            }
            centres.insert(centres.end(), run->first.begin(), run->first.end());
        }
        from = to;
    }
    return centres;
}

}  // namespace

std::vector<std::optional<double>> layoutAxisPills(const std::vector<AxisPill>& pills,
                                                   const AxisRoom& room) {
    std::vector<std::optional<double>> placed(pills.size());
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < pills.size(); ++i) {
        if (std::isfinite(pills[i].y) && pills[i].height <= room.bottom - room.top) {
            shown.push_back(i);
        }
    }
    std::vector<AxisSpan> held = room.held;
    std::sort(held.begin(), held.end(),
              [](const AxisSpan& a, const AxisSpan& b) { return a.top < b.top; });
    const std::vector<Free> free = freeStretches(held, room);
    while (true) {
        std::vector<std::size_t> order = shown;
        std::vector<Wanted> wanted;
        const auto wantedOf = [&](std::size_t i) {
            const AxisPill& pill = pills[i];
            const double half = pill.height / 2;
            return Wanted{std::clamp(pill.y, room.top + half, room.bottom - half), pill.height,
                          weightOf(pill.rank)};
        };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return wantedOf(a).y < wantedOf(b).y;
        });
        for (const std::size_t i : order) {
            wanted.push_back(wantedOf(i));
        }
        std::optional<std::vector<double>> centres = placeBesideTheirPrices(wanted, held, free);
        if (!centres) {
            centres = placeInOrder(wanted, free);
        }
        if (centres) {
            for (std::size_t k = 0; k < order.size(); ++k) {
                placed[order[k]] = (*centres)[k];
            }
            return placed;
        }
        // The last pill of the lowest rank goes.
        const auto out = std::max_element(
            shown.rbegin(), shown.rend(),
            [&](std::size_t a, std::size_t b) { return pills[a].rank < pills[b].rank; });
        shown.erase(std::next(out).base());
    }
}

std::vector<PlacedAxisPill> placeAxisPills(const std::vector<AxisPill>& pills, const QRectF& area,
                                           const std::vector<AxisSpan>& held) {
    const std::vector<std::optional<double>> centres =
        layoutAxisPills(pills, {.top = area.top(), .bottom = area.bottom(), .held = held});
    std::vector<PlacedAxisPill> placed;
    for (std::size_t i = 0; i < pills.size(); ++i) {
        if (centres[i]) {
            placed.push_back({pills[i], scalePillRect(area, pills[i].height, *centres[i])});
        }
    }
    return placed;
}

void paintAxisPill(QPainter& canvas, LabelCache& labels, const ChartTheme& theme,
                   const QRectF& axis, const AxisPill& pill, double centre) {
    paintScalePill(pill.background, axis, canvas, pill.textColor, labels, pill.text, centre, theme,
                   {.borderColor = pill.border, .height = pill.height});
}

}  // namespace pm::chart
