// The registry: every study once, in display order, found by id, and run by one contract.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "market/studies/study_registry.h"
#include "study_test_support.h"

namespace pm::market {
namespace {

using namespace testing;
using Json = nlohmann::ordered_json;

const std::vector<std::string> kDisplayOrder = {"hl52",      "ac",         "ad",
                                                "asi",       "advdec",     "alma",
                                                "aroon",     "adx",        "avgprice",
                                                "atr",       "ao",         "bop",
                                                "bb",        "bbpb",       "bbw",
                                                "cmf",       "chaikinosc", "chaikinvol",
                                                "cks",       "cmo",        "chopzone",
                                                "chop",      "cci",        "crsi",
                                                "coppock",   "corrlog",    "cc",
                                                "dpo",       "dmi",        "dc",
                                                "dema",      "eom",        "efi",
                                                "ema_cross", "env",        "fisher",
                                                "gmma",      "hv",         "hma",
                                                "ichimoku",  "kc",         "kvo",
                                                "kst",       "lsma",       "lrc",
                                                "lrslope",   "ma_cross",   "ma_ema_cross",
                                                "macd",      "mr",         "massindex",
                                                "mgd",       "medprice",   "mom",
                                                "mfi",       "sma",        "kama",
                                                "mac",       "mad",        "ema",
                                                "mah",       "mam",        "mat",
                                                "wma",       "netvol",     "obv",
                                                "psar",      "pivots",     "pc",
                                                "ppo",       "pvt",        "rci",
                                                "roc",       "ratio",      "rsi",
                                                "rvgi",      "rvi",        "smi",
                                                "smma",      "spread",     "stdev",
                                                "stderr",    "seb",        "stoch",
                                                "stochrsi",  "supertrend", "trendstrength",
                                                "tema",      "trix",       "tsi",
                                                "typprice",  "uo",         "volcc",
                                                "volindex",  "volohlc",    "volztcc",
                                                "vol",       "volosc",     "vpfr",
                                                "vpvr",      "vortex",     "vwap",
                                                "vwma",      "willr",      "alligator",
                                                "fractals",  "zigzag"};

TEST(StudyRegistry, ListsEveryStudyOnceInDisplayOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& study : allStudies()) {
        ids.push_back(study->meta().id);
    }
    EXPECT_EQ(ids, kDisplayOrder);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 107u);
    EXPECT_EQ(allStudies().front()->meta().name, "52 Week High/Low");
    EXPECT_EQ(allStudies().back()->meta().name, "Zig Zag");
}

TEST(StudyRegistry, FindsByIdOrGivesNone) {
    EXPECT_EQ(studyById("nope"), nullptr);
    ASSERT_NE(studyById("vol"), nullptr);
    EXPECT_EQ(studyById("vol")->meta().id, "vol");
    for (const std::string& id : kDisplayOrder) {
        ASSERT_NE(studyById(id), nullptr) << id;
        EXPECT_EQ(studyById(id)->meta().id, id);
    }
}

TEST(StudyRegistry, RunsEveryStudyByTheOneContract) {
    TestBars bars;
    for (int i = 0; i < 60; ++i) {
        const double c = 100 + 5 * std::sin(i / 4.0);
        bars.add(c - 0.5, c + 1, c - 1, c, 10 + i % 5);
    }
    for (const StudyPtr& study : allStudies()) {
        const StudyOutput out = runStudy(*study, bars.columns(), Json::object(), 10, 40);
        if (study->meta().needs != StudyNeeds::bars) {
            EXPECT_TRUE(out.values.empty() && out.segments.empty() && out.boxes.empty())
                << study->meta().id << " needs outside data: an empty frame, not computed";
            continue;
        }
        for (const auto& [key, values] : out.values) {
            EXPECT_EQ(values.size(), bars.size()) << study->meta().id << " " << key;
        }
    }
}

TEST(StudyRegistry, SavedInputsOverrideDefaults) {
    const TestBars bars = TestBars::fromCloses({1, 2, 3, 4, 5, 6});
    const StudyOutput out = runStudy(*studyById("sma"), bars.columns(), Json{{"length", 2}});
    ASSERT_EQ(out.values.count("ma"), 1u);
    const std::vector<double>& values = out.values.at("ma");
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_DOUBLE_EQ(values[1], 1.5);
}

}  // namespace
}  // namespace pm::market
