// The English study texts against the study registry and against the names and labels written
// out by hand below. The registry is where the texts come from (i18n_write_study_texts writes
// them into the English table), so the table must hold exactly what the registry's studies say,
// key for key and in the same order; the hand-written rows make sure both say the right thing.

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "app/i18n/text_schema.h"
#include "app/i18n/tools/registry_study_texts.h"
#include "app/i18n/translations.h"
#include "market/studies/study_registry.h"

namespace pm::app::i18n {
namespace {

const Translations& english() {
    static const Translations tree;
    return tree;
}

// The English table's study texts in table order (a text not written yet reads as "?").
std::vector<StudyTextLine> tableStudyTexts() {
    const LocaleTexts& texts = english().texts();
    std::vector<StudyTextLine> lines;
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        const QString path = keyPath(key).toString();
        if (!path.startsWith(u"studies."))
            continue;
        lines.push_back(
            {path.toStdString(), texts.isTranslated(key) ? texts.fixed(key).toStdString() : "?"});
    }
    return lines;
}

std::map<std::string, std::string> byKey(const std::vector<StudyTextLine>& lines) {
    std::map<std::string, std::string> map;
    for (const auto& [key, text] : lines)
        map.emplace(key, text);
    return map;
}

TEST(StudyTexts, TheTableHoldsExactlyTheTextsOfTheRegistry) {
    const std::vector<StudyTextLine> registry = registryStudyTexts();
    const std::vector<StudyTextLine> table = tableStudyTexts();
    const auto registryByKey = byKey(registry);
    const auto tableByKey = byKey(table);

    for (const auto& [key, text] : registry) {
        const auto it = tableByKey.find(key);
        if (it == tableByKey.end()) {
            ADD_FAILURE() << key << " is a registry text that keys.schema lacks";
        } else {
            EXPECT_EQ(it->second, text) << key << " (run the target i18n_write_study_texts)";
        }
    }
    for (const auto& [key, text] : table) {
        EXPECT_TRUE(registryByKey.contains(key)) << key << " is not a text of the registry";
    }
    // Same keys; the order must agree too, as the map's readers take the table's order.
    if (registryByKey.size() == tableByKey.size() && !HasFailure()) {
        for (std::size_t i = 0; i < registry.size(); ++i) {
            ASSERT_EQ(table[i].key, registry[i].key) << "position " << i;
        }
    }
}

TEST(StudyTexts, TheRegistryHoldsTheStudiesOfTheTextsInTheirOrder) {
    const StudyTextMap map = english().studies();
    const market::StudyList& studies = market::allStudies();
    ASSERT_EQ(studies.size(), map.studies.size());
    for (std::size_t i = 0; i < studies.size(); ++i) {
        EXPECT_EQ(QString::fromStdString(studies[i]->meta().id), map.studies[i].first)
            << "position " << i;
    }
}

struct Counts {
    int studies = 0, names = 0, shorts = 0, shortIsName = 0;
    int inputs = 0, plots = 0, bands = 0, choices = 0;
    int withInputs = 0, withPlots = 0, withBands = 0, withChoices = 0, choiceInputs = 0;
};

TEST(StudyTexts, TheMapHoldsEveryStudyAndTheSources) {
    const StudyTextMap map = english().studies();
    Counts n;
    for (const auto& [id, study] : map.studies) {
        ++n.studies;
        n.names += study.name.isEmpty() ? 0 : 1;
        n.shorts += study.shortName.isEmpty() ? 0 : 1;
        n.shortIsName += study.shortName == study.name ? 1 : 0;
        n.inputs += static_cast<int>(study.inputs.size());
        n.plots += static_cast<int>(study.plots.size());
        n.bands += static_cast<int>(study.bands.size());
        n.withInputs += study.inputs.empty() ? 0 : 1;
        n.withPlots += study.plots.empty() ? 0 : 1;
        n.withBands += study.bands.empty() ? 0 : 1;
        n.withChoices += study.choices.empty() ? 0 : 1;
        for (const auto& [input, values] : study.choices) {
            ++n.choiceInputs;
            n.choices += static_cast<int>(values.size());
            // A choice input is an input too.
            EXPECT_TRUE(study.inputs.value(input))
                << id.toStdString() << " " << input.toStdString();
        }
    }
    EXPECT_EQ(n.studies, 107);
    EXPECT_EQ(n.names, 107);
    EXPECT_EQ(n.shorts, 107);
    EXPECT_EQ(n.shortIsName, 28);
    EXPECT_EQ(n.inputs, 271);
    EXPECT_EQ(n.plots, 179);
    EXPECT_EQ(n.bands, 55);
    EXPECT_EQ(n.choices, 69);
    EXPECT_EQ(n.withInputs, 95);
    EXPECT_EQ(n.withPlots, 103);
    EXPECT_EQ(n.withBands, 29);
    EXPECT_EQ(n.withChoices, 13);
    EXPECT_EQ(n.choiceInputs, 18);
    ASSERT_EQ(map.sources.size(), 8u);
    // 107 studies and the sources: 108 entries, 796 texts.
    EXPECT_EQ(n.names + n.shorts + n.inputs + n.plots + n.bands + n.choices +
                  static_cast<int>(map.sources.size()),
              796);
    ASSERT_FALSE(map.studies.empty());
    EXPECT_EQ(map.studies.front().first, u"hl52");
    EXPECT_EQ(map.studies.back().first, u"zigzag");
    EXPECT_EQ(map.find(u"sources"), nullptr);
}

TEST(StudyTexts, SourcesHaveTheirLabelsInSourceOrder) {
    const StudyTextMap map = english().studies();
    const std::vector<std::pair<QString, QString>> expected = {
        {"close", "Close"}, {"open", "Open"}, {"high", "High"},   {"low", "Low"},
        {"hl2", "HL2"},     {"hlc3", "HLC3"}, {"ohlc4", "OHLC4"}, {"hlcc4", "HLCC4"}};
    EXPECT_EQ(map.sources.entries(), expected);
}

struct Names {
    const char* id;
    const char* name;
    const char* shortName;
};

const Names kNames[] = {
    {"hl52", "52 Week High/Low", "52W High/Low"},
    {"ac", "Accelerator Oscillator", "AC"},
    {"ad", "Accumulation/Distribution", "Accum/Dist"},
    {"asi", "Accumulative Swing Index", "ASI"},
    {"advdec", "Advance/Decline", "AD"},
    {"alma", "Arnaud Legoux Moving Average", "ALMA"},
    {"aroon", "Aroon", "Aroon"},
    {"adx", "Average Directional Index", "ADX"},
    {"avgprice", "Average Price", "Average Price"},
    {"atr", "Average True Range", "ATR"},
    {"ao", "Awesome Oscillator", "AO"},
    {"bop", "Balance of Power", "Balance of Power"},
    {"bb", "Bollinger Bands", "BB"},
    {"bbpb", "Bollinger Bands %B", "BB %B"},
    {"bbw", "Bollinger BandWidth", "BBW"},
    {"cmf", "Chaikin Money Flow", "CMF"},
    {"chaikinosc", "Chaikin Oscillator", "Chaikin Osc"},
    {"chaikinvol", "Chaikin Volatility", "Chaikin Volatility"},
    {"cks", "Chande Kroll Stop", "Chande Kroll Stop"},
    {"cmo", "Chande Momentum Oscillator", "ChandeMO"},
    {"chopzone", "Chop Zone", "Chop Zone"},
    {"chop", "Choppiness Index", "CHOP"},
    {"cci", "Commodity Channel Index", "CCI"},
    {"crsi", "Connors RSI", "CRSI"},
    {"coppock", "Coppock Curve", "Coppock Curve"},
    {"corrlog", "Correlation - Log", "Correlation - Log"},
    {"cc", "Correlation Coefficient", "CC"},
    {"dpo", "Detrended Price Oscillator", "DPO"},
    {"dmi", "Directional Movement", "DMI"},
    {"dc", "Donchian Channels", "DC"},
    {"dema", "Double EMA", "DEMA"},
    {"eom", "Ease of Movement", "EOM"},
    {"efi", "Elder's Force Index", "EFI"},
    {"ema_cross", "EMA Cross", "EMA Cross"},
    {"env", "Envelopes", "Env"},
    {"fisher", "Fisher Transform", "Fisher"},
    {"gmma", "Guppy Multiple Moving Average", "GMMA"},
    {"hv", "Historical Volatility", "HV"},
    {"hma", "Hull Moving Average", "HMA"},
    {"ichimoku", "Ichimoku Cloud", "Ichimoku"},
    {"kc", "Keltner Channels", "KC"},
    {"kvo", "Klinger Oscillator", "KVO"},
    {"kst", "Know Sure Thing", "KST"},
    {"lsma", "Least Squares Moving Average", "LSMA"},
    {"lrc", "Linear Regression Curve", "LRC"},
    {"lrslope", "Linear Regression Slope", "LRS"},
    {"ma_cross", "MA Cross", "MA Cross"},
    {"ma_ema_cross", "MA with EMA Cross", "MA with EMA Cross"},
    {"macd", "MACD", "MACD"},
    {"mr", "Majority Rule", "MR"},
    {"massindex", "Mass Index", "Mass Index"},
    {"mgd", "McGinley Dynamic", "McGinley Dynamic"},
    {"medprice", "Median Price", "Median Price"},
    {"mom", "Momentum", "Mom"},
    {"mfi", "Money Flow Index", "MFI"},
    {"sma", "Moving Average", "MA"},
    {"kama", "Moving Average Adaptive", "MAA"},
    {"mac", "Moving Average Channel", "MAC"},
    {"mad", "Moving Average Double", "MA Double"},
    {"ema", "Moving Average Exponential", "EMA"},
    {"mah", "Moving Average Hamming", "MAH"},
    {"mam", "Moving Average Multiple", "MA Multiple"},
    {"mat", "Moving Average Triple", "MA Triple"},
    {"wma", "Moving Average Weighted", "WMA"},
    {"netvol", "Net Volume", "Net Vol"},
    {"obv", "On Balance Volume", "OBV"},
    {"psar", "Parabolic SAR", "SAR"},
    {"pivots", "Pivot Points Standard", "Pivots"},
    {"pc", "Price Channel", "PC"},
    {"ppo", "Price Oscillator", "PPO"},
    {"pvt", "Price Volume Trend", "PVT"},
    {"rci", "Rank Correlation Index", "RCI"},
    {"roc", "Rate Of Change", "ROC"},
    {"ratio", "Ratio", "Ratio"},
    {"rsi", "Relative Strength Index", "RSI"},
    {"rvgi", "Relative Vigor Index", "RVGI"},
    {"rvi", "Relative Volatility Index", "RVI"},
    {"smi", "SMI Ergodic Indicator/Oscillator", "SMII"},
    {"smma", "Smoothed Moving Average", "SMMA"},
    {"spread", "Spread", "Spread"},
    {"stdev", "Standard Deviation", "Standard Deviation"},
    {"stderr", "Standard Error", "Standard Error"},
    {"seb", "Standard Error Bands", "SEB"},
    {"stoch", "Stochastic", "Stoch"},
    {"stochrsi", "Stochastic RSI", "Stoch RSI"},
    {"supertrend", "Supertrend", "Supertrend"},
    {"trendstrength", "Trend Strength Index", "TSI"},
    {"tema", "Triple EMA", "TEMA"},
    {"trix", "TRIX", "TRIX"},
    {"tsi", "True Strength Indicator", "TSI"},
    {"typprice", "Typical Price", "Typical Price"},
    {"uo", "Ultimate Oscillator", "UO"},
    {"volcc", "Volatility Close-to-Close", "Volatility Close-to-Close"},
    {"volindex", "Volatility Index", "Volatility Index"},
    {"volohlc", "Volatility O-H-L-C", "Volatility O-H-L-C"},
    {"volztcc", "Volatility Zero Trend Close-to-Close", "Volatility Zero Trend Close-to-Close"},
    {"vol", "Volume", "Vol"},
    {"volosc", "Volume Oscillator", "Volume Osc"},
    {"vpfr", "Volume Profile Fixed Range", "VPFR"},
    {"vpvr", "Volume Profile Visible Range", "VPVR"},
    {"vortex", "Vortex Indicator", "VI"},
    {"vwap", "VWAP", "VWAP"},
    {"vwma", "VWMA", "VWMA"},
    {"willr", "Williams %R", "%R"},
    {"alligator", "Williams Alligator", "Alligator"},
    {"fractals", "Williams Fractals", "Fractals"},
    {"zigzag", "Zig Zag", "ZigZag"},
};

TEST(StudyTexts, NamesAndShortNamesInTableOrder) {
    const StudyTextMap map = english().studies();
    ASSERT_EQ(map.studies.size(), std::size(kNames));
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const auto& [id, study] = map.studies[i];
        EXPECT_EQ(id, kNames[i].id) << "position " << i;
        EXPECT_EQ(study.name, kNames[i].name) << kNames[i].id;
        EXPECT_EQ(study.shortName, kNames[i].shortName) << kNames[i].id;
    }
}

struct Label {
    const char* key;  // under "studies."
    const char* text;
};

// Labels that are not a study's plain word for its key: numbers, units, rules and the exceptions
// to the recurring labels.
const Label kLabels[] = {
    {"hl52.plots.high", "52W High"},
    {"hl52.plots.low", "52W Low"},
    {"bbpb.plots.bbr", "Bollinger Bands %B"},
    {"fisher.bands.l150", "1.5"},
    {"fisher.bands.l075", "0.75"},
    {"fisher.bands.l0", "0"},
    {"fisher.bands.m075", "-0.75"},
    {"fisher.bands.m150", "-1.5"},
    {"gmma.inputs.f1", "Short EMA 1"},
    {"gmma.inputs.f6", "Short EMA 6"},
    {"gmma.plots.f3", "Short EMA 3"},
    {"gmma.inputs.s1", "Long EMA 1"},
    {"gmma.plots.s6", "Long EMA 6"},
    {"kst.inputs.roc1", "ROC Length #1"},
    {"kst.inputs.roc4", "ROC Length #4"},
    {"kst.inputs.sma1", "SMA Length #1"},
    {"kst.inputs.sma4", "SMA Length #4"},
    {"mad.inputs.length2", "Period 2"},
    {"mat.inputs.length3", "Period 3"},
    {"mam.inputs.length6", "Period 6"},
    {"mad.plots.ma1", "MA 1"},
    {"mat.plots.ma3", "MA 3"},
    {"mam.plots.ma6", "MA 6"},
    {"stoch.inputs.periodK", "%K Length"},
    {"stoch.inputs.smoothK", "%K Smoothing"},
    {"stoch.inputs.periodD", "%D Smoothing"},
    {"stoch.plots.k", "%K"},
    {"stoch.plots.d", "%D"},
    {"stochrsi.inputs.smoothK", "K"},
    {"stochrsi.inputs.smoothD", "D"},
    {"stochrsi.inputs.lengthRsi", "RSI Length"},
    {"stochrsi.inputs.lengthStoch", "Stochastic Length"},
    {"stochrsi.inputs.source", "RSI Source"},
    {"willr.plots.r", "%R"},
    {"willr.bands.middle", "Middle Level"},
    {"vwap.inputs.hideDwm", "Hide VWAP on 1D or Above"},
    {"vwap.inputs.show1", "Bands Multiplier #1"},
    {"vwap.inputs.mult1", "Bands Multiplier #1"},
    {"vwap.inputs.show3", "Bands Multiplier #3"},
    {"vwap.inputs.mult3", "Bands Multiplier #3"},
    {"vwap.plots.upper1", "Upper Band #1"},
    {"vwap.plots.lower3", "Lower Band #3"},
    {"vpfr.inputs.width", "Width (% of the box)"},
    {"vpvr.inputs.width", "Width (% of the box)"},
    {"vpfr.inputs.barsBack", "Bars Back"},
    {"vpfr.inputs.rows", "Row Size"},
    {"vpfr.inputs.valueArea", "Value Area Volume"},
    {"zigzag.inputs.deviation", "Price deviation for reversals (%)"},
    {"zigzag.inputs.depth", "Pivot legs"},
    {"zigzag.inputs.extend", "Extend to last bar"},
    {"volohlc.inputs.marketClosedPercentage", "Market Closed Percentage"},
    {"vol.inputs.maLength", "MA Length"},
    {"vol.inputs.prevClose", "Color based on previous close"},
    {"pivots.inputs.timeframe", "Pivots Timeframe"},
    {"pivots.inputs.back", "Number of Pivots Back"},
    {"obv.inputs.maType", "Smoothing Method"},
    {"obv.inputs.maLength", "Smoothing Length"},
    {"obv.inputs.bbMult", "BB StdDev"},
    {"volindex.inputs.atrMult", "ATR Mult"},
    {"psar.inputs.maximum", "Max Value"},
    {"asi.inputs.limit", "Limit Move Value"},
    {"ichimoku.inputs.displacement", "Lagging Span"},
    {"bbw.inputs.expansion", "Highest Expansion Length"},
    {"bbw.inputs.contraction", "Lowest Contraction Length"},
    {"seb.inputs.smoothing", "Averaging Periods"},
    {"seb.inputs.mult", "Standard Errors"},
    {"kc.inputs.mult", "Multiplier"},
    {"bb.inputs.mult", "StdDev"},
    {"cks.inputs.p", "p"},
    {"cks.inputs.x", "x"},
    {"cks.inputs.q", "q"},
    {"alma.inputs.length", "Window Size"},
    {"kama.inputs.length", "Period"},
    {"rci.inputs.length", "RCI Length"},
    {"rsi.inputs.length", "RSI Length"},
    {"rvi.inputs.length", "StdDev Length"},
    {"macd.inputs.signal", "Signal Smoothing"},
    {"tsi.inputs.signal", "Signal Length"},
    {"smi.inputs.signal", "Signal Line Length"},
    {"coppock.bands.zero", "Baseline"},
    {"cmo.bands.zero", "Zero Line"},
    {"cmf.bands.zero", "Zero"},
    {"bop.plots.bop", "Plot"},
    {"volindex.plots.vi", "Plot"},
    {"obv.choices.maType.SMA + Bollinger Bands", "SMA + Bollinger Bands"},
    {"kc.choices.bandsStyle.Average True Range", "Average True Range"},
    {"bb.choices.maType.SMMA (RMA)", "SMMA (RMA)"},
    {"vpvr.choices.volume.Up/Down", "Up/Down"},
};

TEST(StudyTexts, LabelsWithNumbersUnitsAndRules) {
    for (const Label& label : kLabels) {
        const QString key = QStringLiteral("studies.") + QString::fromUtf8(label.key);
        const auto value = english()[key];
        ASSERT_TRUE(value) << label.key;
        EXPECT_EQ(value->text(), QString::fromUtf8(label.text)) << label.key;
    }
}

// How many studies give a section key each label; every other use of the key is an exception
// listed in kLabels.
TEST(StudyTexts, RecurringLabels) {
    struct Recurring {
        QString section;
        QString key;
        QString text;
        int studies;
    };
    const Recurring rows[] = {
        {"inputs", "length", "Length", 45},
        {"inputs", "source", "Source", 41},
        {"inputs", "offset", "Offset", 8},
        {"inputs", "periods", "Periods", 7},
        {"inputs", "symbol", "Symbol", 4},
        {"inputs", "method", "Method", 4},
        {"inputs", "short", "Short Length", 4},
        {"inputs", "long", "Long Length", 4},
        {"inputs", "fast", "Fast Length", 3},
        {"inputs", "slow", "Slow Length", 3},
        {"inputs", "mult", "StdDev", 3},
        {"inputs", "signal", "Signal Line Length", 2},
        {"inputs", "daysPerYear", "Days Per Year", 3},
        {"plots", "upper", "Upper", 6},
        {"plots", "lower", "Lower", 6},
        {"plots", "basis", "Basis", 4},
        {"plots", "signal", "Signal", 6},
        {"plots", "cross", "Cross", 3},
        {"bands", "zero", "Zero", 9},
        {"bands", "zero", "Zero Line", 7},
        {"bands", "upper", "Upper Band", 9},
        {"bands", "lower", "Lower Band", 9},
        {"bands", "middle", "Middle Band", 10},
    };
    const StudyTextMap map = english().studies();
    for (const Recurring& row : rows) {
        int found = 0;
        for (const auto& [id, study] : map.studies) {
            const OrderedTexts& section = row.section == u"inputs"  ? study.inputs
                                          : row.section == u"plots" ? study.plots
                                                                    : study.bands;
            const QString* text = section.value(row.key);
            found += text && *text == row.text ? 1 : 0;
        }
        EXPECT_EQ(found, row.studies) << (row.section + "." + row.key).toStdString();
    }
}

TEST(StudyTexts, SectionsAreAbsentWhereAStudyHasNothingInThem) {
    const StudyTextMap map = english().studies();
    for (const char16_t* id : {u"hl52", u"ac", u"ad", u"avgprice", u"ao", u"bop", u"chopzone",
                               u"kvo", u"medprice", u"netvol", u"pvt", u"typprice"}) {
        const StudyTexts* study = map.find(id);
        ASSERT_TRUE(study);
        EXPECT_TRUE(study->inputs.empty()) << QString::fromUtf16(id).toStdString();
        EXPECT_FALSE(english()[QStringLiteral("studies.") + QString::fromUtf16(id) +
                               QStringLiteral(".inputs")]);
    }
    for (const char16_t* id : {u"pivots", u"vpfr", u"vpvr", u"zigzag"}) {
        const StudyTexts* study = map.find(id);
        ASSERT_TRUE(study);
        EXPECT_TRUE(study->plots.empty()) << QString::fromUtf16(id).toStdString();
        EXPECT_FALSE(study->inputs.empty());
    }
}

}  // namespace
}  // namespace pm::app::i18n
