#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/chart_type.h"
#include "core/json.h"
#include "market/chart_transforms/heikin_ashi.h"
#include "market/chart_transforms/price_transforms.h"

namespace pm::chart {

enum class ProfileRowsLayout { numberOfRows, ticksPerRow };
enum class ProfileVolume { upDown, total, delta };
enum class ProfilePlacement { left, right };

std::string_view nameOf(ProfileRowsLayout layout);
std::string_view nameOf(ProfileVolume volume);
std::string_view nameOf(ProfilePlacement placement);

// Style of the time price opportunity, session volume profile and footprint charts. The first
// group is saved under "tpo", the second under "svp"; "valueArea", "showPoc" and "pocColor"
// occur in both, hence the prefixes.
struct VolumeAtPriceStyle {
    using Gradient = std::array<std::uint32_t, 4>;
    static constexpr Gradient kDefaultGradient{0xFF2962FF, 0xFF00BCD4, 0xFFAB47BC, 0xFFEC407A};

    // "tpo"
    int blockMinutes = 30;  // 1..1440
    int rowTicks = 0;       // below 1: automatic
    double tpoValueArea = 70.0;
    bool showBlocks = true;
    bool showLetters = true;
    bool split = false;
    Gradient gradient = kDefaultGradient;
    double outsideVaOpacity = 50.0;
    bool tpoShowPoc = true;
    std::uint32_t tpoPocColor = 0xFFF23645;
    bool showVaLines = true;
    std::uint32_t vaColor = 0xFF2962FF;
    bool showSinglePrints = true;
    std::uint32_t singlePrintColor = 0xFFFF9800;
    bool showPoorHighLow = true;
    bool showMidpoint = true;
    bool showOpenClose = false;
    bool showInitialBalance = true;
    int ibBlocks = 2;
    std::uint32_t ibColor = 0xFF2962FF;
    bool showVolumeProfile = true;
    std::uint32_t volumeColor = 0x5978909C;
    bool showPriceLine = true;
    // "svp"
    ProfileRowsLayout rowsLayout = ProfileRowsLayout::numberOfRows;
    int rowSize = 24;  // 1..5000
    ProfileVolume volume = ProfileVolume::upDown;
    double svpValueArea = 70.0;
    double width = 70.0;
    ProfilePlacement placement = ProfilePlacement::left;
    std::uint32_t upColor = 0x4D1E88E5;
    std::uint32_t downColor = 0x4DFBC02D;
    std::uint32_t vaUpColor = 0xB31E88E5;
    std::uint32_t vaDownColor = 0xB3FBC02D;
    bool showBox = true;
    std::uint32_t boxColor = 0x0D2962FF;
    bool showValues = false;
    bool svpShowPoc = true;
    std::uint32_t svpPocColor = 0xFFFF0000;
    bool showVah = true;
    bool showVal = true;
    std::uint32_t vaLineColor = 0xFF2962FF;
    bool extendLines = false;
    // The raw footprint object (always a JSON object), read by FootprintStyle::fromJson.
    core::Json footprint = core::Json::object();

    static const std::shared_ptr<const VolumeAtPriceStyle>& defaults();

    // {"tpo": {23 keys}, "svp": {19 keys}, "footprint": {...}}, every key always written.
    core::Json toJson() const;
    // Never throws: wrong types give the defaults, blockMinutes and rowSize are clamped.
    static std::shared_ptr<const VolumeAtPriceStyle> fromJson(const core::Json& json);

    // Deep equality of the two documents.
    friend bool operator==(const VolumeAtPriceStyle& a, const VolumeAtPriceStyle& b);
    std::size_t hash() const;
};

class ChartStyle;
using ChartStylePtr = std::shared_ptr<const ChartStyle>;

// One complete set of appearance settings, immutable and shared. A colour left empty means the
// theme colour the painter names. Styles have no value equality: the controller tells a new
// style by its installation, not by its content.
class ChartStyle {
  public:
    ChartType type = ChartType::candles;
    std::optional<std::uint32_t> upColor;
    std::optional<std::uint32_t> downColor;
    std::optional<std::uint32_t> borderUp;
    std::optional<std::uint32_t> borderDown;
    std::optional<std::uint32_t> wickUp;
    std::optional<std::uint32_t> wickDown;
    bool showBody = true;
    bool showBorders = true;
    bool showWicks = true;
    bool colorByPreviousClose = false;
    bool thinBars = true;
    PriceSource lineSource = PriceSource::close;
    std::optional<std::uint32_t> lineColor;
    double lineWidth = 2.0;
    std::optional<std::uint32_t> areaTopColor;
    std::optional<std::uint32_t> areaBottomColor;
    double baselineLevel = 50.0;  // percent of the visible value range
    bool highLowLabels = true;
    bool realPricesOnScale = false;
    std::shared_ptr<const market::RenkoTransform> renko = defaultRenko();
    std::shared_ptr<const market::LineBreakTransform> lineBreak = defaultLineBreak();
    std::shared_ptr<const market::KagiTransform> kagi = defaultKagi();
    std::shared_ptr<const market::PointFigureTransform> pointFigure = defaultPointFigure();
    std::shared_ptr<const VolumeAtPriceStyle> profile = VolumeAtPriceStyle::defaults();

    // The shared default style (candles, every default).
    static const ChartStylePtr& defaults();

    // The bar transform of the type: the shared Heikin-Ashi transform, the stored box-chart
    // parameters, or nothing for types that show the source bars.
    std::shared_ptr<const market::BarTransform> transform() const;

    // This style with another type; the transforms and the profile are shared.
    ChartStylePtr copyWith(ChartType newType) const;

    core::Json toJson() const;
    // Throws core::JsonFormatError naming the key when a number or boolean has the wrong JSON
    // type (also when the document is not an object); unknown names and missing keys take the
    // defaults.
    static ChartStylePtr fromJson(const core::Json& json);

    static const std::shared_ptr<const market::HeikinAshiTransform>& heikinAshi();
    static const std::shared_ptr<const market::RenkoTransform>& defaultRenko();
    static const std::shared_ptr<const market::LineBreakTransform>& defaultLineBreak();
    static const std::shared_ptr<const market::KagiTransform>& defaultKagi();
    static const std::shared_ptr<const market::PointFigureTransform>& defaultPointFigure();
};

}  // namespace pm::chart
