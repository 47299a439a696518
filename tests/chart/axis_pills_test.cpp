/*
 * Exercises layoutAxisPills, which places labels of given heights along a vertical axis and
 * returns one optional centre per pill, in the order the pills were passed. A row gives the pills,
 * the spans already taken and the axis's lower end, with the exact centres expected. One shared
 * loop then checks fit and gaps on the result itself, so a row whose expected centres were worked
 * out wrongly fails as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "chart/axis_pills.h"

using namespace pm::chart;

namespace {

using Centres = std::vector<std::optional<double>>;

// y grows downwards and is the centre the pill would like; the pill reaches half its height to
// either side of it.
AxisPill axisPill(double y, AxisPillRank rank = AxisPillRank::bracket, double height = 20) {
    return AxisPill{.height = height, .y = y, .rank = rank};
}

}  // namespace

// Pills 20 high (brackets unless a case names their rank) on an axis from 0 to 200 unless a case
// says otherwise, beside the last price's pill and its countdown where a case holds a span for
// them: where each stands, and in every case each whole inside the axis, 2 apart from the others
// and from the held span, in the order of their prices.
TEST(AxisPills, EachStandsAsNearItsPriceAsTheOthersLetIt) {
    constexpr auto entry = AxisPillRank::entry;
    constexpr auto order = AxisPillRank::order;
    constexpr auto study = AxisPillRank::study;
    const std::optional<double> none;
    struct Case {
        const char* what;
        std::vector<AxisPill> pills;
        // One entry per pill, at that pill's index; an empty entry means the pill was left out,
        // not moved.
        Centres expected;
        // A span reads top, bottom, then the last price's own place, which picks the side while
        // there is room: with {40, 70, 50} a pill at 45 goes up to 40 - 2 - 10 = 28, and one at 65
        // goes down to 70 + 2 + 10 = 82.
        std::vector<AxisSpan> held = {};
        // Two pills of 20 need 42, so an axis of 30 keeps one and an axis of 50 keeps two, the
        // lower at 40 and the upper at 18.
        double bottom = 200;
    };
    const double nan = std::nan("");
    // Neighbours stand half of each height plus 2 apart: 22 for two pills of 20, 15 + 2 + 8 = 25
    // for 30 and 16. In the row of eight, six run from 82 to 172 and two go above, because 12 is
    // 88 from the price where 190 would be 90. With a span from 10 to 40 no pill of 20 fits above
    // it, so the take profit lands at 52 and price order pushes even the entry, from 70 to 74.
    const Case cases[] = {
        {"none", {}, {}},
        {"alone at its price", {axisPill(100)}, {100}},
        {"above the axis: whole at its top", {axisPill(-50)}, {10}},
        {"below it: whole at its bottom", {axisPill(250)}, {190}},
        {"two at one price: the first at it, the other under it",
         {axisPill(100), axisPill(100)},
         {100, 122}},
        {"three close: the middle one stays",
         {axisPill(50), axisPill(50), axisPill(60)},
         {28, 50, 72}},
        {"at the bottom: up from it", {axisPill(190), axisPill(195)}, {168, 190}},
        {"in the order of their prices", {axisPill(104), axisPill(100)}, {122, 100}},
        {"pills of two heights keep apart by their halves",
         {axisPill(100, study, 30), axisPill(100, study, 16)},
         {100, 125}},
        {"a price that is no number: left out", {axisPill(nan), axisPill(100)}, {none, 100}},
        // Beside the last price's pill (with its countdown) at the held span.
        {"above the held span nearer its top", {axisPill(45)}, {28}, {{40, 70, 50}}},
        {"below it nearer its bottom", {axisPill(65)}, {82}, {{40, 70, 50}}},
        {"at the last price: above its pill", {axisPill(100)}, {78}, {{90, 110, 100}}},
        {"below the last price: below its countdown", {axisPill(101)}, {142}, {{90, 130, 100}}},
        {"each on its own price's side",
         {axisPill(96, study, 16), axisPill(104, study, 16), axisPill(118, study, 16)},
         {82, 134, 152},
         {{92, 124, 100}}},
        {"many round it, on both sides",
         {axisPill(60, study, 16), axisPill(70, study, 16), axisPill(80, study, 16),
          axisPill(90, study, 16), axisPill(100, study, 16), axisPill(110, study, 16),
          axisPill(120, study, 16), axisPill(130, study, 16), axisPill(140, study, 16)},
         {10, 28, 46, 64, 82, 134, 152, 170, 188},
         {{92, 124, 100}}},
        {"more than fit below it: some go above",
         std::vector<AxisPill>(8, axisPill(100, study, 16)),
         {12, 30, 82, 100, 118, 136, 154, 172},
         {{40, 72, 48}}},
        {"no room above the span at the top: below it",
         {axisPill(4, study, 16), axisPill(10, study, 16)},
         {42, 60},
         {{0, 32, 8}}},
        {"none below it at the bottom: above it",
         {axisPill(190, study, 16), axisPill(196, study, 16)},
         {140, 158},
         {{168, 200, 176}}},
        {"the last price at the axis's top: a take profit above the chart and the entry under it",
         {axisPill(70, entry), axisPill(-100)},
         {74, 52},
         {{10, 40, 20}}},
        {"no room beside the span: left out", {axisPill(20)}, {none}, {{0, 30, 10}}, 50},
        // Ranks: the lower one makes way.
        {"the entry keeps its line, a study makes way",
         {axisPill(100, entry), axisPill(104, study)},
         {100, 122}},
        {"a study just above the entry goes above it",
         {axisPill(100, entry), axisPill(96, study)},
         {100, 78}},
        {"an order's pill keeps its price, a bracket's moves",
         {axisPill(100, order), axisPill(100)},
         {100, 122}},
        {"the held span moves the entry to its nearer side",
         {axisPill(95, entry)},
         {78},
         {{90, 110, 100}}},
        {"no room for all: the last of a rank goes first",
         {axisPill(15), axisPill(15), axisPill(15)},
         {15, none, none},
         {},
         30},
        {"no room for all: the study goes first",
         {axisPill(25, entry), axisPill(25, study), axisPill(25)},
         {18, none, 40},
         {},
         50},
        {"an axis lower than a pill: none", {axisPill(0), axisPill(100)}, {none, none}, {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxisRoom room{.top = 0, .bottom = c.bottom, .held = c.held};
        const Centres centres = layoutAxisPills(c.pills, room);
        EXPECT_EQ(centres, c.expected);
        // Must stop the test on a mismatch: the loop below uses one index for both vectors.
        ASSERT_EQ(centres.size(), c.pills.size());
        for (std::size_t i = 0; i < centres.size(); ++i) {
            if (!centres[i]) {
                continue;
            }
            const double half = c.pills[i].height / 2;
            const double top = *centres[i] - half;
            const double bottom = *centres[i] + half;
            EXPECT_GE(top, room.top) << "pill " << i << " whole on the axis";
            EXPECT_LE(bottom, room.bottom) << "pill " << i << " whole on the axis";
            for (const AxisSpan& span : c.held) {
                // A gap of exactly 2 passes: a pill centred at 28 ends at 38, and 38 + 2 meets a
                // span that starts at 40.
                EXPECT_TRUE(bottom + kAxisPillGap <= span.top || top >= span.bottom + kAxisPillGap)
                    << "pill " << i << " on the held span";
            }
            for (std::size_t j = 0; j < centres.size(); ++j) {
                if (j == i || !centres[j]) {
                    continue;
                }
                const double apart = std::abs(*centres[i] - *centres[j]);
                // The slack of 1e-9 absorbs rounding in the subtraction. The order of prices is
                // not checked here; the expected centres hold it.
                EXPECT_GE(apart, half + c.pills[j].height / 2 + kAxisPillGap - 1e-9)
                    << "pills " << i << " and " << j;
            }
        }
    }
}
