#include "chart/indicators_plugin.h"

#include <cmath>
#include <limits>
#include <set>

#include "chart/chart_theme.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

constexpr double kBuiltInWidth = 1.4;

}  // namespace

Argb roleColor(PlotColorRole role, const ChartTheme& theme) {
    switch (role) {
        case PlotColorRole::maSlow:
            return theme.plotSlow;
        case PlotColorRole::rsi:
            return theme.plotRsi;
        case PlotColorRole::maFast:
        case PlotColorRole::custom:
            break;
    }
    return theme.plotFast;
}

QString Indicator::title(const ChartStrings& /*strings*/) const {
    return label();
}

// --- LinePlot ---

Argb LinePlot::labelColorAt(int i, const ChartTheme& theme) const {
    if (labelColors && i >= 0 && i < std::ssize(*labelColors) && (*labelColors)[i] != 0) {
        return (*labelColors)[i];
    }
    if (const auto own = colorAt(i, theme)) {
        return *own;
    }
    return color ? *color : roleColor(role, theme);
}

// --- Indicator ---

IndicatorFramePtr Indicator::computeFrame(const market::BarSeries& series, int from,
                                          const IndicatorFramePtr& previous, std::optional<int>,
                                          std::optional<int>) const {
    auto frame = std::make_shared<IndicatorFrame>();
    frame->plots = !previous || from < 1 ? compute(series) : update(series, previous->plots, from);
    return frame;
}

// --- Built-ins ---

BuiltInIndicator::BuiltInIndicator(Kind kind, int period) : kind_(kind), period_(period) {}

namespace {

const char* typeName(BuiltInIndicator::Kind kind) {
    switch (kind) {
        case BuiltInIndicator::Kind::ema:
            return "ema";
        case BuiltInIndicator::Kind::rsi:
            return "rsi";
        case BuiltInIndicator::Kind::sma:
            break;
    }
    return "sma";
}

}  // namespace

QString BuiltInIndicator::id() const {
    return QString::fromLatin1(typeName(kind_)) + QLatin1Char('(') + QString::number(period_) +
           QLatin1Char(')');
}

QString BuiltInIndicator::label() const {
    return QString::fromLatin1(typeName(kind_)).toUpper() + QLatin1Char(' ') +
           QString::number(period_);
}

IndicatorPlacement BuiltInIndicator::placement() const {
    return kind_ == Kind::rsi ? IndicatorPlacement::subpane : IndicatorPlacement::overlay;
}

core::Json BuiltInIndicator::params() const {
    core::Json params = {{"type", typeName(kind_)}, {"period", period_}};
    // Stored so that a hidden average comes back hidden.
    if (hidden()) {
        params["hidden"] = true;
    }
    return params;
}

LinePlot BuiltInIndicator::plotOf(std::shared_ptr<std::vector<double>> values,
                                  std::shared_ptr<market::incremental::RsiCarry> carry) const {
    static constexpr PlotColorRole roles[] = {PlotColorRole::maFast, PlotColorRole::maSlow,
                                              PlotColorRole::rsi};
    return {.values = std::move(values),
            .role = roles[static_cast<int>(kind_)],
            .width = kBuiltInWidth,
            .label = label(),
            .carry = std::move(carry)};
}

std::vector<LinePlot> BuiltInIndicator::compute(const market::BarSeries& series) const {
    return update(series, {}, 0);
}

std::vector<LinePlot> BuiltInIndicator::update(const market::BarSeries& series,
                                               const std::vector<LinePlot>& previous,
                                               int from) const {
    const auto closes = series.closes();
    const LinePlot* last = previous.empty() ? nullptr : &previous.front();
    if (kind_ == Kind::rsi && last != nullptr && !last->carry) {
        last = nullptr;  // not an RSI plot: start afresh
    }
    if (last == nullptr || from < 1) {
        auto values = std::make_shared<std::vector<double>>();
        auto carry =
            kind_ == Kind::rsi ? std::make_shared<market::incremental::RsiCarry>() : nullptr;
        switch (kind_) {
            case Kind::sma:
                market::incremental::sma(closes, period_, *values);
                break;
            case Kind::ema:
                market::incremental::ema(closes, period_, *values);
                break;
            case Kind::rsi:
                market::incremental::rsi(closes, *carry, period_, *values);
                break;
        }
        return {plotOf(std::move(values), std::move(carry))};
    }
    // Same length: write into the previous list, so the old plots stay the answer. Another
    // length: a new list, leaving the previous frame's values as they were.
    const bool sameLength = std::ssize(*last->values) == series.length();
    auto values = sameLength ? last->values : std::make_shared<std::vector<double>>(*last->values);
    switch (kind_) {
        case Kind::sma:
            market::incremental::sma(closes, period_, *values, from);
            break;
        case Kind::ema:
            market::incremental::ema(closes, period_, *values, from);
            break;
        case Kind::rsi:
            market::incremental::rsi(closes, *last->carry, period_, *values, from);
            break;
    }
    if (sameLength) {
        return previous;
    }
    return {plotOf(std::move(values), last->carry)};
}

QString nextStudyUid(const market::Study& study, const std::vector<QString>& ids) {
    const std::set<QString> taken(ids.begin(), ids.end());
    const QString prefix = QString::fromStdString(study.meta().id) + QLatin1Char('#');
    for (long long n = 1;; ++n) {
        QString candidate = prefix + QString::number(n);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
}

}  // namespace pm::chart
