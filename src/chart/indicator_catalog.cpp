#include <string>

#include "chart/indicators_plugin.h"
#include "chart/study_indicator.h"
#include "chart/style_json.h"

// The kinds the saved "type" of an indicator names, and how each is built from its params.
namespace pm::chart {

namespace indicator_catalog {

// The integer part of a required number, saturated to int.
int requiredPeriod(const core::Json& params) {
    const core::Json* value = style_json::member(params, "period");
    if (value == nullptr || !value->is_number()) {
        throwWrongParamType("period", "a number");
    }
    return static_cast<int>(style_json::saturate(*value, style_json::kIntMin, style_json::kIntMax));
}

bool optionalHidden(const core::Json& params) {
    const core::Json* value = style_json::member(params, "hidden");
    if (value == nullptr) {
        return false;
    }
    if (!value->is_boolean()) {
        throwWrongParamType("hidden", "a boolean");
    }
    return value->get<bool>();
}

template <typename Kind>
IndicatorRegistry::Builder builtIn() {
    return [](const core::Json& params, const IndicatorBuildOptions&) -> IndicatorPtr {
        if (!params.is_object()) {
            throw core::JsonFormatError("indicator params must be an object");
        }
        auto indicator = std::make_shared<Kind>(requiredPeriod(params));
        indicator->setHidden(optionalHidden(params));
        return indicator;
    };
}

IndicatorPtr buildStudy(const core::Json& params, const IndicatorBuildOptions& options) {
    auto indicator = StudyIndicator::fromParams(params, options);
    if (!indicator) {
        const core::Json* study = style_json::member(params, "study");
        throw core::ArgumentError("unknown study: " +
                                  (study != nullptr ? study->get<std::string>() : std::string()));
    }
    return indicator;
}

}  // namespace indicator_catalog

const std::map<std::string, IndicatorRegistry::Builder>& IndicatorRegistry::builders() {
    static const std::map<std::string, Builder> map{
        {"sma", indicator_catalog::builtIn<SmaIndicator>()},
        {"ema", indicator_catalog::builtIn<EmaIndicator>()},
        {"rsi", indicator_catalog::builtIn<RsiIndicator>()},
        {"study", indicator_catalog::buildStudy},
    };
    return map;
}

const IndicatorRegistry::Builder* IndicatorRegistry::builderFor(const core::Json& params) {
    const core::Json* type = style_json::member(params, "type");
    if (type == nullptr || !type->is_string()) {
        return nullptr;
    }
    const auto& map = builders();
    const auto it = map.find(type->get<std::string>());
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace pm::chart
