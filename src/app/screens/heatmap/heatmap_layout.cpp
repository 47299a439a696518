#include "app/screens/heatmap/heatmap_layout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/heatmap/treemap.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/held_fonts.h"

namespace pm::app::screens {

namespace heatmap_layout {

constexpr double kGroupInset = 1.5;
constexpr double kHeaderHeight = 24;
constexpr double kHeaderMinWidth = 72;
constexpr double kHeaderMinHeight = 64;
// The label's room in the strip, and the second line of a label too long for one even at the
// smallest size: the strip grows by it.
constexpr double kHeaderInset = 8;
constexpr double kHeaderSecondLine = 12;
constexpr double kGroupShade = 0.3;
constexpr double kTileInset = 1;
constexpr double kTileFrame = 1.5;
constexpr double kPadding = 4;
// Content drawn below this share of its size is too small to read: a smaller arrangement is
// taken instead.
constexpr double kLeastTextScale = 0.8;

struct Group {
    QString category;
    std::vector<int> entries;
    double weight = 0;
};

std::vector<Group> groupsOf(const std::vector<HeatEntry>& entries,
                            const std::vector<double>& weights) {
    // A map has a dozen categories or so: a scan of the groups so far beats hashing.
    std::vector<Group> groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& category = entries[i].contract.category;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.category == category; });
        if (group == groups.end()) {
            groups.push_back({.category = category});
            group = groups.end() - 1;
        }
        group->entries.push_back(static_cast<int>(i));
        group->weight += weights[i];
    }
    return groups;
}

double weightedChange(const Group& group, const std::vector<HeatEntry>& entries,
                      const std::vector<double>& weights) {
    double sum = 0;
    double weighted = 0;
    for (const int i : group.entries) {
        weighted +=
            entries[static_cast<std::size_t>(i)].change * weights[static_cast<std::size_t>(i)];
        sum += weights[static_cast<std::size_t>(i)];
    }
    return sum > 0 ? weighted / sum : 0.0;
}

// The colours of each step on tiles and on group boxes, and their inks, worked out once a layout.
struct StepColours {
    std::array<QColor, kHeatStepCount> tile, tileInk, group, groupInk;

    explicit StepColours(const HeatPalette& palette) {
        const QColor black(0, 0, 0);
        for (int step = 0; step < kHeatStepCount; ++step) {
            const auto i = static_cast<std::size_t>(step);
            tile[i] = palette.colorOf(step);
            tileInk[i] = HeatPalette::inkOn(tile[i]);
            group[i] = blendColor(tile[i], black, kGroupShade);
            groupInk[i] = HeatPalette::inkOn(group[i]);
        }
    }
};

// Text widths by whole pixel size (the fonts round to whole pixels), measured once a layout.
class WidthCache {
  public:
    WidthCache(const QFont& base, QFont (*fontAt)(const QFont&, double))
        : base_(base), fontAt_(fontAt) {}
    double width(double size, const QString& text) {
        const auto px = static_cast<std::size_t>(std::clamp<long>(std::lround(size), 1, 63));
        auto& metrics = metrics_[px];
        if (!metrics) {
            metrics.emplace(fontAt_(base_, static_cast<double>(px)));
        }
        return metrics->horizontalAdvance(text);
    }

  private:
    QFont base_;
    QFont (*fontAt_)(const QFont&, double);
    std::array<std::optional<QFontMetricsF>, 64> metrics_;
};

}  // namespace heatmap_layout

double dayChange(const api::HeatTileWire& tile) {
    if (!(tile.dayOpen > 0)) {
        return 0.0;
    }
    const double change = (tile.last / tile.dayOpen - 1) * 100;
    return std::isfinite(change) ? change : 0.0;
}

std::vector<HeatEntry> heatEntries(const std::vector<api::ContractWire>& contracts,
                                   const QHash<QString, api::HeatTileWire>& tiles) {
    std::vector<HeatEntry> entries;
    entries.reserve(
        std::min<std::size_t>(contracts.size(), static_cast<std::size_t>(tiles.size())));
    for (const auto& contract : contracts) {
        const auto tile = tiles.constFind(contract.symbol);
        if (tile != tiles.cend()) {
            entries.push_back({.contract = contract, .tile = *tile, .change = dayChange(*tile)});
        }
    }
    return entries;
}

QFont heatSymbolFont(const QFont& base, double size) {
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::DemiBold);
    return terminal::heldFont(font);
}

QFont heatFigureFont(const QFont& base, double size) {
    QFont font = base;
    font.setFamily(terminal::kNumberFontFamily);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::Medium);
    return terminal::heldFont(font);
}

HeatTileContent heatTileContent(QSizeF inner, const std::function<double(double)>& symbolWidth,
                                const std::function<double(double)>& changeWidth) {
    HeatTileContent content;
    const double s = std::min(inner.width(), inner.height());
    if (!(s >= 26)) {
        return content;
    }
    content.empty = false;
    content.icon = std::clamp(0.18 * s, 14.0, 40.0);
    content.disc = 1.55 * content.icon;
    content.gap = 0.3 * content.icon;
    content.symbolSize = std::clamp(0.12 * s, 12.0, 30.0);
    content.changeSize = std::clamp(0.7 * content.symbolSize, 10.0, 20.0);
    const double room = 2 * heatmap_layout::kPadding;
    const auto scaleFor = [&](QSizeF natural) {
        return std::clamp(std::min((inner.width() - room) / natural.width(),
                                   (inner.height() - room) / natural.height()),
                          0.0, 1.0);
    };
    const double symbol = symbolWidth(content.symbolSize);
    const double change = changeWidth(content.changeSize);
    const double symbolLine = content.symbolSize * 1.25;
    const double changeLine = content.changeSize * 1.25;
    const auto take = [&](QSizeF natural, bool row, bool icon, bool withSymbol, bool withChange) {
        content.column = natural;
        content.scale = scaleFor(natural);
        content.row = row;
        content.showsIcon = icon;
        content.symbol = withSymbol;
        content.change = withChange;
        return content;
    };
    // Readable: not scaled far down, and no text of it below the smallest size.
    const auto readable = [&](QSizeF natural, double smallestText) {
        const double scale = scaleFor(natural);
        return scale >= heatmap_layout::kLeastTextScale &&
               scale * smallestText >= terminal::kSmallestTextPixels;
    };
    if (inner.height() >= 50) {
        // The column: the icon over the symbol, the change below from a height of 74.
        const bool withChange = inner.height() >= 74;
        const QSizeF column(
            std::max({content.disc, symbol, withChange ? change : 0.0}),
            content.disc + content.gap + symbolLine + (withChange ? changeLine : 0.0));
        if (readable(column, withChange ? content.changeSize : content.symbolSize)) {
            return take(column, false, true, true, withChange);
        }
    }
    // The row: the icon beside the symbol, and the change after it when it fits too.
    const double rowHeight = std::max(content.disc, symbolLine);
    const QSizeF row(content.disc + content.gap + symbol, rowHeight);
    const QSizeF rowWithChange(row.width() + content.gap + change, rowHeight);
    if (readable(rowWithChange, content.changeSize)) {
        return take(rowWithChange, true, true, true, true);
    }
    if (readable(row, content.symbolSize)) {
        return take(row, true, true, true, false);
    }
    const QSizeF alone(symbol, symbolLine);
    if (readable(alone, content.symbolSize)) {
        return take(alone, true, false, true, false);
    }
    return take(QSizeF(content.disc, content.disc), false, true, false, false);
}

HeatmapLayout heatmapLayout(const HeatmapLayoutInput& input) {
    using namespace heatmap_layout;
    HeatmapLayout out;
    const auto& entries = input.entries;
    if (entries.empty()) {
        return out;
    }
    double total = 0;
    for (const auto& entry : entries) {
        total += entry.tile.turnover;
    }
    std::vector<double> weights(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        weights[i] = tileWeight(entries[i].tile.turnover, total);
    }
    const std::vector<Group> groups = groupsOf(entries, weights);
    std::vector<double> groupWeights;
    groupWeights.reserve(groups.size());
    for (const auto& group : groups) {
        groupWeights.push_back(group.weight);
    }
    const std::vector<QRectF> groupRects =
        squarify(groupWeights, QRectF(QPointF(0, 0), input.size));
    // The legend's step that the tiles of other steps dim for; none in the compact layout.
    const bool highlighting = !input.compact && input.highlight.has_value();
    const int highlighted = highlighting ? *input.highlight : 0;
    const StepColours colours(input.palette);
    WidthCache symbolWidths(input.font, &heatSymbolFont);
    WidthCache changeWidths(input.font, &heatFigureFont);
    const auto& texts = i18n::t();
    std::vector<double> tileWeights;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const QRectF box =
            groupRects[g].adjusted(kGroupInset, kGroupInset, -kGroupInset, -kGroupInset);
        if (!(box.width() > 0) || !(box.height() > 0)) {
            continue;
        }
        HeatGroupBox groupBox;
        groupBox.key = QStringLiteral("group:") + group.category;
        groupBox.change = weightedChange(group, entries, weights);
        groupBox.changeText = signedPercent(groupBox.change);
        groupBox.rect = box;
        groupBox.header =
            box.width() >= kHeaderMinWidth && box.height() >= kHeaderMinHeight ? kHeaderHeight : 0;
        const auto groupStep = static_cast<std::size_t>(heatStep(groupBox.change));
        groupBox.fill = colours.group[groupStep];
        groupBox.ink = colours.groupInk[groupStep];
        const std::optional<QString> name =
            input.categoryName ? input.categoryName(group.category) : std::nullopt;
        groupBox.label = name.value_or(texts.phone.markets.otherCategory());
        if (groupBox.header > 0 &&
            symbolWidths.width(terminal::kSmallestTextPixels, groupBox.label) >
                box.width() - 2 * kHeaderInset) {
            groupBox.header += kHeaderSecondLine;
        }
        out.groups.push_back(groupBox);

        tileWeights.clear();
        for (const int i : group.entries) {
            tileWeights.push_back(weights[static_cast<std::size_t>(i)]);
        }
        const QRectF tileArea = box.adjusted(0, groupBox.header, 0, 0);
        const std::vector<QRectF> tileRects = squarify(tileWeights, tileArea);
        for (std::size_t k = 0; k < group.entries.size(); ++k) {
            const int index = group.entries[k];
            const HeatEntry& entry = entries[static_cast<std::size_t>(index)];
            HeatTileBox tile;
            tile.key = QStringLiteral("tile:") + entry.contract.symbol;
            tile.entry = index;
            tile.rect = tileRects[k].adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
            tile.step = heatStep(entry.change);
            tile.fill = colours.tile[static_cast<std::size_t>(tile.step)];
            tile.ink = colours.tileInk[static_cast<std::size_t>(tile.step)];
            tile.dimmed = highlighting && highlighted != tile.step;
            tile.changeText = signedPercent(entry.change);
            const QSizeF inner =
                tile.rect.adjusted(kTileFrame, kTileFrame, -kTileFrame, -kTileFrame).size();
            tile.content = heatTileContent(
                inner, [&](double size) { return symbolWidths.width(size, entry.contract.symbol); },
                [&](double size) { return changeWidths.width(size, tile.changeText); });
            out.tiles.push_back(std::move(tile));
        }
    }
    return out;
}

}  // namespace pm::app::screens
