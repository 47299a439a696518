#pragma once

// The session profiles of the market-profile and session volume-profile charts: the sessions
// (display days) of the shown bars, their computed profiles and the row size of the market
// profile, kept per renderer; and the rules of the market-profile cell layout, period colours
// and letters, which need no canvas.

#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "chart/chart_display_time.h"
#include "chart/chart_style.h"
#include "chart/chart_theme.h"
#include "chart/indicators_plugin.h"
#include "chart/label_cache.h"
#include "chart/renderer/render_frame.h"
#include "market/profiles/session_profiles.h"

namespace pm::market {
class BarSeries;
}

namespace pm::chart {

class RectBatch;

// What the sessions were cut from and the profiles computed for. The series is told apart by
// its address together with the controller's display serial, which changes whenever another
// series is installed, so a new series at a freed address never passes for the old one.
struct SessionSource {
    const market::BarSeries* series = nullptr;
    std::uint64_t serial = 0;
    std::int64_t structureEpoch = -1;
    int length = -1;
    market::NoSessionBreaks breaks;
    std::optional<ChartDisplayTime> displayTime;

    bool sameSeries(const SessionSource& other) const {
        return series == other.series && serial == other.serial;
    }
};

class SessionProfiles {
  public:
    // Brings the sessions, the row size and the cached profiles up to date with the bars and
    // the frame's display, display time, profile style and tick size.
    void sync(const RenderFrame& frame, const market::BarSeries& bars, bool isTpo);

    const std::vector<market::ProfileSession>& sessions() const { return sessions_; }
    // The first session whose end lies after the bar, else the last one.
    int sessionAt(int bar) const;
    // The session's profile, computed when its cache entry is missing or stale; none when the
    // computation gives none.
    const market::TpoProfile* tpo(int session, const market::BarSeries& bars);
    const market::VolumeProfile* volume(int session, const market::BarSeries& bars);

    double rowSize() const { return rowSize_; }
    // Counters for tests and benchmarks: profiles computed, bars keyed into sessions.
    std::int64_t computations() const { return computations_; }
    std::int64_t keyedBars() const { return keyedBars_; }

  private:
    struct Entry {
        std::uint64_t serial = 0;
        const market::BarSeries* series = nullptr;
        int first = 0;
        int end = 0;
        std::int64_t revision = 0;
        std::variant<std::monostate, market::TpoProfile, market::VolumeProfile> profile;
    };

    void split(const market::BarSeries& bars, const ChartDisplayTime& displayTime, bool appended);
    void syncRowSize(const market::BarSeries& bars, std::optional<double> tickSize);
    // The cached entry of the session when it is still valid for the bars, else a fresh one
    // to compute into.
    Entry& entryFor(int session, const market::BarSeries& bars, bool& valid);

    std::vector<market::ProfileSession> sessions_;
    SessionSource source_;
    std::shared_ptr<const VolumeAtPriceStyle> style_;
    bool isTpo_ = false;
    std::optional<double> tickSize_;
    bool synced_ = false;
    double rowSize_ = 1;
    int rowSizeSessions_ = -1;
    std::map<std::int64_t, Entry> entries_;
    std::int64_t computations_ = 0;
    std::int64_t keyedBars_ = 0;
};

// Where the letters or blocks of one market-profile session go.
struct TpoCells {
    double rowHeight = 0;
    double margin = 0;       // left margin of the letter columns
    double volumeWidth = 0;  // room of the volume bars at the right
    int columns = 1;
    int fontSize = 0;
    double cellWidth = 0;
    bool letters = false;
    bool blocks = false;
    double gapX = 0;
    double gapY = 0;
};

struct SessionProfilePainting {
    static constexpr double kNarrowWidth = 6;
    static constexpr int kPeriodCycle = 52;

    // The layout of a session `width` px wide whose rows are `rowHeight` px high.
    static TpoCells tpoCells(double width, double rowHeight, const market::TpoProfile& profile,
                             const VolumeAtPriceStyle& style);
    // The colour of a period: the style's two gradients, 26 periods each, then again.
    static Argb gradient(const VolumeAtPriceStyle& style, int period);
    // The colour with its alpha multiplied by `factor`.
    static Argb alpha(Argb color, double factor);
    // "A".."Z", then "a".."z", then "A" again.
    static QString letter(int period);
};

// A level line from x0 to x1 at the crisp y, one device pixel thick; none at a y that is no
// number.
void paintProfileLevelLine(QPainter& canvas, const RenderFrame& frame, double y, double x0,
                           double x1, Argb color);
// One market-profile session in its stretch of the time axis: a thin range bar when the session
// is narrow, else its letters or blocks, volume bars and marks; the letters come from the
// frame's letter cache, the filled rectangles go into `batch`.
void paintTpo(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
              const PaneGeometry& pane, const QRectF& session, const market::TpoProfile& profile,
              const VolumeAtPriceStyle& style, RectBatch& batch);
// The style's line source over the bars first..last (and one bar beyond each end), drawn over
// the market profile.
void paintTpoPriceLine(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const PaneGeometry& pane, const market::BarSeries& bars, int first,
                       int last);

}  // namespace pm::chart
