/*
 * Checks the chart type table, the price sources and the JSON form of ChartStyle,
 * VolumeAtPriceStyle and FootprintStyle. Most tests send text through parseJson and fromJson, then
 * look at fields or write the style back and compare the text. How strictly a value is read
 * depends on its place: a wrongly typed colour, flag or number in ChartStyle throws
 * JsonFormatError, an unknown enum name or a sub-object of another type falls back to defaults,
 * and profile settings fall back or clamp without failing.
 */
#include <gtest/gtest.h>

#include <string>

#include "chart/chart_style.h"
#include "chart/footprint_style.h"

using namespace pm::chart;
using pm::core::Json;
using pm::core::JsonFormatError;
using pm::core::parseJson;
using pm::core::writeJson;

namespace {

// Exceptions from parsing and from reading both pass through, which the tests for bad documents
// depend on. Each call gives a separate style, even for the same text.
ChartStylePtr read(const char* text) {
    return ChartStyle::fromJson(parseJson(text));
}

// Compared character for character, so key order and number form count: doubles keep a decimal
// (2.0) and integers have none (14). Unset colours such as upColor have no key at all.
const char* const kDefaultText =
    R"({"type":"candles","showBody":true,"showBorders":true,"showWicks":true,)"
    R"("colorByPreviousClose":false,"thinBars":true,"lineSource":"close","lineWidth":2.0,)"
    R"("baselineLevel":50.0,"highLowLabels":true,"realPricesOnScale":false,)"
    R"("renko":{"sizing":"atr","boxSize":3.0,"atrLength":14,"source":"close","wicks":true},)"
    R"("lineBreak":{"lines":3},"kagi":{"sizing":"atr","reversal":1.0,"atrLength":14},)"
    R"("pointFigure":{"sizing":"atr","boxSize":1.0,"atrLength":14,"reversal":3,)"
    R"("source":"highLow"},"profile":{"tpo":{"blockMinutes":30,"rowTicks":0,)"
    R"("valueArea":70.0,"showBlocks":true,"showLetters":true,"split":false,)"
    R"("gradient":[4280902399,4278238420,4289415100,4293673082],"outsideVaOpacity":50.0,)"
    R"("showPoc":true,"pocColor":4294063685,"showVaLines":true,"vaColor":4280902399,)"
    R"("showSinglePrints":true,"singlePrintColor":4294940672,"showPoorHighLow":true,)"
    R"("showMidpoint":true,"showOpenClose":false,"showInitialBalance":true,"ibBlocks":2,)"
    R"("ibColor":4280902399,"showVolumeProfile":true,"volumeColor":1501073564,)"
    R"("showPriceLine":true},"svp":{"rowsLayout":"numberOfRows","rowSize":24,)"
    R"("volume":"upDown","valueArea":70.0,"width":70.0,"placement":"left",)"
    R"("upColor":1293846757,"downColor":1308344365,"vaUpColor":3005122789,)"
    R"("vaDownColor":3019620397,"showBox":true,"boxColor":220816127,"showValues":false,)"
    R"("showPoc":true,"pocColor":4294901760,"showVah":true,"showVal":true,)"
    R"("vaLineColor":4280902399,"extendLines":false},"footprint":{}}})";

}  // namespace

TEST(ChartTypeTest, LineLikeAndTransformsFollowTheTypeTable) {
    int lineLike = 0;
    for (const ChartType type : allChartTypes()) {
        lineLike += isLineLike(type) ? 1 : 0;
    }
    // The total guards the whole table: a type that changes sides, or a new line-like type, shows
    // up here even if it isn't named below.
    EXPECT_EQ(lineLike, 6);
    EXPECT_FALSE(isLineLike(ChartType::hlcArea));
    EXPECT_FALSE(isLineLike(ChartType::highLow));
    EXPECT_TRUE(isLineLike(ChartType::columns));
    EXPECT_EQ(englishName(ChartType::pointAndFigure), "Point & figure");
    EXPECT_EQ(toString(ChartType::renko), "ChartType.renko");

    const auto style = ChartStyle::defaults();
    // Candles draw the bars as they are, so there is no transform and callers must expect null.
    EXPECT_EQ(style->transform(), nullptr);
    // These compare pointers: transform() hands out the shared Heikin Ashi object or the style's
    // own kagi, not a fresh equal one.
    EXPECT_EQ(style->copyWith(ChartType::heikinAshi)->transform(), ChartStyle::heikinAshi());
    EXPECT_EQ(style->copyWith(ChartType::kagi)->transform(), style->kagi);
    EXPECT_EQ(style->copyWith(ChartType::tpo)->transform(), nullptr);
}

TEST(ChartTypeTest, PriceSourcesReadTheirPrices) {
    pm::market::BarSeries s;
    s.append(1000, {.open = 1, .high = 4, .low = 0.5, .close = 2.5, .volume = 1});
    // Averages for this bar: hl2 is (4 + 0.5) / 2 = 2.25, hlc3 is (4 + 0.5 + 2.5) / 3 = 7/3, and
    // ohlc4 is (1 + 4 + 0.5 + 2.5) / 4 = 2.0. The four prices all differ, so a mixed-up source
    // cannot pass.
    const struct {
        PriceSource source;
        double price;
    } cases[] = {{PriceSource::open, 1},    {PriceSource::high, 4},   {PriceSource::low, 0.5},
                 {PriceSource::close, 2.5}, {PriceSource::hl2, 2.25}, {PriceSource::hlc3, 7.0 / 3},
                 {PriceSource::ohlc4, 2.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(priceOf(c.source, s, 0), c.price) << nameOf(c.source);
    }
}

TEST(ChartStyleJsonTest, DefaultStyleWritesSixteenKeysInOrder) {
    const Json json = ChartStyle::defaults()->toJson();
    // Eleven plain settings plus renko, lineBreak, kagi, pointFigure and profile. A colour that is
    // set would add a key.
    EXPECT_EQ(json.size(), 16u);
    EXPECT_EQ(writeJson(json), kDefaultText);
    EXPECT_EQ(json["profile"]["tpo"].size(), 23u);
    EXPECT_EQ(json["profile"]["svp"].size(), 19u);
}

TEST(ChartStyleJsonTest, EmptyDocumentReadsAsDefaults) {
    const auto style = read("{}");
    EXPECT_EQ(style->type, ChartType::candles);
    // An absent colour stays unset instead of taking a concrete value, which is what lets the
    // writer leave its key out.
    EXPECT_FALSE(style->upColor.has_value());
    EXPECT_FALSE(style->lineColor.has_value());
    EXPECT_TRUE(style->showBody);
    EXPECT_TRUE(style->thinBars);
    EXPECT_EQ(style->renko->params().boxSize, 3.0);
    EXPECT_EQ(style->kagi->params().reversal, 1.0);
    EXPECT_EQ(style->pointFigure->params().reversal, 3);
    EXPECT_EQ(style->pointFigure->params().source, pm::market::BoxSource::highLow);
    EXPECT_EQ(writeJson(style->toJson()), kDefaultText);
    // Equal content is not equal identity.
    EXPECT_NE(read("{}"), read("{}"));
}

TEST(ChartStyleJsonTest, EnumNamesMatchExactlyOrFallBack) {
    // Names are case-sensitive, so "Candles" is unknown. A number, null or boolean in place of a
    // name also falls back without throwing. Each key falls back alone: "median" gives close while
    // pointAndFigure is kept.
    const struct {
        const char* doc;
        ChartType type;
        PriceSource source;
    } cases[] = {
        {R"({"type":"Candles"})", ChartType::candles, PriceSource::close},
        {R"({"type":3})", ChartType::candles, PriceSource::close},
        {R"({"type":"renko","lineSource":"hlc3"})", ChartType::renko, PriceSource::hlc3},
        {R"({"type":"pointAndFigure","lineSource":"median"})", ChartType::pointAndFigure,
         PriceSource::close},
        {R"({"type":null,"lineSource":true})", ChartType::candles, PriceSource::close},
    };
    for (const auto& c : cases) {
        const auto style = read(c.doc);
        EXPECT_EQ(style->type, c.type) << c.doc;
        EXPECT_EQ(style->lineSource, c.source) << c.doc;
    }
}

TEST(ChartStyleJsonTest, ColoursTruncateAndSaturate) {
    // A colour may be any JSON number. The fraction is dropped and the result is held within 0 to
    // 0xFFFFFFFF, so -5.5 gives 0 and 1e300 gives the maximum. Null means unset, which is not the
    // same as colour 0.
    const struct {
        const char* doc;
        std::optional<std::uint32_t> color;
    } cases[] = {
        {R"({"upColor":4280902399.9})", 4280902399u},
        {R"({"upColor":4280902399})", 4280902399u},
        {R"({"upColor":null})", std::nullopt},
        {R"({"upColor":-5})", 0u},
        {R"({"upColor":-5.5})", 0u},
        {R"({"upColor":1e300})", 0xFFFFFFFFu},
        {R"({"upColor":99999999999999999999})", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.doc)->upColor, c.color) << c.doc;
    }
    // Integer settings saturate too: 1e12 does not fit 32 bits and becomes the largest int32.
    EXPECT_EQ(read(R"({"pointFigure":{"reversal":1e12}})")->pointFigure->params().reversal,
              INT32_MAX);
    // Truncation goes toward zero, so -7.9 becomes -7 where rounding down would give -8.
    EXPECT_EQ(read(R"({"lineBreak":{"lines":-7.9}})")->lineBreak->params().lines, -7);
}

TEST(ChartStyleJsonTest, WrongTypesFailNamingTheKey) {
    const struct {
        const char* doc;
        const char* key;
    } cases[] = {
        {R"({"upColor":"red"})", "upColor"},
        {R"({"showBody":1})", "showBody"},
        {R"({"lineWidth":"2"})", "lineWidth"},
        {R"({"renko":{"boxSize":"2"}})", "boxSize"},
        {R"({"kagi":{"atrLength":true}})", "atrLength"},
        {R"({"pointFigure":{"reversal":[3]}})", "reversal"},
        {R"({"wickDown":{}})", "wickDown"},
    };
    for (const auto& c : cases) {
        try {
            read(c.doc);
            // Reached only if the read succeeded. It records the failure without throwing, so the
            // remaining documents are still tried.
            ADD_FAILURE() << c.doc << " was read";
        } catch (const JsonFormatError& error) {
            // For nested settings the message must contain the inner key, such as boxSize, not
            // just the object that holds it.
            EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(read("[1,2]"), JsonFormatError);
}

TEST(ChartStyleJsonTest, SubObjectsOfAnotherTypeReadAsDefaults) {
    EXPECT_EQ(read(R"({"renko":[1,2]})")->renko->params(), pm::market::RenkoParams{});
    // Defaults apply key by key: boxSize is taken from the document while the missing keys keep
    // their default values.
    const auto partial = read(R"({"renko":{"boxSize":2}})")->renko->params();
    EXPECT_EQ(partial.boxSize, 2.0);
    EXPECT_EQ(partial.atrLength, 14);
    EXPECT_TRUE(partial.wicks);
    // Dereferenced to compare contents, since equal styles need not be the same object.
    EXPECT_EQ(*read(R"({"profile":"x"})")->profile, *VolumeAtPriceStyle::defaults());
}

TEST(ChartStyleJsonTest, ProfileClampsAndNeverFails) {
    // Zero minutes is raised to 1 and 99999 rows are cut to 5000. The string "yes" leaves
    // showBlocks at its default of true, where a wrongly typed showBody in ChartStyle would throw.
    const auto style = read(
        R"({"profile":{"tpo":{"blockMinutes":0,"showBlocks":"yes"},"svp":{"rowSize":99999}}})");
    EXPECT_EQ(style->profile->blockMinutes, 1);
    EXPECT_TRUE(style->profile->showBlocks);
    EXPECT_EQ(style->profile->rowSize, 5000);
    // The opposite ends of the same ranges: 5000 minutes becomes 1440 and -3 rows becomes 1. Valid
    // names beside the bad values are still read.
    const auto high = VolumeAtPriceStyle::fromJson(
        parseJson(R"({"tpo":{"blockMinutes":5000,"valueArea":300},"svp":{"rowSize":-3,)"
                  R"("placement":"right","volume":"delta","width":"wide"}})"));
    EXPECT_EQ(high->blockMinutes, 1440);
    // Kept as given: the value area is not limited on reading the way blockMinutes and rowSize
    // are.
    EXPECT_EQ(high->tpoValueArea, 300.0);
    EXPECT_EQ(high->rowSize, 1);
    EXPECT_EQ(high->placement, ProfilePlacement::right);
    EXPECT_EQ(high->volume, ProfileVolume::delta);
    EXPECT_EQ(high->width, 70.0);
}

TEST(ChartStyleJsonTest, GradientNeedsExactlyFourNumbers) {
    // The gradient is taken whole or not at all: one string among the four, or a wrong length,
    // brings back all four defaults. Numbers are truncated as other colours are, so 2.9 becomes 2.
    const struct {
        const char* gradient;
        VolumeAtPriceStyle::Gradient expected;
    } cases[] = {
        {"[1,2,3]", VolumeAtPriceStyle::kDefaultGradient},
        {R"([1,2,"3",4])", VolumeAtPriceStyle::kDefaultGradient},
        {"[1,2,3,4,5]", VolumeAtPriceStyle::kDefaultGradient},
        {"[1,2.9,3,4]", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        const std::string doc = std::string(R"({"tpo":{"gradient":)") + c.gradient + "}}";
        EXPECT_EQ(VolumeAtPriceStyle::fromJson(parseJson(doc))->gradient, c.expected) << doc;
    }
}

TEST(ChartStyleJsonTest, EveryFieldSurvivesARoundTrip) {
    // Each value set below differs from its default, so a setting that is lost and read back as
    // the default can be noticed.
    auto custom = std::make_shared<ChartStyle>();
    custom->type = ChartType::kagi;
    custom->upColor = 1;
    custom->downColor = 2;
    custom->borderUp = 3;
    custom->borderDown = 4;
    custom->wickUp = 5;
    // The top of the 32-bit range, which would not survive a trip through a signed 32-bit integer.
    custom->wickDown = 0xFFFFFFFF;
    custom->showBody = false;
    custom->showBorders = false;
    custom->showWicks = false;
    custom->colorByPreviousClose = true;
    custom->thinBars = false;
    custom->lineSource = PriceSource::ohlc4;
    custom->lineColor = 6;
    custom->lineWidth = 3.5;
    custom->areaTopColor = 7;
    custom->areaBottomColor = 8;
    custom->baselineLevel = 12.5;
    custom->highLowLabels = false;
    custom->realPricesOnScale = true;
    custom->renko = std::make_shared<const pm::market::RenkoTransform>(pm::market::RenkoParams{
        pm::market::BoxSizing::percentage, 0.5, 7, pm::market::BoxSource::highLow, false});
    custom->lineBreak =
        std::make_shared<const pm::market::LineBreakTransform>(pm::market::LineBreakParams{5});
    custom->kagi = std::make_shared<const pm::market::KagiTransform>(
        pm::market::KagiParams{pm::market::BoxSizing::traditional, 2.25, 9});
    custom->pointFigure =
        std::make_shared<const pm::market::PointFigureTransform>(pm::market::PointFigureParams{
            pm::market::BoxSizing::traditional, 0.25, 10, 2, pm::market::BoxSource::close});
    auto profile = std::make_shared<VolumeAtPriceStyle>();
    profile->blockMinutes = 15;
    profile->rowTicks = 4;
    profile->gradient = {9, 10, 11, 12};
    profile->split = true;
    profile->ibColor = 13;
    profile->rowsLayout = ProfileRowsLayout::ticksPerRow;
    profile->volume = ProfileVolume::total;
    profile->svpValueArea = 68.0;
    profile->extendLines = true;
    // The profile carries the footprint as plain JSON, so its keys go through the round trip
    // without being read as a FootprintStyle.
    profile->footprint = parseJson(R"({"type":"delta","showPoc":false})");
    custom->profile = profile;

    const std::string text = writeJson(custom->toJson());
    const auto back = ChartStyle::fromJson(parseJson(text));
    // Matching text shows that reading loses nothing that was written. It cannot reveal a key the
    // writer leaves out, since both texts would lack it; the field and content checks that follow
    // help with that.
    EXPECT_EQ(writeJson(back->toJson()), text);
    EXPECT_EQ(back->type, ChartType::kagi);
    EXPECT_EQ(back->wickDown, 0xFFFFFFFFu);
    EXPECT_EQ(back->renko->params(), custom->renko->params());
    EXPECT_EQ(back->pointFigure->params(), custom->pointFigure->params());
    EXPECT_EQ(*back->profile, *profile);
    EXPECT_EQ(back->profile->hash(), profile->hash());
    // Compares by content, because back owns a kagi object of its own. It also shows that the
    // restored type selects the restored parameters.
    EXPECT_EQ(*back->transform(), *custom->kagi);
}

TEST(ChartStyleJsonTest, CopyWithSharesTheParameters) {
    const auto custom = read(R"({"renko":{"boxSize":2.5,"sizing":"traditional"}})");
    const auto renko = custom->copyWith(ChartType::renko);
    EXPECT_EQ(renko->type, ChartType::renko);
    // Pointer equality: copyWith changes the type and shares the parameter objects, so a change
    // that cloned them would fail here even with equal values.
    EXPECT_EQ(renko->renko, custom->renko);
    EXPECT_EQ(renko->profile, custom->profile);
    EXPECT_EQ(renko->transform(), custom->renko);
}

TEST(VolumeAtPriceStyleTest, EqualDocumentsGiveEqualStyles) {
    const char* doc = R"({"tpo":{"blockMinutes":60},"footprint":{"a":1,"b":[1,2]}})";
    // Same content with the keys in another order and 1 written as 1.0. Neither may affect
    // equality, and the hash must then match as well, so it cannot depend on key order or on how a
    // number was spelled.
    const char* reordered = R"({"footprint":{"b":[1,2],"a":1.0},"tpo":{"blockMinutes":60}})";
    const auto a = VolumeAtPriceStyle::fromJson(parseJson(doc));
    const auto b = VolumeAtPriceStyle::fromJson(parseJson(reordered));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(*a == *VolumeAtPriceStyle::defaults());
}

TEST(FootprintStyleTest, ReadsStrictlyAndWritesColoursOnlyWhenSet) {
    // An empty object gives the defaults, and no colour key is written because none is set.
    const auto defaults = FootprintStyle::fromJson(Json::object());
    EXPECT_EQ(writeJson(defaults.toJson()),
              R"({"rowTicks":0,"atrLength":14,"type":"buyAndSell","display":"cluster",)"
              R"("showImbalance":true,"imbalancePercent":300.0,"stackedImbalance":true,)"
              R"("stackedRows":3,"showPoc":true,"showValueArea":true,"valueAreaPercent":70.0,)"
              R"("showSummary":true})");
    const auto custom = FootprintStyle::fromJson(
        parseJson(R"({"type":"ladder","display":"Profile","pocColor":4294901760.5})"));
    EXPECT_EQ(custom.type, FootprintType::ladder);
    // "Profile" with a capital is not a known name, so display falls back to cluster while the
    // valid type beside it is kept.
    EXPECT_EQ(custom.display, FootprintDisplay::cluster);
    EXPECT_EQ(custom.pocColor, 4294901760u);
    // Here pocColor is set, so toJson has to write it, or the style read back would differ.
    EXPECT_EQ(FootprintStyle::fromJson(custom.toJson()), custom);
    EXPECT_EQ(FootprintStyle::fromJson(custom.toJson()).hash(), custom.hash());
    // Flags are strict here: a string throws, unlike the profile's showBlocks, which falls back.
    EXPECT_THROW(FootprintStyle::fromJson(parseJson(R"({"showPoc":"no"})")), JsonFormatError);
}

TEST(ChartStyleJsonTest, CorruptDocumentsNeverCrash) {
    // Sub-objects of the wrong shape, and numbers near the limit of a double. Those numbers are
    // still finite, so they reach the conversion to narrower integers instead of failing as text.
    const char* docs[] = {
        R"({"renko":null,"kagi":7,"pointFigure":"x","lineBreak":[],"profile":[]})",
        R"({"profile":{"tpo":[],"svp":null,"footprint":"x"}})",
        R"({"profile":{"tpo":{"gradient":{"a":1}},"svp":{"rowSize":-1e308}}})",
        R"({"upColor":-1e308,"lineWidth":1e308,"renko":{"atrLength":-1e308}})",
        R"({"type":{},"lineSource":[],"renko":{"sizing":5,"source":null}})",
    };
    for (const char* doc : docs) {
        // The style is also written and read again, so whatever a corrupt document turned into
        // must itself be acceptable to the reader. Only the absence of an exception is checked,
        // not the values.
        EXPECT_NO_THROW({
            const auto style = read(doc);
            ChartStyle::fromJson(style->toJson());
        }) << doc;
    }
}
