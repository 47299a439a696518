#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "app/screens/heatmap/heat_scale.h"

namespace pm::app::screens {

// One contract shown on the heatmap.
struct HeatEntry {
    api::ContractWire contract;
    api::HeatTileWire tile;
    double change = 0.0;  // percent since the day's open
};

// (last / dayOpen - 1) x 100, 0 when the day has no open above 0.
double dayChange(const api::HeatTileWire& tile);

// The catalog's contracts that have a tile, in catalog order; tiles of other symbols are left out.
std::vector<HeatEntry> heatEntries(const std::vector<api::ContractWire>& contracts,
                                   const QHash<QString, api::HeatTileWire>& tiles);

// What a tile shows inside its frame, from the inner space: nothing under 26 on the short
// side, else the icon on its disc over the symbol from a height of 50, and the change below from
// 74. A tile too low for that column but wide enough lays the icon, the symbol and (when it
// fits) the change in a row; one too small for either shows the symbol alone, and the icon alone
// only when not even the symbol fits. A tile never shows its icon without its symbol where the
// symbol fits. The content is drawn at `scale` (at most 1) so it fits inside 4 points of
// padding.
struct HeatTileContent {
    bool empty = true;
    bool row = false;        // the icon, symbol and change side by side
    bool showsIcon = false;  // the icon on its disc
    double icon = 0;         // the icon's edge
    double disc = 0;         // the disc's diameter behind it
    bool symbol = false;
    double symbolSize = 0;
    bool change = false;
    double changeSize = 0;
    double gap = 0;  // between the disc and the symbol, and the symbol and the change in a row
    QSizeF column;   // the column's (or row's) natural size
    double scale = 1;
};
// `symbolWidth` and `changeWidth` measure a text at a pixel size.
HeatTileContent heatTileContent(QSizeF inner, const std::function<double(double)>& symbolWidth,
                                const std::function<double(double)>& changeWidth);

struct HeatGroupBox {
    QString key;  // "group:<category>"
    QString label;
    QString changeText;
    double change = 0.0;
    QRectF rect;
    // 24 with a header strip (36 where its label takes two lines), else 0
    double header = 0;
    QColor fill;
    QColor ink;
};

struct HeatTileBox {
    QString key;    // "tile:<SYMBOL>"
    int entry = 0;  // index into the entries
    QRectF rect;
    QColor fill;
    QColor ink;
    int step = kFlatHeatStep;
    bool dimmed = false;
    QString changeText;
    HeatTileContent content;
};

struct HeatmapLayout {
    std::vector<HeatGroupBox> groups;
    std::vector<HeatTileBox> tiles;
};

struct HeatmapLayoutInput {
    const std::vector<HeatEntry>& entries;
    HeatPalette palette;
    QSizeF size;
    // The scale chip under the pointer: tiles of other steps are dimmed (never in compact).
    std::optional<int> highlight;
    bool compact = false;
    // The name of a category; none: "Other".
    std::function<std::optional<QString>(const std::optional<QString>& code)> categoryName;
    // The face symbols and changes are measured in.
    QFont font;
};

// Groups by category (in order of first occurrence), squarified by weight, then each group's
// tiles inside it below its header strip.
HeatmapLayout heatmapLayout(const HeatmapLayoutInput& input);

// Fonts the painter and the layout share.
QFont heatSymbolFont(const QFont& base, double size);
QFont heatFigureFont(const QFont& base, double size);

}  // namespace pm::app::screens
