// Every form of the studies' kernels that this build and processor can run (scalar, SSE2, AVX2,
// AVX-512) gives the scalar form's values, bit for bit: every study of the registry with its
// default inputs and the windowed studies and toolkit functions over a table of lengths (their
// short windows have kernels of their own per length), on bars with gaps, flat stretches and
// prices far from 1. Whichever form a processor picks, a chart shows the same lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "market/studies/study_registry.h"
#include "market/studies/ta.h"
#include "market/studies/vector_forms.h"
#include "study_test_support.h"
#include "window_reference.h"

namespace kernel_forms_test {

using namespace pm::market;
using namespace pm::market::testing;
namespace kernels = pm::market::kernels;
using Json = nlohmann::ordered_json;

// Every value array and colour array of one computation, by a name that says where it came from.
using Columns = std::map<std::string, std::vector<double>>;
using Run = std::function<Columns(const BarColumns&)>;

struct Case {
    std::string name;
    Run run;
};

Run studyRun(const std::string& id, Json saved) {
    return [id, saved](const BarColumns& bars) {
        const StudyPtr study = studyById(id);
        StudyOutput out = study->compute(bars, StudyArgs(study->meta(), saved));
        Columns columns = std::move(out.values);
        for (const auto& [key, colors] : out.colors) {
            columns["colors " + key] = std::vector<double>(colors.begin(), colors.end());
        }
        for (const auto& [key, colors] : out.fillColors) {
            columns["fill " + key] = std::vector<double>(colors.begin(), colors.end());
        }
        return columns;
    };
}

template <class F>
Run toolkitRun(F f) {
    return [f](const BarColumns& bars) { return Columns{{"value", f(bars)}}; };
}

std::vector<Case> cases() {
    std::vector<Case> list;
    for (const StudyPtr& study : allStudies()) {
        const std::string id = study->meta().id;
        list.push_back({id, studyRun(id, Json::object())});
    }
    // The lengths with kernels of their own (moving sums, spreads, lines and weighted averages
    // of short windows are unrolled per length) and a few long ones.
    std::vector<int> lengths;
    for (int n = 1; n <= 32; ++n) {
        lengths.push_back(n);
    }
    lengths.insert(lengths.end(), {50, 125, 200});
    for (const int n : lengths) {
        const std::string at = "(" + std::to_string(n) + ")";
        list.push_back({"sma" + at, studyRun("sma", {{"length", n}})});
        list.push_back({"sma hlcc4" + at, studyRun("sma", {{"length", n}, {"source", "hlcc4"}})});
        list.push_back({"bb" + at, studyRun("bb", {{"length", n}})});
        list.push_back({"stdev" + at, studyRun("stdev", {{"periods", n}})});
        list.push_back({"lsma" + at, studyRun("lsma", {{"length", n}})});
        list.push_back({"tsf" + at, studyRun("lsma", {{"length", n}, {"offset", -1}})});
        list.push_back({"vwma" + at, studyRun("vwma", {{"length", n}})});
        list.push_back({"vol ma" + at, studyRun("vol", {{"maLength", n}})});
        list.push_back(
            {"wma" + at, toolkitRun([n](const BarColumns& b) { return ta::wma(b.close, n); })});
        list.push_back({"linreg slope" + at, toolkitRun([n](const BarColumns& b) {
                            return ta::linregSlope(b.close, n);
                        })});
        list.push_back(
            {"ema" + at, toolkitRun([n](const BarColumns& b) { return ta::ema(b.close, n); })});
        list.push_back(
            {"atr" + at, toolkitRun([n](const BarColumns& b) { return ta::atr(b, n); })});
        list.push_back(
            {"rsi" + at, toolkitRun([n](const BarColumns& b) { return ta::rsi(b.close, n); })});
    }
    list.push_back(
        {"true range", toolkitRun([](const BarColumns& b) { return ta::trueRange(b); })});
    for (const StudySource source :
         {StudySource::hl2, StudySource::hlc3, StudySource::ohlc4, StudySource::hlcc4}) {
        list.push_back(
            {"source " + std::to_string(static_cast<int>(source)),
             toolkitRun([source](const BarColumns& b) { return sourceValues(source, b); })});
    }
    return list;
}

// Every form runs in turn; the choice goes back to the processor's own after each test.
class KernelForms : public ::testing::Test {
  protected:
    void TearDown() override { kernels::forceForm(std::nullopt); }
};

TEST_F(KernelForms, EveryFormGivesTheScalarFormsBits) {
    const std::vector<kernels::Form> forms = kernels::formsHere();
    ASSERT_FALSE(forms.empty());
    const std::vector<Case> list = cases();
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 1500, walk.level);
        kernels::forceForm(forms.front());
        std::vector<Columns> expected;
        for (const Case& c : list) {
            expected.push_back(c.run(bars.columns()));
        }
        for (const kernels::Form form : forms) {
            kernels::forceForm(form);
            ASSERT_EQ(kernels::formOf(kernels::Family::stream), form);
            ASSERT_EQ(kernels::formOf(kernels::Family::compute), form);
            ASSERT_EQ(kernels::formOf(kernels::Family::blocks), form);
            for (std::size_t k = 0; k < list.size(); ++k) {
                const Columns actual = list[k].run(bars.columns());
                ASSERT_EQ(actual.size(), expected[k].size()) << list[k].name;
                for (const auto& [key, values] : expected[k]) {
                    SCOPED_TRACE(::testing::Message()
                                 << list[k].name << " " << key << " in form "
                                 << kernels::formName(form) << " at level " << walk.level);
                    EXPECT_TRUE(bitIdentical(actual.at(key), values));
                }
            }
        }
    }
}

// The forms run are those the processor has, narrowest first, scalar and the baseline always; a
// form forced past the widest one runs the widest; without a forced form each family chooses
// again, one of the forms the processor runs.
TEST_F(KernelForms, ChoiceStaysWithinTheFormsTheProcessorRuns) {
    const std::vector<kernels::Form> forms = kernels::formsHere();
    for (std::size_t k = 1; k < forms.size(); ++k) {
        EXPECT_LT(forms[k - 1], forms[k]);
    }
    kernels::forceForm(kernels::Form::avx512);
    EXPECT_EQ(kernels::formOf(kernels::Family::stream), forms.back());
    kernels::forceForm(std::nullopt);
    for (const kernels::Family family :
         {kernels::Family::stream, kernels::Family::compute, kernels::Family::blocks}) {
        const kernels::Form chosen = kernels::formOf(family);
        EXPECT_NE(std::find(forms.begin(), forms.end(), chosen), forms.end());
        EXPECT_EQ(kernels::formOf(family), chosen);  // chosen once
    }
    for (const kernels::Form form : forms) {
        EXPECT_EQ(kernels::formNamed(kernels::formName(form)), form);
    }
    EXPECT_EQ(kernels::formNamed("avx1024"), std::nullopt);
    // The timing that settles a processor the table does not know picks one of its candidates.
    for (const kernels::Family family :
         {kernels::Family::stream, kernels::Family::compute, kernels::Family::blocks}) {
        const kernels::Form fastest = kernels::fastestByTiming(family, forms);
        EXPECT_NE(std::find(forms.begin(), forms.end(), fastest), forms.end());
    }
}

}  // namespace kernel_forms_test
