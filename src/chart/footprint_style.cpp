/*
 * Converts a footprint style to and from JSON and builds equality and hashing on the written text.
 * toJson and fromJson share the same keys and the same nameOf functions, so a key or name changed
 * on one side must change on the other. A field left out of toJson is lost on saving and is also
 * ignored by comparison and hash.
 */
#include "chart/footprint_style.h"

#include <functional>

#include "chart/style_json.h"

namespace pm::chart {

namespace {

// The candidates fromJson hands to pick, together with nameOf, to turn a saved name back into a
// value.
constexpr std::array kFootprintTypes{FootprintType::buyAndSell, FootprintType::delta, FootprintType::total,
                            FootprintType::ladder};
constexpr std::array kDisplays{FootprintDisplay::cluster, FootprintDisplay::profile};

}  // namespace

std::string_view nameOf(FootprintType type) {
    // Indexed by the enum value, so the names must follow the enumerators' order.
    constexpr std::array<std::string_view, 4> names{"buyAndSell", "delta", "total", "ladder"};
    return names[static_cast<std::size_t>(type)];
}

std::string_view nameOf(FootprintDisplay display) {
    // Every value other than cluster is named "profile", so a further display would need its own
    // branch here.
    return display == FootprintDisplay::cluster ? "cluster" : "profile";
}

core::Json FootprintStyle::toJson() const {
    using style_json::colorJson;
    core::Json json = core::Json::object();
    json["rowTicks"] = rowTicks;
    json["atrLength"] = atrLength;
    json["type"] = std::string(nameOf(type));
    json["display"] = std::string(nameOf(display));
    json["showImbalance"] = showImbalance;
    json["imbalancePercent"] = imbalancePercent;
    json["stackedImbalance"] = stackedImbalance;
    json["stackedRows"] = stackedRows;
    json["showPoc"] = showPoc;
    json["showValueArea"] = showValueArea;
    json["valueAreaPercent"] = valueAreaPercent;
    json["showSummary"] = showSummary;
    // Pointers to the members, which avoids copying the optionals; hence the double dereference
    // below, first the pointer and then the optional. An unset colour writes no key at all, which
    // keeps it distinct from any set colour.
    const std::pair<const char*, const std::optional<std::uint32_t>*> colors[] = {
        {"buyColor", &buyColor},
        {"sellColor", &sellColor},
        {"pocColor", &pocColor},
        {"valueAreaColor", &valueAreaColor}};
    for (const auto& [key, color] : colors) {
        if (color->has_value()) {
            json[key] = colorJson(**color);
        }
    }
    return json;
}

FootprintStyle FootprintStyle::fromJson(const core::Json& json) {
    using namespace style_json;
    // A default-constructed style supplies the fallback values, so the defaults are kept only in
    // the member initialisers. The colours are read without a fallback.
    const FootprintStyle d;
    // nameOf is overloaded and cannot be passed to a template by name alone; the generic lambda
    // picks the overload from the value's type.
    const auto pickName = [](auto value) { return nameOf(value); };
    return FootprintStyle{
        .rowTicks = strictInt(json, "rowTicks", d.rowTicks),
        .atrLength = strictInt(json, "atrLength", d.atrLength),
        .type = pick(kFootprintTypes, pickName, member(json, "type"), d.type),
        .display = pick(kDisplays, pickName, member(json, "display"), d.display),
        .showImbalance = strictBool(json, "showImbalance", d.showImbalance),
        .imbalancePercent = strictDouble(json, "imbalancePercent", d.imbalancePercent),
        .stackedImbalance = strictBool(json, "stackedImbalance", d.stackedImbalance),
        .stackedRows = strictInt(json, "stackedRows", d.stackedRows),
        .showPoc = strictBool(json, "showPoc", d.showPoc),
        .showValueArea = strictBool(json, "showValueArea", d.showValueArea),
        .valueAreaPercent = strictDouble(json, "valueAreaPercent", d.valueAreaPercent),
        .showSummary = strictBool(json, "showSummary", d.showSummary),
        .buyColor = strictColor(json, "buyColor"),
        .sellColor = strictColor(json, "sellColor"),
        .pocColor = strictColor(json, "pocColor"),
        .valueAreaColor = strictColor(json, "valueAreaColor"),
    };
}

bool operator==(const FootprintStyle& a, const FootprintStyle& b) {
    // Each comparison writes both styles out in full, so it costs far more than comparing fields.
    return core::writeJson(a.toJson()) == core::writeJson(b.toJson());
}

std::size_t FootprintStyle::hash() const {
    // Hashes the same text that equality compares, so equal styles have equal hashes.
    return std::hash<std::string>{}(core::writeJson(toJson()));
}

}  // namespace pm::chart
