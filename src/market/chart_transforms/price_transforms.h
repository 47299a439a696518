#pragma once

#include <cstddef>

#include "market/bar.h"
#include "market/display_series.h"

namespace pm::market {

// How a box (or reversal) amount is measured.
enum class BoxSizing {
    atr,          // the Wilder average true range of the source at its last bar
    traditional,  // the parameter as a price distance
    percentage,   // the parameter as a percentage of the last close
};

// Which prices Renko and point and figure walk.
enum class BoxSource { close, highLow };

// Wilder average true range at the last bar of `source` (seeded with the plain mean of the
// first `length` true ranges; with fewer bars, the mean of all). NaN for an empty source or a
// length below 1.
double atrAtLast(const BarSeries& source, int length);

// The box amount of a transform: NaN for an empty source.
double boxAmount(const BarSeries& source, BoxSizing sizing, int atrLength, double value);

// The most Renko bricks and point-and-figure columns one transform emits. A box size tiny
// against the price would otherwise emit without bound; past the limit the oldest are dropped,
// with a debug line, so the chart always reaches the last price.
inline constexpr int kMaxTransformBricks = 500'000;
inline constexpr std::size_t kMaxPointFigureColumns = 500'000;

struct RenkoParams {
    BoxSizing sizing = BoxSizing::atr;
    double boxSize = 3.0;  // distance or percentage; not read with atr
    int atrLength = 14;
    BoxSource source = BoxSource::close;
    bool wicks = true;  // bricks show how far price went against them before they formed

    friend bool operator==(const RenkoParams&, const RenkoParams&) = default;
};

// Renko bricks; flags 1 up brick, 0 down brick; no extra values.
class RenkoTransform final : public BarTransform {
  public:
    explicit RenkoTransform(RenkoParams params = {}) : params_(params) {}
    const RenkoParams& params() const { return params_; }

    TransformKind kind() const override { return TransformKind::renko; }
    DisplaySeries apply(const BarSeries& source, BarSeries& target) const override;
    std::size_t hash() const override;

  protected:
    bool equalParameters(const BarTransform& other) const override;

  private:
    RenkoParams params_;
};

struct LineBreakParams {
    int lines = 3;  // earlier lines a reversal must break; below 1 counts as 1

    friend bool operator==(const LineBreakParams&, const LineBreakParams&) = default;
};

// Line break; flags 1 up line, 0 down line; no extra values.
class LineBreakTransform final : public BarTransform {
  public:
    explicit LineBreakTransform(LineBreakParams params = {}) : params_(params) {}
    const LineBreakParams& params() const { return params_; }

    TransformKind kind() const override { return TransformKind::lineBreak; }
    DisplaySeries apply(const BarSeries& source, BarSeries& target) const override;
    std::size_t hash() const override;

  protected:
    bool equalParameters(const BarTransform& other) const override;

  private:
    LineBreakParams params_;
};

struct KagiParams {
    BoxSizing sizing = BoxSizing::atr;
    double reversal = 1.0;  // distance or percentage; not read with atr
    int atrLength = 14;

    friend bool operator==(const KagiParams&, const KagiParams&) = default;
};

// Kagi lines. Flags: bit 0 the line goes up, bit 1 it is thick at its start; extra: the price
// at which the line changes thickness, NaN when it does not.
class KagiTransform final : public BarTransform {
  public:
    static constexpr std::uint8_t kUp = 1;
    static constexpr std::uint8_t kThickAtStart = 2;

    explicit KagiTransform(KagiParams params = {}) : params_(params) {}
    const KagiParams& params() const { return params_; }

    TransformKind kind() const override { return TransformKind::kagi; }
    DisplaySeries apply(const BarSeries& source, BarSeries& target) const override;
    std::size_t hash() const override;

  protected:
    bool equalParameters(const BarTransform& other) const override;

  private:
    KagiParams params_;
};

struct PointFigureParams {
    BoxSizing sizing = BoxSizing::atr;
    double boxSize = 1.0;  // distance or percentage; not read with atr
    int atrLength = 14;
    int reversal = 3;  // boxes to start a column the other way; below 1 counts as 1
    BoxSource source = BoxSource::highLow;

    friend bool operator==(const PointFigureParams&, const PointFigureParams&) = default;
};

// Point and figure columns; flags 1 X (rising), 0 O (falling); extra: the box size.
class PointFigureTransform final : public BarTransform {
  public:
    explicit PointFigureTransform(PointFigureParams params = {}) : params_(params) {}
    const PointFigureParams& params() const { return params_; }

    TransformKind kind() const override { return TransformKind::pointFigure; }
    DisplaySeries apply(const BarSeries& source, BarSeries& target) const override;
    std::size_t hash() const override;

  protected:
    bool equalParameters(const BarTransform& other) const override;

  private:
    PointFigureParams params_;
};

}  // namespace pm::market
