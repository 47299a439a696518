// The profile charts: sessions cut by display day and kept up to date incrementally, cached
// profiles, the market profile's cells, colours and letters, the batched fills, the session
// volume profile on screen and the footprint's candles.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/profile_painter.h"
#include "chart/renderer/session_profile_painter.h"
#include "type_frame.h"

using namespace pm::chart;
using namespace pm::chart::test;
using P = SessionProfilePainting;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace profile_painter_test {

namespace {

constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// Midnight UTC, 1 January 2026.
constexpr std::int64_t kJan1 = 1'767'225'600'000;

std::int64_t utcMs(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

// Bars every `stepMs` from `startMs`, swinging around 100 so each day has a price range.
std::shared_ptr<pm::market::BarSeries> barsEvery(std::int64_t startMs, std::int64_t stepMs,
                                                 int count) {
    auto s = std::make_shared<pm::market::BarSeries>();
    for (int i = 0; i < count; ++i) {
        const double base = 100 + 5 * std::sin(i / 7.0);
        s->append(startMs + i * stepMs, {.open = base,
                                         .high = base + 1,
                                         .low = base - 1,
                                         .close = base + 0.5,
                                         .volume = 10.0 + i % 5});
    }
    return s;
}

std::shared_ptr<ChartStyle> profileStyle(
    ChartType type, const std::function<void(VolumeAtPriceStyle&)>& edit = {}) {
    auto style = styleOf(type);
    auto profile = std::make_shared<VolumeAtPriceStyle>(*style->profile);
    if (edit) {
        edit(*profile);
    }
    style->profile = profile;
    return style;
}

struct ProfileChart {
    explicit ProfileChart(std::shared_ptr<pm::market::BarSeries> bars,
                          ChartType type = ChartType::tpo) {
        c.setTheme(testTheme());
        c.setDisplayTime(ChartDisplayTime::utc());
        c.setSeries(std::move(bars));
        c.setStyle(profileStyle(type));
    }
    // Syncs with a frame of the values the sessions are cut and computed from.
    const SessionProfiles& sync() {
        const RenderFrame frame{.theme = c.theme(),
                                .style = c.style(),
                                .geometry = PlotGeometry(QSizeF(kTypeSize), *c.theme()),
                                .displaySerial = c.displaySerial(),
                                .tickSize = c.tickSize(),
                                .displayTime = c.displayTime()};
        profiles.sync(frame, *c.series(), c.style()->type == ChartType::tpo);
        return profiles;
    }
    pm::core::FakeClock clock{kJan1 + 10 * kDay};
    ChartController c{clock};
    SessionProfiles profiles;
};

}  // namespace

TEST(SessionProfiles, AppendRecomputesOnlyTheNewestSession) {
    // Three UTC days of ten-minute bars.
    ProfileChart t(barsEvery(kJan1, 10 * kMinute, 3 * 144 - 10));
    t.sync();
    ASSERT_EQ(t.profiles.sessions().size(), 3u);
    for (int s = 0; s < 3; ++s) {
        ASSERT_NE(t.profiles.tpo(s, *t.c.series()), nullptr);
    }
    EXPECT_EQ(t.profiles.computations(), 3);
    // Reused while nothing changes.
    t.sync();
    for (int s = 0; s < 3; ++s) {
        t.profiles.tpo(s, *t.c.series());
    }
    EXPECT_EQ(t.profiles.computations(), 3);

    const std::int64_t keyed = t.profiles.keyedBars();
    const int length = t.c.series()->length();
    t.c.appendBar(kJan1 + length * 10 * kMinute, 100, 101, 99, 100.5, 3);
    t.sync();
    // Only the newest session's bars are keyed again, and only its profile is computed.
    EXPECT_EQ(t.profiles.keyedBars() - keyed, length + 1 - 2 * 144);
    for (int s = 0; s < 3; ++s) {
        t.profiles.tpo(s, *t.c.series());
    }
    EXPECT_EQ(t.profiles.computations(), 4);

    // Appends that open a new day cut the same sessions as a full split.
    for (int i = 0; i < 20; ++i) {
        const int n = t.c.series()->length();
        t.c.appendBar(kJan1 + n * 10 * kMinute, 100, 101, 99, 100.5, 3);
        t.sync();
    }
    const ChartDisplayTime utc = ChartDisplayTime::utc();
    EXPECT_EQ(t.profiles.sessions(), pm::market::splitSessions(*t.c.series(), [&](std::int64_t ms) {
                  return utc.dayStart(ms);
              }));
    EXPECT_EQ(t.profiles.sessions().size(), 4u);
}

TEST(SessionProfiles, DisplayDaysFollowTheDisplayTime) {
    // 29 March 2026 in Berlin is 23 hours long: from 23:00 UTC on the 28th to 22:00 UTC.
    const std::int64_t start = utcMs(2026, 3, 28, 23, 0);
    ProfileChart t(barsEvery(start, 10 * kMinute, 23 * 6));
    t.c.setDisplayTime(ChartDisplayTime::inZone(QTimeZone("Europe/Berlin")));
    t.sync();
    ASSERT_EQ(t.profiles.sessions().size(), 1u);
    EXPECT_EQ(t.profiles.sessions()[0].dayKey, start);
    const pm::market::TpoProfile* tpo = t.profiles.tpo(0, *t.c.series());
    ASSERT_NE(tpo, nullptr);
    // Periods count from local midnight: 46 half hours in the short day.
    EXPECT_EQ(tpo->periods, 46);
    const std::int64_t computed = t.profiles.computations();

    // In UTC the same bars span two days, and every profile is computed anew.
    t.c.setDisplayTime(ChartDisplayTime::utc());
    t.sync();
    ASSERT_EQ(t.profiles.sessions().size(), 2u);
    EXPECT_EQ(t.profiles.sessions()[1].dayKey, utcMs(2026, 3, 29, 0, 0));
    t.profiles.tpo(0, *t.c.series());
    EXPECT_EQ(t.profiles.computations(), computed + 1);
}

TEST(SessionProfiles, SessionAtAndRowSize) {
    ProfileChart t(barsEvery(kJan1, 10 * kMinute, 3 * 144));
    t.sync();
    EXPECT_EQ(t.profiles.sessionAt(0), 0);
    EXPECT_EQ(t.profiles.sessionAt(143), 0);
    EXPECT_EQ(t.profiles.sessionAt(144), 1);
    EXPECT_EQ(t.profiles.sessionAt(10'000), 2);
    // Automatic rows without a tick size: a 1-2-2.5-5 step of the completed days' ranges / 40.
    const double automatic = t.profiles.rowSize();
    EXPECT_GT(automatic, 0);
    t.c.setTickSize(0.25);
    t.sync();
    EXPECT_DOUBLE_EQ(std::fmod(t.profiles.rowSize(), 0.25), 0);
    // Fixed ticks per row, 0.01 standing in for an unset tick.
    t.c.setTickSize(std::nullopt);
    t.c.setStyle(profileStyle(ChartType::tpo, [](auto& s) { s.rowTicks = 30; }));
    t.sync();
    EXPECT_DOUBLE_EQ(t.profiles.rowSize(), 0.3);
}

TEST(LetterCache, StartsOverPastItsLimit) {
    ProfileChart t(barsEvery(kJan1, 10 * kMinute, 10));
    const ChartTheme& theme = *t.c.theme();
    LetterCache letters;
    const ChartLabel& a = letters.get("A", 0xFF2962FF, 9, theme, 1);
    EXPECT_EQ(&a, &letters.get("A", 0xFF2962FF, 9, theme, 1));
    for (int i = 0; letters.size() <= LetterCache::kLimit; ++i) {
        letters.get("A", 0xFF000000u + i, 9, theme, 1);
    }
    EXPECT_EQ(letters.size(), LetterCache::kLimit + 1);
    const ChartLabel& b = letters.get("B", 0xFF2962FF, 9, theme, 1);
    EXPECT_EQ(letters.size(), 1);
    EXPECT_GT(b.width(), 0);
    // Another theme drops the labels.
    letters.get("B", 0xFF2962FF, 9, theme, 2);
    letters.get("C", 0xFF2962FF, 9, theme, 2);
    EXPECT_EQ(letters.size(), 2);
}

TEST(SessionProfilePainting, LettersAndColours) {
    struct Case {
        int period;
        const char* letter;
    };
    for (const Case& c : {Case{0, "A"}, Case{19, "T"}, Case{25, "Z"}, Case{26, "a"}, Case{51, "z"},
                          Case{52, "A"}, Case{97, "t"}}) {
        EXPECT_EQ(P::letter(c.period), QString::fromLatin1(c.letter)) << c.period;
    }
    const VolumeAtPriceStyle& style = *VolumeAtPriceStyle::defaults();
    EXPECT_EQ(P::gradient(style, 0), 0xFF2962FFu);
    EXPECT_EQ(P::gradient(style, 25), 0xFF00BCD4u);
    EXPECT_EQ(P::gradient(style, 26), 0xFFAB47BCu);
    EXPECT_EQ(P::gradient(style, 51), 0xFFEC407Au);
    EXPECT_EQ(P::gradient(style, 52), P::gradient(style, 0));
    // Half way through the first half, every channel on its own.
    VolumeAtPriceStyle custom = style;
    custom.gradient = {0x00000000, 0xFF64C8FA, 0, 0};
    EXPECT_EQ(P::gradient(custom, 5), 0x33142832u);
    EXPECT_EQ(P::alpha(0x80123456, 0.5), 0x40123456u);
    EXPECT_EQ(P::alpha(0xFF123456, 3), 0xFF123456u);
}

TEST(SessionProfilePainting, CellsPickLettersOrBlocks) {
    pm::market::TpoProfile profile;
    profile.letters = {{0, 3, 7}, {0}};
    profile.periods = 8;
    VolumeAtPriceStyle style = *VolumeAtPriceStyle::defaults();
    style.showVolumeProfile = false;
    struct Case {
        double rowHeight;
        int font;
        bool letters;
    };
    for (const Case& c : {Case{10, 9, true}, Case{20, 12, true}, Case{7, 6, false}}) {
        const TpoCells cells = P::tpoCells(200, c.rowHeight, profile, style);
        EXPECT_EQ(cells.fontSize, c.font) << c.rowHeight;
        EXPECT_EQ(cells.letters, c.letters) << c.rowHeight;
        EXPECT_EQ(cells.blocks, !c.letters) << c.rowHeight;
    }
    // Packed columns: as many as the fullest row; split: one per period.
    TpoCells cells = P::tpoCells(200, 10, profile, style);
    EXPECT_EQ(cells.columns, 3);
    EXPECT_DOUBLE_EQ(cells.cellWidth, 0.75 * 9 + 2);
    EXPECT_DOUBLE_EQ(cells.margin, 5);
    style.split = true;
    style.showInitialBalance = false;
    cells = P::tpoCells(40, 10, profile, style);
    EXPECT_EQ(cells.columns, 8);
    EXPECT_DOUBLE_EQ(cells.margin, 2);
    EXPECT_DOUBLE_EQ(cells.cellWidth, (40 - 2 - 2) / 8.0);
    // Cells narrower than 0.6 f + 1 fall back to blocks, or to nothing.
    EXPECT_FALSE(cells.letters);
    EXPECT_TRUE(cells.blocks);
    style.showBlocks = false;
    EXPECT_FALSE(P::tpoCells(40, 10, profile, style).blocks);
    // The volume bars take 30 % of the width.
    style.showVolumeProfile = true;
    EXPECT_DOUBLE_EQ(P::tpoCells(100, 10, profile, style).volumeWidth, 30);
}

TEST(RectBatch, FillsEachColourOnceInFirstSeenOrder) {
    RectBatch batch;
    batch.add(0xFF0000FF, QRectF(0, 0, 10, 10));
    batch.add(0xFFFF0000, QRectF(20, 0, 10, 10));
    batch.add(0xFF0000FF, QRectF(40, 0, 10, 10));
    batch.add(0xFF00FF00, QRectF(0, 0, 0, 10));
    batch.add(0xFF00FF00, QRectF(0, 0, 10, -1));
    RecordingDevice device;
    {
        QPainter painter(&device);
        batch.flush(painter);
    }
    const auto fills = ofKind(device.engine.calls, Call::rects);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->brush.color().rgba(), 0xFF0000FFu);
    EXPECT_EQ(fills[0]->pen.style(), Qt::NoPen);
    EXPECT_EQ(fills[0]->count, 2);
    EXPECT_EQ(fills[1]->brush.color().rgba(), 0xFFFF0000u);
    EXPECT_TRUE(batch.isEmpty());
}

TEST(ProfilePainting, TpoChartDrawsLettersOnceAndBatchesAfterThem) {
    // Two UTC days of 30-minute bars, zoomed so both days fill the chart.
    ProfileChart t(barsEvery(kJan1, 30 * kMinute, 96));
    setBarWidth(t.c, 7);
    const TypeFrame frame = recordType(t.c);
    ASSERT_FALSE(frame.texts().empty());
    // Every batched fill comes after the last letter; the price line after every fill.
    const VolumeAtPriceStyle& style = *t.c.style()->profile;
    const auto blockColour = [&](QRgb c) {
        for (int p = 0; p < P::kPeriodCycle; ++p) {
            if ((P::gradient(style, p) & 0xFFFFFF) == (c & 0xFFFFFF)) {
                return true;
            }
        }
        return (style.volumeColor & 0xFFFFFF) == (c & 0xFFFFFF);
    };
    std::size_t lastText = 0;
    std::size_t firstFill = frame.calls.size();
    for (std::size_t i = 0; i < frame.calls.size(); ++i) {
        const Call& call = frame.calls[i];
        if (!call.clipped) {
            continue;
        }
        if (call.kind == Call::text) {
            lastText = i;
        } else if (call.kind == Call::rects && firstFill == frame.calls.size() &&
                   blockColour(call.brush.color().rgba())) {
            firstFill = i;
        }
    }
    EXPECT_LT(lastText, firstFill);
    EXPECT_LT(firstFill, frame.calls.size()) << "the volume bars are batched";
    const Call& priceLine = *frame.inPane(Call::path).back();
    EXPECT_LE(priceLine.pen.widthF(), 2);
    EXPECT_EQ(priceLine.pen.joinStyle(), Qt::RoundJoin);
}

TEST(ProfilePainting, NarrowSessionsShowRangeValueAreaAndPocOnly) {
    // Ten days of hourly bars squeezed to 0.2 px per bar: each day is under 6 px wide.
    ProfileChart t(barsEvery(kJan1, kHour, 240));
    t.c.setStyle(profileStyle(ChartType::tpo, [](auto& s) {
        s.tpoShowPoc = false;
        s.showPriceLine = false;
    }));
    setBarWidth(t.c, 0.2);
    const TypeFrame frame = recordType(t.c);
    EXPECT_TRUE(frame.texts().empty());
    const auto fills = frame.inPane(Call::rects);
    ASSERT_EQ(fills.size(), 3u);
    const VolumeAtPriceStyle& style = *VolumeAtPriceStyle::defaults();
    EXPECT_EQ(fills[0]->brush.color().rgba(), P::alpha(P::gradient(style, 0), 0.45));
    EXPECT_EQ(fills[1]->brush.color().rgba(), P::gradient(style, 0));
    // The POC tick shows even with the POC switched off.
    EXPECT_EQ(fills[2]->brush.color().rgba(), style.tpoPocColor);
    EXPECT_EQ(fills[2]->count, 10);
}

TEST(ProfilePainting, SessionVolumeProfileOnScreen) {
    // One UTC day of one-minute bars filling the pane; rows grow from the session's left edge.
    auto bars = barsEvery(kJan1, kMinute, 400);
    ProfileChart t(bars, ChartType::sessionVolumeProfile);
    t.c.setStyle(profileStyle(ChartType::sessionVolumeProfile, [](auto& s) {
        s.showBox = false;
        s.svpShowPoc = false;
        s.showVah = false;
        s.showVal = false;
    }));
    setBarWidth(t.c, 2);
    ChartRenderer r(t.c);
    const QImage image = render(r, kTypeSize);
    const TypeFrame frame = recordType(t.c);
    const QRectF& pane = frame.pane.rect;
    // The profile's colours are the only ones that are not grey here (the grid is).
    const auto coloured = [&](double x, int y) {
        const QColor c = image.pixelColor(QPoint(int(x), y));
        return c.red() != c.green() || c.green() != c.blue();
    };
    // The longest row reaches 70 % of the session's visible width: the far right stays empty
    // but for the last-price line.
    int left = 0;
    int right = 0;
    for (int y = int(pane.top()) + 10; y < int(pane.bottom()) - 10; y += 4) {
        left += coloured(pane.left() + 3, y) ? 1 : 0;
        right += coloured(pane.right() - 20, y) ? 1 : 0;
    }
    EXPECT_GT(left, 10);
    EXPECT_LE(right, 1);
    // No candles are drawn: every fill is a profile colour.
    const VolumeAtPriceStyle& style = *t.c.style()->profile;
    ASSERT_FALSE(frame.inPane(Call::rects).empty());
    for (const Call* fill : frame.inPane(Call::rects)) {
        const QRgb c = fill->brush.color().rgba();
        EXPECT_TRUE(c == style.upColor || c == style.downColor || c == style.vaUpColor ||
                    c == style.vaDownColor)
            << std::hex << c;
    }
}

TEST(ProfilePainting, FootprintDrawsCandles) {
    TestChart chart(60);
    chart.controller.setStyle(styleOf(ChartType::candles));
    const TypeFrame candles = recordType(chart.controller);
    chart.controller.setStyle(styleOf(ChartType::volumeFootprint));
    const TypeFrame footprint = recordType(chart.controller);
    ASSERT_EQ(footprint.inPane(Call::path).size(), candles.inPane(Call::path).size());
    for (std::size_t i = 0; i < candles.inPane(Call::path).size(); ++i) {
        EXPECT_EQ(footprint.inPane(Call::path)[i]->shape, candles.inPane(Call::path)[i]->shape);
    }
    ChartRenderer r(chart.controller);
    const FootprintStyle& parsed = r.footprintStyle();
    EXPECT_EQ(&parsed, &r.footprintStyle());
    EXPECT_EQ(parsed, FootprintStyle{});
}

TEST(ProfilePainting, TpoFramesAfterAppendsEqualFreshRenders) {
    // Two UTC days of ten-minute bars followed live: each append moves every session by a
    // bar, and the cached renderer must then show exactly what a new renderer draws.
    ProfileChart t(barsEvery(kJan1, 10 * kMinute, 2 * 144 - 2));
    const QSize size(640, 360);
    ChartRenderer cached(t.c);
    render(cached, size);
    const pm::market::BarSeries& bars = *t.c.sourceSeries();
    struct Append {
        const char* what;
        double high;
        double low;
    };
    // The third append opens the third day; the last one lifts the price range.
    const Append appends[] = {{"within the day", 101, 99},
                              {"within the day", 101.5, 99.5},
                              {"a new day", 101, 99},
                              {"within the new day", 101.2, 98.8},
                              {"a new high", 140, 99}};
    for (const double ratio : {1.0, 1.5}) {
        for (const Append& a : appends) {
            const double open = bars.close(bars.length() - 1);
            t.c.appendBar(bars.timeMs(bars.length() - 1) + 10 * kMinute, open, a.high, a.low,
                          (a.high + a.low) / 2, 10);
            const QImage after = render(cached, size, ratio);
            ChartRenderer fresh(t.c);
            EXPECT_EQ(after, render(fresh, size, ratio)) << a.what << " at ratio " << ratio;
        }
    }
    EXPECT_EQ(t.c.viewport().rightEdge, bars.length() - 1 + 8) << "the chart follows";
}

}  // namespace profile_painter_test
