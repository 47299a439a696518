// The market-profile chart: the sessions and profiles kept per renderer, and the drawing of one
// session's letters or blocks, its volume bars and marks, and the price line over the chart.

#include "chart/renderer/session_profile_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/chart_type.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/profile_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

// The price step used when the instrument has no tick size.
constexpr double kUnsetTick = 0.01;
constexpr std::int64_t kMinuteMs = 60'000;
// Steps in one gradient run, one for each letter of the alphabet: indexes 0 to 25 are capitals,
// later ones lowercase.
constexpr int kGradientSteps = 26;
constexpr double kNarrowRangeAlpha = 0.45;
constexpr double kOutsideVolumeAlpha = 0.6;
constexpr double kPoorLineAlpha = 0.6;
// Pixels by which a poor high or low line runs on past the last column.
constexpr double kPoorLineReach = 6;
constexpr double kMaxPriceLineWidth = 2;
constexpr int kPriceLinePiece = 16;

// Shift 24 gives alpha, 16 red, 8 green and 0 blue.
std::uint32_t channel(Argb c, int shift) {
    return (c >> shift) & 0xFFu;
}

// Here alpha is on the scale 0 to 255, not a fraction; it is rounded and clamped, and the colour's
// previous alpha is discarded.
Argb withAlpha(Argb c, double alpha) {
    const double a = std::clamp(std::round(alpha), 0.0, 255.0);
    return (static_cast<Argb>(a) << 24) | (c & 0x00FFFFFFu);
}

// Blends each channel by itself, alpha included: halfway from 0 to 255 is 127.5, which rounds to
// 128. The clamp keeps a t outside 0 to 1 from spilling into the neighbouring channel.
Argb lerp(Argb from, Argb to, double t) {
    Argb out = 0;
    for (const int shift : {24, 16, 8, 0}) {
        const double a = channel(from, shift);
        const double b = channel(to, shift);
        const double v = std::clamp(std::round(a + (b - a) * t), 0.0, 255.0);
        out |= static_cast<Argb>(v) << shift;
    }
    return out;
}

// The remainder of a negative number is negative in C++, so period -1 is moved up to the last
// index of the cycle.
int periodIndex(int period) {
    const int k = period % SessionProfilePainting::kPeriodCycle;
    return k < 0 ? k + SessionProfilePainting::kPeriodCycle : k;
}

}  // namespace

// --- Sessions and their profiles ---

void SessionProfiles::sync(const RenderFrame& frame, const market::BarSeries& bars, bool isTpo) {
    // Brings the sessions up to date first and then decides which profiles survive. The new state
    // is compared with the one stored by the last call, so the members must not be overwritten
    // before both comparisons are done.
    const SessionSource now{.series = &bars,
                            .serial = frame.displaySerial,
                            .structureEpoch = bars.structureEpoch(),
                            .length = bars.length(),
                            .breaks = market::noSessionBreaks,
                            .displayTime = frame.displayTime};
    const std::shared_ptr<const VolumeAtPriceStyle>& style = frame.style->profile;
    const std::optional<double>& tick = frame.tickSize;
    // False when the bars seen before may have changed or fall into days differently; the sessions
    // are then cut anew and no profile is kept.
    const bool sameHistory = synced_ && now.sameSeries(source_) &&
                             now.structureEpoch == source_.structureEpoch &&
                             now.breaks == source_.breaks && now.displayTime == source_.displayTime;
    // Going from 500 to 501 bars counts as an append. A shorter series is cut from the start,
    // since the sessions at its end may be gone.
    if (!sameHistory || now.length != source_.length) {
        split(bars, *now.displayTime, sameHistory && now.length > source_.length);
    }
    // Styles are compared by value, so an equal style in a new object keeps the profiles. Added
    // bars do not clear them either: entryFor checks each entry's own bounds.
    const bool sameProfiles =
        sameHistory && style_ && *style_ == *style && isTpo == isTpo_ && tick == tickSize_;
    if (!sameProfiles) {
        entries_.clear();
        // No session count equals -1, so an automatic row size is measured again.
        rowSizeSessions_ = -1;
    }
    source_ = now;
    style_ = style;
    isTpo_ = isTpo;
    tickSize_ = tick;
    synced_ = true;
    // Comes last because it reads the sessions, the style and the reset count set above.
    if (isTpo) {
        syncRowSize(bars, tick);
    }
}

void SessionProfiles::split(const market::BarSeries& bars, const ChartDisplayTime& displayTime,
                            bool appended) {
    // Counts the bars whose day was looked up, which shows how much of the series a split went
    // through.
    const auto dayKey = [&](std::int64_t timeMs) {
        ++keyedBars_;
        return displayTime.dayStart(timeMs);
    };
    if (!appended || sessions_.empty()) {
        sessions_ = market::splitSessions(bars, dayKey);
        return;
    }
    // Bars were only appended: everything before the newest session stands, so only that
    // session and the new bars are cut again.
    const int start = sessions_.back().first;
    // Removed because new bars may lengthen it. With sessions 0 to 100 and 100 to 150 (ends
    // exclusive) and two new bars, bars 100 to 151 are keyed again; if bar 151 starts a day, the
    // result ends in 100 to 151 and 151 to 152.
    sessions_.pop_back();
    for (int i = start; i < bars.length(); ++i) {
        const std::int64_t key = dayKey(bars.timeMs(i));
        // A bar joins the previous session only if that one ends exactly here and has the same
        // day.
        if (!sessions_.empty() && sessions_.back().end == i && sessions_.back().dayKey == key) {
            sessions_.back().end = i + 1;
        } else {
            sessions_.push_back({.dayKey = key, .first = i, .end = i + 1});
        }
    }
}

// Sets the price height of the market profile's rows, either a fixed number of ticks or a size
// measured from the sessions' ranges. It relies on style_ being set, which sync does beforehand.
void SessionProfiles::syncRowSize(const market::BarSeries& bars, std::optional<double> tickSize) {
    const double tick = tickSize.value_or(kUnsetTick);
    double size = rowSize_;
    // With 4 ticks per row and a tick of 0.25, a row is 1.0 high.
    if (style_->rowTicks >= 1) {
        size = style_->rowTicks * tick;
    } else {
        // Measured on the completed sessions only, so it changes when a session completes.
        const int count = static_cast<int>(sessions_.size());
        // The last session is taken as still running: five sessions measure four. A single session
        // has to be measured itself, and without sessions the loop below adds no range.
        const int n = count >= 2 ? count - 1 : 1;
        // New prices in the running session therefore leave the row size alone, and the finished
        // profiles stay valid.
        if (n == rowSizeSessions_) {
            return;
        }
        rowSizeSessions_ = n;
        std::vector<double> ranges;
        for (int s = 0; s < std::min(n, count); ++s) {
            const market::BarExtremes e = bars.extremes(sessions_[s].first, sessions_[s].end);
            if (e.low && e.high) {
                ranges.push_back(*e.high - *e.low);
            }
        }
        size = market::autoRowSize(ranges, tickSize);
    }
    // Existing profiles were built on the old row height, so none can be kept.
    if (size != rowSize_) {
        rowSize_ = size;
        entries_.clear();
    }
}

// Finds the first session whose exclusive end lies past the bar. With sessions 0 to 100 and 100 to
// 150, bar 99 gives 0 and bar 100 gives 1. A bar past the end gives the last session, and no
// sessions give -1.
int SessionProfiles::sessionAt(int bar) const {
    const auto it = std::upper_bound(
        sessions_.begin(), sessions_.end(), bar,
        [](int i, const market::ProfileSession& session) { return i < session.end; });
    if (it == sessions_.end()) {
        return static_cast<int>(sessions_.size()) - 1;
    }
    return static_cast<int>(it - sessions_.begin());
}

// Finds the session's entry, or puts a blank one in its place and clears valid. The caller must
// then compute the profile into it, because the next call with the same bounds will report it as
// valid.
SessionProfiles::Entry& SessionProfiles::entryFor(int session, const market::BarSeries& bars,
                                                  bool& valid) {
    const market::ProfileSession& s = sessions_.at(session);
    Entry& entry = entries_[s.dayKey];
    // A session that ends before the series does is treated as finished, so its bounds are enough.
    // The one reaching the last bar is still changing and must also match the bars' revision.
    valid = entry.series == &bars && entry.serial == source_.serial && entry.first == s.first &&
            entry.end == s.end && (s.end < bars.length() || entry.revision == bars.revision());
    if (!valid) {
        // The bounds are stamped before any profile exists, so a session that yields none is
        // remembered as well and not computed again on each paint.
        entry = Entry{.serial = source_.serial,
                      .series = &bars,
                      .first = s.first,
                      .end = s.end,
                      .revision = bars.revision()};
        ++computations_;
    }
    return entry;
}

const market::TpoProfile* SessionProfiles::tpo(int session, const market::BarSeries& bars) {
    bool valid = false;
    Entry& entry = entryFor(session, bars, valid);
    if (!valid) {
        const market::ProfileSession& s = sessions_.at(session);
        // The block length is given in minutes and passed in milliseconds: 30 becomes 1,800,000.
        // The row size is the one syncRowSize settled for all sessions.
        auto profile = market::tpoProfile(bars, s.first, s.end, style_->ibBlocks,
                                          style_->blockMinutes * kMinuteMs, s.dayKey, rowSize_,
                                          style_->tpoValueArea);
        if (profile) {
            entry.profile = std::move(*profile);
        }
    }
    // Null when the entry holds no such profile. The pointer leads into entries_, so it must not
    // be kept past the next sync, which may clear them.
    return std::get_if<market::TpoProfile>(&entry.profile);
}

const market::VolumeProfile* SessionProfiles::volume(int session, const market::BarSeries& bars) {
    bool valid = false;
    Entry& entry = entryFor(session, bars, valid);
    if (!valid) {
        const market::ProfileSession& s = sessions_.at(session);
        const VolumeAtPriceStyle& style = *style_;
        std::optional<market::VolumeProfile> profile;
        // The same setting has two meanings. With ticksPerRow, a rowSize of 4 and a tick of 0.25
        // make rows 1.0 high; otherwise rowSize is the number of rows asked for and no row height
        // is given.
        if (style.rowsLayout == ProfileRowsLayout::ticksPerRow) {
            profile = market::volumeProfile(bars, s.first, s.end,
                                            style.rowSize * tickSize_.value_or(kUnsetTick),
                                            {.valueArea = style.svpValueArea});
        } else {
            profile =
                market::volumeProfile(bars, s.first, s.end, std::nullopt,
                                      {.rows = style.rowSize, .valueArea = style.svpValueArea});
        }
        if (profile) {
            entry.profile = std::move(*profile);
        }
    }
    return std::get_if<market::VolumeProfile>(&entry.profile);
}

// --- Cell layout, colours and letters ---

TpoCells SessionProfilePainting::tpoCells(double width, double rowHeight,
                                          const market::TpoProfile& profile,
                                          const VolumeAtPriceStyle& style) {
    // Fits the columns between the left margin and the volume bars. For a width of 200 and rows of
    // 10 px, with volume and initial balance shown, 200 - 60 - 5 - 2 leaves 133 px. The font is 9
    // px; 13 columns get 8.75 px each, over the 6.4 needed for letters, while 30 columns get 4.43
    // and fall back to blocks if those are shown.
    TpoCells cells;
    cells.rowHeight = rowHeight;
    cells.margin = style.showInitialBalance ? 5 : 2;
    cells.volumeWidth = style.showVolumeProfile ? 0.3 * width : 0;
    // At least one pixel, so the cell width stays positive in a session too narrow for its
    // margins.
    const double room = std::max(1.0, width - cells.volumeWidth - cells.margin - 2);
    // Split profiles need a column per period; packed ones need as many as the fullest row has
    // letters. The lower limit of 1 protects the division below.
    cells.columns = std::max(1, style.split ? profile.periods : profile.maxCount());
    const double size = std::min(12.0, 0.9 * rowHeight);
    cells.fontSize = std::isfinite(size) ? static_cast<int>(std::floor(std::max(size, 0.0))) : 0;
    const double f = cells.fontSize;
    cells.cellWidth = std::min(0.75 * f + 2, room / cells.columns);
    // Rows of 8 px give a 7 px font and can carry letters; rows of 7 px give 6 and cannot.
    cells.letters = style.showLetters && f >= 7 && cells.cellWidth >= 0.6 * f + 1;
    cells.blocks = !cells.letters && style.showBlocks;
    // Small cells do without a gap, which would otherwise take a large part of them.
    cells.gapX = cells.cellWidth >= 4 ? 1 : 0;
    cells.gapY = rowHeight >= 4 ? 1 : 0;
    return cells;
}

// Two runs of 26 steps: index 0 is g[0] and 25 is g[1], then 26 starts again at g[2]. Dividing by
// 25 makes both ends of a run exact.
Argb SessionProfilePainting::gradient(const VolumeAtPriceStyle& style, int period) {
    const int k = periodIndex(period);
    const auto& g = style.gradient;
    if (k < kGradientSteps) {
        return lerp(g[0], g[1], k / double(kGradientSteps - 1));
    }
    return lerp(g[2], g[3], (k - kGradientSteps) / double(kGradientSteps - 1));
}

Argb SessionProfilePainting::alpha(Argb color, double factor) {
    return withAlpha(color, std::min(255.0, channel(color, 24) * factor));
}

// Index 0 is A, 25 is Z and 26 is a.
QString SessionProfilePainting::letter(int period) {
    const int k = periodIndex(period);
    return QString(QChar(k < kGradientSteps ? 'A' + k : 'a' + (k - kGradientSteps)));
}

// --- Drawing ---

void paintProfileLevelLine(QPainter& canvas, const RenderFrame& frame, double y, double x0,
                           double x1, Argb color) {
    // A price the scale cannot place gives no line.
    if (!std::isfinite(y)) {
        return;
    }
    const double cy = frame.crisp(y);
    canvas.setPen(paint::flatPen(paint::colorOf(color), frame.crispStroke()));
    canvas.drawLine(QLineF(x0, cy, x1, cy));
}

namespace {

// The volume bars along the session's right edge and the letters or blocks of its rows.
void paintTpoRows(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const QRectF& session,
                  const market::TpoProfile& profile, const VolumeAtPriceStyle& style,
                  const TpoCells& cells, RectBatch& batch) {
    using P = SessionProfilePainting;
    // Volume bars and blocks are put into the batch and appear when it is flushed; letters are
    // painted at once.
    const QRectF& r = pane.rect;
    const auto visible = [&](double top, double bottom) {
        return bottom >= r.top() && top <= r.bottom();
    };
    // Volume at price along the session's right edge.
    const std::optional<market::VolumeProfile>& volume = profile.volume;
    // The fullest row spans the whole volume width: at 60 px and a maximum of 1000, a row of 500
    // is 30 px long.
    const double most = volume ? volume->maxRow() : 0;
    if (volume && cells.volumeWidth > 0 && most > 0) {
        for (int k = 0; k < volume->rows(); ++k) {
            const double length = (volume->up[k] + volume->down[k]) / most * cells.volumeWidth;
            if (!(length > 0)) {
                continue;
            }
            // The volume rows are judged by the value area of the market profile, matched by row
            // index, and not by one of their own.
            const bool inside = k >= profile.valRow && k <= profile.vahRow;
            const Argb color = inside
                                   ? style.volumeColor
                                   : withAlpha(style.volumeColor, channel(style.volumeColor, 24) *
                                                                      kOutsideVolumeAlpha);
            const double top = pane.valueToY(volume->low + (k + 1) * volume->rowSize);
            const double bottom = pane.valueToY(volume->low + k * volume->rowSize) - cells.gapY;
            batch.add(color, QRectF(QPointF(session.right() - length, top),
                                    QPointF(session.right(), bottom)));
        }
    }
    // Cells too small for letters, with blocks turned off, leave just the volume bars.
    if (!cells.letters && !cells.blocks) {
        return;
    }
    const double xs = session.left() + cells.margin;
    const std::int64_t themeEpoch = frame.themeEpoch;
    for (int k = 0; k < profile.rows(); ++k) {
        const double top = pane.valueToY(profile.rowHigh(k));
        const double bottom = pane.valueToY(profile.rowLow(k));
        if (!visible(top, bottom)) {
            continue;
        }
        const bool inside = k >= profile.valRow && k <= profile.vahRow;
        const std::vector<int>& periods = profile.letters[k];
        for (std::size_t j = 0; j < periods.size(); ++j) {
            const int p = periods[j];
            // A row with periods 2 and 5 fills columns 2 and 5 when split, and columns 0 and 1
            // when packed to the left.
            const double x = xs + (style.split ? p : static_cast<int>(j)) * cells.cellWidth;
            Argb color = P::gradient(style, p);
            // Fades the colour by its own alpha, so the periods can still be told apart outside
            // the value area.
            if (!inside) {
                color = withAlpha(color, style.outsideVaOpacity / 100 * channel(color, 24));
            }
            if (cells.letters) {
                const ChartLabel& label =
                    frame.letters->get(P::letter(p), color, cells.fontSize, theme, themeEpoch);
                label.paint(canvas, QPointF(x + (cells.cellWidth - label.width()) / 2,
                                            (top + bottom - label.height()) / 2));
            } else {
                batch.add(color, QRectF(QPointF(x, top), QPointF(x + cells.cellWidth - cells.gapX,
                                                                 bottom - cells.gapY)));
            }
        }
    }
}

// The value-area, point-of-control, poor high and low, single-print, initial-balance, midpoint
// and open and close marks of the session.
void paintTpoMarks(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const QRectF& session,
                   const market::TpoProfile& profile, const VolumeAtPriceStyle& style,
                   const TpoCells& cells) {
    const auto y = [&](double v) { return pane.valueToY(v); };
    // The same left edge and cell width as in paintTpoRows; a change to one must be made in the
    // other, or the marks no longer meet the cells.
    const double xs = session.left() + cells.margin;
    const double a = cells.cellWidth;
    const double xe = xs + cells.columns * a;
    if (style.showVaLines) {
        paintProfileLevelLine(canvas, frame, y(profile.vah()), xs, xe, style.vaColor);
        paintProfileLevelLine(canvas, frame, y(profile.val()), xs, xe, style.vaColor);
    }
    if (style.tpoShowPoc) {
        paintProfileLevelLine(canvas, frame, y(profile.pocPrice()), xs, session.right(),
                              style.tpoPocColor);
        // The frame around the row spans the whole grid when split, since the letters may stand in
        // any column; otherwise it ends after the row's last letter.
        const int m = style.split ? cells.columns : profile.count(profile.pocRow);
        canvas.setPen(paint::flatPen(paint::colorOf(style.tpoPocColor), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRectF(QPointF(xs - 1, y(profile.rowHigh(profile.pocRow))),
                               QPointF(xs + m * a, y(profile.rowLow(profile.pocRow)))));
    }
    if (style.showPoorHighLow) {
        const Argb color = SessionProfilePainting::alpha(style.tpoPocColor, kPoorLineAlpha);
        if (profile.poorHigh()) {
            paintProfileLevelLine(canvas, frame, y(profile.sessionHigh), xs, xe + kPoorLineReach,
                                  color);
        }
        if (profile.poorLow()) {
            paintProfileLevelLine(canvas, frame, y(profile.sessionLow), xs, xe + kPoorLineReach,
                                  color);
        }
    }
    if (style.showSinglePrints) {
        canvas.setPen(paint::flatPen(paint::colorOf(style.singlePrintColor), 2));
        for (const market::RowRun& run : profile.singlePrints()) {
            for (int k = run.first; k <= run.last; ++k) {
                // A single-print row has its one letter in the period's column when split and in
                // the first column otherwise. The mark stands a pixel right of that cell: column 3
                // with 8 px cells puts it at xs + 33.
                const int c = style.split ? profile.letters[k].front() : 0;
                const double x = xs + (c + 1) * a + 1;
                canvas.drawLine(QLineF(x, y(profile.rowHigh(k)), x, y(profile.rowLow(k))));
            }
        }
    }
    if (style.showInitialBalance && profile.ibHigh && profile.ibLow) {
        // Two pixels in from the session's edge, inside the margin that tpoCells widens to 5 when
        // the initial balance is shown.
        const double x = session.left() + 2;
        canvas.setPen(paint::flatPen(paint::colorOf(style.ibColor), 2));
        canvas.drawLine(QLineF(x, y(*profile.ibHigh), x, y(*profile.ibLow)));
    }
    // A short tick in the margin that stops one pixel before the first column.
    if (style.showMidpoint) {
        paintProfileLevelLine(canvas, frame, y(profile.midpoint()), session.left(), xs - 1,
                              theme.text);
    }
    if (style.showOpenClose) {
        // Half a row, kept between 2 and 4 px: rows of 6 give 3, rows of 20 give 4. The centres
        // are set so that the dots end a pixel left of the columns.
        const double r = std::clamp(cells.rowHeight / 2, 2.0, 4.0);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(paint::colorOf(theme.up));
        canvas.drawEllipse(QPointF(xs - r - 1, y(profile.open)), r, r);
        canvas.setBrush(paint::colorOf(theme.down));
        canvas.drawEllipse(QPointF(xs - r - 1, y(profile.close)), r, r);
        canvas.setBrush(Qt::NoBrush);
    }
}

}  // namespace

// Draws one session in one of two ways: below kNarrowWidth as three plain bars for range, value
// area and point of control, otherwise as cells with their marks. The profile must have a row
// before the edges are computed, hence the first check.
void paintTpo(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
              const PaneGeometry& pane, const QRectF& session, const market::TpoProfile& profile,
              const VolumeAtPriceStyle& style, RectBatch& batch) {
    using P = SessionProfilePainting;
    if (profile.rows() == 0) {
        return;
    }
    const double yTop = pane.valueToY(profile.rowHigh(profile.rows() - 1));
    const double yBottom = pane.valueToY(profile.low);
    if (!(yBottom >= pane.rect.top()) || !(yTop <= pane.rect.bottom())) {
        return;
    }
    // The range is 1 px wide, the value area 2 and the point of control 4, so they can be told
    // apart by width without any text.
    if (session.width() < P::kNarrowWidth) {
        const double cx = session.center().x();
        batch.add(P::alpha(P::gradient(style, 0), kNarrowRangeAlpha),
                  QRectF(QPointF(cx - 0.5, yTop), QPointF(cx + 0.5, yBottom)));
        batch.add(P::gradient(style, 0), QRectF(QPointF(cx - 1, pane.valueToY(profile.vah())),
                                                QPointF(cx + 1, pane.valueToY(profile.val()))));
        const double yPoc = pane.valueToY(profile.pocPrice());
        batch.add(style.tpoPocColor,
                  QRectF(QPointF(cx - 2, yPoc - 0.5), QPointF(cx + 2, yPoc + 0.5)));
        return;
    }
    // Measured on the lowest row and used for the font, cell width and gaps of the whole session,
    // so its letters share one size; each row's position is still computed from its own prices.
    const double rowHeight =
        std::fabs(pane.valueToY(profile.low) - pane.valueToY(profile.low + profile.rowSize));
    const TpoCells cells = P::tpoCells(session.width(), rowHeight, profile, style);
    paintTpoRows(canvas, frame, theme, pane, session, profile, style, cells, batch);
    paintTpoMarks(canvas, frame, theme, pane, session, profile, style, cells);
}

void paintTpoPriceLine(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const PaneGeometry& pane, const market::BarSeries& bars, int first,
                       int last) {
    const ChartStyle& style = *frame.style;
    // Below one pixel per bar a pixel column's bars give four points, so the line stays as
    // long as the pane is wide.
    TypeLine& line = frame.scratch->lineA;
    // The buffer is shared with other painters and still holds the points of an earlier use.
    line.reset();
    // One more bar on each side lets the line run on to the pane's edge, where the clip cuts it;
    // both ends are kept within the series.
    collectSourceLine(line, pane, frame.viewport, style.lineSource, bars, std::max(0, first - 1),
                      std::min(bars.length() - 1, last + 1));
    const Argb color = style.lineColor.value_or(theme.text);
    // A width of 3 becomes 2, and one that is not finite becomes 1.
    const double width =
        std::isfinite(style.lineWidth) ? std::clamp(style.lineWidth, 0.0, kMaxPriceLineWidth) : 1;
    const QPen pen = lineStroke(paint::colorOf(color), width);
    // Stroked in pieces of a few points, each starting where the last ended: one long outline
    // overflows Qt's rasteriser and is drawn band by band; with round caps the joints look
    // like round joins.
    const std::vector<QPointF>& points = line.points();
    const std::vector<int>& starts = line.segmentStarts();
    // Each segment is stroked by itself, so a piece never bridges the break between two of them.
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const int end = k + 1 < starts.size() ? starts[k + 1] : line.count();
        // A segment of 40 points gives the pieces 0 to 16, 16 to 32 and 32 to 39. The condition
        // needs a further point after a, so a lone point draws nothing and a segment of 17 points
        // ends after one piece.
        for (int a = starts[k]; a + 1 < end; a += kPriceLinePiece) {
            QPainterPath piece;
            piece.moveTo(points[a]);
            for (int i = a + 1, b = std::min(end - 1, a + kPriceLinePiece); i <= b; ++i) {
                piece.lineTo(points[i]);
            }
            canvas.strokePath(piece, pen);
        }
    }
}

}  // namespace pm::chart
