#include "app/terminal/chart_controls/indicator_layout.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/settings/trader_prefs.h"
#include "chart/chart_controller.h"
#include "chart/indicators_plugin.h"
#include "core/errors.h"

namespace pm::app::terminal::chart_controls {

using chart::Indicator;
using chart::IndicatorPtr;
using chart::IndicatorRegistry;
using core::Json;

namespace {

// One stored entry, or null when it cannot be built. `ids` are the ids built so far.
IndicatorPtr restoreEntry(const Json& entry, const std::vector<QString>& ids) {
    if (!entry.is_object())
        return nullptr;
    // A "type" that is missing, not text or of no known kind has no builder.
    const IndicatorRegistry::Builder* builder = IndicatorRegistry::builderFor(entry);
    if (builder == nullptr)
        return nullptr;
    try {
        IndicatorPtr built = (*builder)(entry, {.idsInUse = ids});
        // A study gets a free uid from the builder; a built-in's id is its period, so a second
        // average of the same kind and period would share an id with the first.
        if (built && std::find(ids.begin(), ids.end(), built->id()) != ids.end())
            return nullptr;
        return built;
    } catch (const core::JsonFormatError&) {
    } catch (const std::invalid_argument&) {  // core::ArgumentError among them
    } catch (const Json::exception&) {
    } catch (const std::runtime_error&) {  // a study's own argument checks
    }
    return nullptr;
}

}  // namespace

std::vector<IndicatorPtr> restoreIndicators(const Json& stored) {
    std::vector<IndicatorPtr> out;
    if (!stored.is_array())
        return out;
    std::vector<QString> ids;
    for (const Json& entry : stored) {
        IndicatorPtr built = restoreEntry(entry, ids);
        if (!built)
            continue;
        ids.push_back(built->id());
        out.push_back(std::move(built));
    }
    return out;
}

Json indicatorLayoutJson(const std::vector<IndicatorPtr>& indicators) {
    Json out = Json::array();
    for (const auto& indicator : indicators) {
        out.push_back(indicator->params());
    }
    return out;
}

IndicatorLayout::IndicatorLayout(chart::ChartController& controller)
    : IndicatorLayout(controller, shell::TraderPrefs::instance()) {}

IndicatorLayout::IndicatorLayout(chart::ChartController& controller, shell::TraderPrefs& prefs)
    : controller_(controller), prefs_(prefs) {
    prefsListener_ = prefs_.addListener([this] { onPrefs(); });
    subscription_ = controller_.intents().listen(
        [this](const chart::ChartIntent& intent) { onIntent(intent); });
    onPrefs();
}

IndicatorLayout::~IndicatorLayout() {
    dispose();
}

void IndicatorLayout::dispose() {
    prefsListener_.reset();
    subscription_.cancel();
}

Json IndicatorLayout::section() const {
    return prefs_.map(kSection);
}

void IndicatorLayout::onPrefs() {
    if (!prefs_.isLoaded()) {
        restored_ = false;
        return;
    }
    if (restored_)
        return;
    restored_ = true;
    restore();
}

void IndicatorLayout::restore() {
    const Json chart = section();
    const auto stored = chart.find(kKey);
    if (stored == chart.end() || !stored->is_array())
        return;
    for (const auto& indicator : controller_.indicators()) {
        controller_.removeIndicator(indicator->id());
    }
    for (auto& indicator : restoreIndicators(*stored)) {
        controller_.addIndicator(std::move(indicator));
    }
    controller_.clearHistory();
}

void IndicatorLayout::onIntent(const chart::ChartIntent& intent) {
    if (!std::holds_alternative<chart::IndicatorsChanged>(intent))
        return;
    if (!prefs_.isLoaded() || !restored_)
        return;
    save();
}

void IndicatorLayout::save() {
    Json chart = section();
    chart[kKey] = indicatorLayoutJson(controller_.indicators());
    prefs_.put(kSection, std::move(chart));
}

}  // namespace pm::app::terminal::chart_controls
