// Stored chart styles: any document either fails with a format error or reads as a style whose
// written form reads back to the same written form; the footprint map it carries reads the same
// way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/chart_style.h"
#include "chart/footprint_style.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    chart::ChartStylePtr style;
    try {
        style = chart::ChartStyle::fromJson(core::parseJson(text));
    } catch (const core::JsonFormatError&) {
        return 0;
    }
    std::string written;
    try {
        written = core::writeJson(style->toJson());
    } catch (const core::JsonFormatError&) {
        return 0;  // a number beyond double range parses as infinity, which JSON cannot hold
    }
    const auto again = chart::ChartStyle::fromJson(core::parseJson(written));
    if (core::writeJson(again->toJson()) != written) {
        pm::test::fuzzCheckFailed("a chart style reads back as it was written");
    }
    try {
        const auto footprint = chart::FootprintStyle::fromJson(style->profile->footprint);
        const auto back = chart::FootprintStyle::fromJson(footprint.toJson());
        if (!(back == footprint)) {
            pm::test::fuzzCheckFailed("a footprint style reads back as it was written");
        }
    } catch (const core::JsonFormatError&) {
    }
    return 0;
}
