#pragma once

// Small meta builders and colours that the study family files share. Internal to the study
// library: the defaults and bounds here are the ones every family uses; a family whose input
// differs (another default key, label or bound) keeps its own builder under its own name.

#include <cstdint>
#include <string>

#include "market/studies/study.h"
#include "market/studies/ta.h"

namespace pm::market::builders {

inline constexpr Argb kBlue = 0xFF2962FF;
inline constexpr Argb kOrange = 0xFFFF6D00;
inline constexpr Argb kGray = 0xFF787B86;
inline constexpr Argb kGreen = 0xFF43A047;
inline constexpr Argb kRed = 0xFFF44336;
inline constexpr Argb kTeal = 0xFF009688;
// The chart's rising and falling colours.
inline constexpr Argb kUpGreen = 0xFF089981;
inline constexpr Argb kDownRed = 0xFFF23645;

inline StudyInput integerInput(std::string key, std::string label, std::int64_t defaultValue,
                               double min = 1, double max = 5000) {
    return StudyInput::integer(std::move(key), std::move(label), defaultValue, min, max);
}

// The usual "length" input of a window of bars.
inline StudyInput lengthInput(std::int64_t defaultValue, std::string label = "Length",
                              double min = 1) {
    return StudyInput::integer("length", std::move(label), defaultValue, min, 5000);
}

// A shift of the drawn line by whole bars, either way.
inline StudyInput offsetInput(std::string key = "offset", std::string label = "Offset",
                              std::int64_t defaultValue = 0) {
    return integerInput(std::move(key), std::move(label), defaultValue, -500, 500);
}

inline StudyInput sourceInput(std::string label = "Source",
                              StudySource defaultValue = StudySource::close) {
    return StudyInput::source("source", std::move(label), defaultValue);
}

inline StudyPlot line(std::string key, std::string label, Argb color,
                      PlotStyle style = PlotStyle::line) {
    return {.key = std::move(key), .label = std::move(label), .color = color, .style = style};
}

inline StudyBand band(std::string key, std::string label, double value, Argb color = kGray,
                      bool visible = true) {
    return {.key = std::move(key),
            .label = std::move(label),
            .value = value,
            .color = color,
            .visible = visible};
}

// The values of the study's "source" input; `storage` holds them when they are computed.
inline ta::View sourceValuesOf(const BarColumns& bars, const StudyArgs& args, ta::Series& storage) {
    return sourceOf(args.source("source"), bars, storage);
}

}  // namespace pm::market::builders
