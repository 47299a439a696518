// A chart's texts hold font engines of the thread that laid them out, and Qt closes a thread's
// FreeType faces when the thread ends (a pool thread ends after 30 s without work). Frames
// painted after the threads that recorded the earlier ones have ended must still draw every
// label of the grid and the legend: a whole frame, which a new pool thread records, and a
// crosshair move, which records only the interaction layer on the calling thread. Each must be
// the picture a new renderer paints.

#include <gtest/gtest.h>

#include <QThreadPool>
#include <array>

#include "chart/chart_display_time.h"
#include "chart/renderer/chart_renderer.h"
#include "render_support.h"

using namespace pm::chart;
using pm::chart::test::render;

namespace texts_after_thread_end_test {

namespace {

const QSize kSize(800, 500);

std::array<std::int64_t, 4> counts(const ChartRenderer& r) {
    std::array<std::int64_t, 4> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = r.recordCount(static_cast<ChartLayer>(i));
    }
    return out;
}

// Ends every thread of Qt's global pool, as 30 idle seconds would.
void endPoolThreads() {
    QThreadPool::globalInstance()->waitForDone();
}

void invalidateAll(ChartRenderer& r) {
    for (const ChartLayer layer :
         {ChartLayer::grid, ChartLayer::series, ChartLayer::objects, ChartLayer::interaction}) {
        r.invalidate(layer);
    }
}

}  // namespace

TEST(TextsAfterThreadEnd, FramesAfterTheRecordingThreadEndedDrawEveryLabel) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        pm::chart::test::TestChart chart;
        ChartController& c = chart.controller;
        c.setDisplayTime(ChartDisplayTime::utc());
        c.setLegend(QStringLiteral("ZED"));
        c.setCrosshair(QPointF(300, 200));
        ChartRenderer r(c);
        const QImage first = render(r, kSize, ratio);

        // A whole frame after the thread that laid out the grid's and the legend's labels ended.
        endPoolThreads();
        invalidateAll(r);
        const QImage full = render(r, kSize, ratio);
        EXPECT_TRUE(full == first) << "a whole frame draws the same labels again";

        // A crosshair move after that thread ended too: only the interaction layer is recorded,
        // here, and the legend reads out another bar beside the labels it showed before.
        endPoolThreads();
        const auto before = counts(r);
        c.setCrosshair(QPointF(420, 240));
        const QImage moved = render(r, kSize, ratio);
        const auto after = counts(r);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[3], before[3] + 1) << "the crosshair move records the interaction layer";
        ChartRenderer fresh(c);
        EXPECT_TRUE(render(fresh, kSize, ratio) == moved) << "the picture of a new renderer";

        // And a whole frame once more after every thread that drew so far ended.
        endPoolThreads();
        c.foldLastMark(c.series()->close(c.series()->length() - 1) + 0.3);
        const QImage ticked = render(r, kSize, ratio);
        endPoolThreads();
        ChartRenderer again(c);
        EXPECT_TRUE(render(again, kSize, ratio) == ticked) << "a price tick after the ends";
    }
}

}  // namespace texts_after_thread_end_test
