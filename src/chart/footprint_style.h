#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace pm::chart {

enum class FootprintType { buyAndSell, delta, total, ladder };
enum class FootprintDisplay { cluster, profile };

std::string_view nameOf(FootprintType type);
std::string_view nameOf(FootprintDisplay display);

// Settings of the volume footprint chart. The saved style keeps them as a raw map; the
// footprint painting reads them through fromJson when it needs them.
struct FootprintStyle {
    int rowTicks = 0;
    int atrLength = 14;
    FootprintType type = FootprintType::buyAndSell;
    FootprintDisplay display = FootprintDisplay::cluster;
    bool showImbalance = true;
    double imbalancePercent = 300.0;
    bool stackedImbalance = true;
    int stackedRows = 3;
    bool showPoc = true;
    bool showValueArea = true;
    double valueAreaPercent = 70.0;
    bool showSummary = true;
    std::optional<std::uint32_t> buyColor;
    std::optional<std::uint32_t> sellColor;
    std::optional<std::uint32_t> pocColor;
    std::optional<std::uint32_t> valueAreaColor;

    // Every key is the field name; the four colours only when set.
    core::Json toJson() const;
    // Missing keys and unknown names take the defaults; a wrong-typed number or boolean throws
    // core::JsonFormatError naming the key.
    static FootprintStyle fromJson(const core::Json& json);

    // Equal when the texts of the two documents are equal.
    friend bool operator==(const FootprintStyle& a, const FootprintStyle& b);
    std::size_t hash() const;
};

}  // namespace pm::chart
