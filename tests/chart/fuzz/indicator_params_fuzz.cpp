// Stored indicator params: any document either has no builder, fails with a format or argument
// error, or builds an indicator whose written params build again to the same written params;
// the chart's frame of any built indicator never throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/chart_controller.h"
#include "chart/indicators_plugin.h"
#include "core/errors.h"
#include "market/bar_series.h"
#include "support/fuzz_check.h"

namespace {

const pm::market::BarSeries& someBars() {
    static const pm::market::BarSeries series = [] {
        pm::market::BarSeries s;
        for (int i = 0; i < 12; ++i) {
            const double c = 100 + (i % 4) - (i % 3);
            s.append(1'700'000'000'000 + i * 60'000,
                     {.open = c - 0.5, .high = c + 1, .low = c - 1, .close = c, .volume = 3.0 + i});
        }
        return s;
    }();
    return series;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pm;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    chart::IndicatorPtr indicator;
    try {
        const core::Json params = core::parseJson(text);
        const auto* builder = chart::IndicatorRegistry::builderFor(params);
        if (builder == nullptr) {
            return 0;
        }
        indicator = (*builder)(params, {});
    } catch (const core::JsonFormatError&) {
        return 0;
    } catch (const core::ArgumentError&) {
        return 0;
    }
    std::string written;
    try {
        written = core::writeJson(indicator->params());
    } catch (const core::JsonFormatError&) {
        return 0;  // a number beyond double range parses as infinity, which JSON cannot hold
    }
    const core::Json again = core::parseJson(written);
    const auto rebuilt = (*chart::IndicatorRegistry::builderFor(again))(again, {});
    if (core::writeJson(rebuilt->params()) != written || rebuilt->id() != indicator->id()) {
        pm::test::fuzzCheckFailed("an indicator's parameters rebuild the same indicator");
    }
    chart::ChartController chart;
    chart.addIndicator(indicator);
    chart.frameFor(*indicator, someBars(), 0, someBars().length());
    return 0;
}
