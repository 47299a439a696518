// The studies that TA-Lib and Tulip Indicators also compute, side by side over the same 100,000
// bars: Versus/<study>/project, /talib and /tulip (the library rows exist only when the build
// found their sources, see CMakeLists.txt), and /plain, the study's plain scalar form
// (plain_studies.h). Compare each project row with the faster library
// and with its plain form.
// Where a library has no such study, its row chains the library's own functions the way the
// study is defined (Donchian from MAX and MIN, and so on). The rows of studies with a long-double
// two-pass reference carry its largest relative error as the counter `relErr`, so the record
// shows accuracy beside speed.
//
// The studies run the kernel forms chosen for this processor; PM_BENCH_STUDIES_FORM=scalar,
// sse2, avx2 or avx512 makes them run that form (or the widest below it that the processor
// runs), so that each form can be measured on one machine. The run's context names the forms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_bars.h"
#include "market/studies/column_pool.h"
#include "market/studies/study_registry.h"
#include "market/studies/ta.h"
#include "market/studies/vector_forms.h"
#include "plain_studies.h"

#if PM_BENCH_WITH_TALIB
#include <ta_libc.h>
#endif
#if PM_BENCH_WITH_TULIP
#include <indicators.h>
#endif

using namespace pm::market;

namespace {

using bench::benchBars;
using bench::kBars;
using Column = std::vector<double>;

// --- The long-double reference -----------------------------------------------------------------

using Reference = std::function<Column(const BarColumns&)>;

// The window of n ending at i, as long doubles, or empty when one is not finite.
std::vector<long double> windowOf(const std::vector<double>& a, std::size_t i, int n) {
    std::vector<long double> w;
    for (std::size_t j = i + 1 - n; j <= i; ++j) {
        if (!std::isfinite(a[j])) {
            return {};
        }
        w.push_back(a[j]);
    }
    return w;
}

long double meanOf(const std::vector<long double>& w) {
    long double sum = 0;
    for (const long double x : w) {
        sum += x;
    }
    return sum / w.size();
}

// Two passes: the mean, then the mean squared deviation from it.
long double stdevOf(const std::vector<long double>& w) {
    const long double m = meanOf(w);
    long double sum = 0;
    for (const long double x : w) {
        sum += (x - m) * (x - m);
    }
    return std::sqrt(sum / w.size());
}

// Slope and value at the newest bar of the least-squares line, x = 0 at the oldest bar.
std::pair<long double, long double> lineOf(const std::vector<long double>& w) {
    const long double n = w.size();
    const long double mx = (n - 1) / 2;
    const long double my = meanOf(w);
    long double sxy = 0;
    long double sxx = 0;
    for (std::size_t j = 0; j < w.size(); ++j) {
        sxy += (j - mx) * (w[j] - my);
        sxx += (j - mx) * (j - mx);
    }
    const long double slope = sxy / sxx;
    return {slope, my + slope * (n - 1 - mx)};
}

template <class F>
Column perWindow(const std::vector<double>& a, int n, F f) {
    Column out(a.size(), ta::kNaN);
    for (std::size_t i = n - 1; i < a.size(); ++i) {
        const std::vector<long double> w = windowOf(a, i, n);
        if (!w.empty()) {
            out[i] = static_cast<double>(f(w));
        }
    }
    return out;
}

Column hlcc4Of(const BarColumns& b) {
    Column out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = (b.high[i] + b.low[i] + b.close[i] * 2) / 4;
    }
    return out;
}

Column closeOf(const BarColumns& b) {
    return {b.close.begin(), b.close.end()};
}

// The largest relative error of `values` against `exact` over the bars where both have a value.
// Values within a thousandth of zero (a millionth of the prices here) are measured against that
// thousandth: a slope through a flat stretch has no meaningful relative error.
double largestError(const Column& values, const Column& exact) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(values.size(), exact.size()); ++i) {
        if (std::isnan(values[i]) || std::isnan(exact[i])) {
            continue;
        }
        const double scale = std::max(std::fabs(exact[i]), 1e-3);
        worst = std::max(worst, std::fabs(values[i] - exact[i]) / scale);
    }
    return worst;
}

// The weighted average of a window, the newest value weighing most.
long double weightedOf(const std::vector<long double>& w) {
    long double sum = 0;
    for (std::size_t j = 0; j < w.size(); ++j) {
        sum += (j + 1) * w[j];
    }
    return sum / (w.size() * (w.size() + 1) / 2.0L);
}

// The volume-weighted average of the closes over 20 bars, each window summed in long double.
Column volumeWeighted20(const BarColumns& b) {
    Column out(b.size(), ta::kNaN);
    for (std::size_t i = 19; i < b.size(); ++i) {
        long double weighted = 0;
        long double volume = 0;
        for (std::size_t j = i - 19; j <= i; ++j) {
            weighted += static_cast<long double>(b.close[j]) * b.volume[j];
            volume += b.volume[j];
        }
        out[i] = static_cast<double>(weighted / volume);
    }
    return out;
}

// The money flow index over 14 bars, the flows of each window summed in long double.
Column moneyFlow14(const BarColumns& b) {
    std::vector<long double> up(b.size()), down(b.size());
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double typical = (b.high[i] + b.low[i] + b.close[i]) / 3.0L;
        const long double previous = (b.high[i - 1] + b.low[i - 1] + b.close[i - 1]) / 3.0L;
        up[i] = typical > previous ? typical * b.volume[i] : 0;
        down[i] = typical < previous ? typical * b.volume[i] : 0;
    }
    Column out(b.size(), ta::kNaN);
    for (std::size_t i = 14; i < b.size(); ++i) {
        long double u = 0;
        long double d = 0;
        for (std::size_t j = i - 13; j <= i; ++j) {
            u += up[j];
            d += down[j];
        }
        out[i] = static_cast<double>(100 - 100 / (u / d + 1));
    }
    return out;
}

// --- The rows ----------------------------------------------------------------------------------

// One implementation's run: fills `out` (the compared column, full length with NaN before the
// first value) and returns nothing; the benchmark times the whole call.
using Run = std::function<void(const BarColumns&, Column& out)>;

void runRow(benchmark::State& state, const Run& run, const Reference& reference) {
    const BarColumns b = benchBars().view();
    Column out;
    for (auto _ : state) {
        run(b, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    if (reference) {
        state.counters["relErr"] = largestError(out, reference(b));
    }
}

// A project study with its default inputs, or with `saved` ones; `plot` is the compared column.
// As on a chart, the last run's arrays go back to the pool before the next run.
Run project(std::string id, std::string plot, nlohmann::ordered_json saved = {}) {
    StudyPtr s = studyById(id);
    return [s, plot = std::move(plot), saved = std::move(saved)](const BarColumns& b, Column& out) {
        const StudyArgs args(s->meta(), saved.is_null() ? nlohmann::ordered_json::object() : saved);
        ColumnPool::local().give(std::move(out));
        StudyOutput result = s->compute(b, args);
        out = std::move(result.values.at(plot));
        ColumnPool::local().give(std::move(result));
    };
}

// A toolkit function's run, its last column given back first.
template <class F>
Run toolkit(F f) {
    return [f](const BarColumns& b, Column& out) {
        ColumnPool::local().give(std::move(out));
        out = f(b);
    };
}

struct Entry {
    std::string name;
    Run projectRun;
    Reference reference;
    Run talib;
    Run tulip;
    Run plain;
};

// A plain form's run: straight into the compared column, which keeps its storage from run to
// run (as the project's columns come back from the pool), NaN before its first value.
template <class F>
Run plainRun(F form) {
    return [form](const BarColumns& b, Column& out) {
        out.resize(kBars);
        const std::ptrdiff_t begin = form(b, out.data());
        std::fill(out.begin(), out.begin() + begin, ta::kNaN);
    };
}

#if PM_BENCH_WITH_TALIB
// Places a TA-Lib result (which starts at its first value) at its bars.
void placeTalib(Column& out, const std::vector<double>& raw, int begin, int count) {
    out.assign(kBars, ta::kNaN);
    std::copy_n(raw.begin(), count, out.begin() + begin);
}

template <class F>
Run talibOne(F call) {
    return [call](const BarColumns& b, Column& out) {
        static std::vector<double> raw(kBars);
        int begin = 0;
        int count = 0;
        call(b, begin, count, raw.data());
        placeTalib(out, raw, begin, count);
    };
}
#endif

#if PM_BENCH_WITH_TULIP
// Runs a Tulip indicator with one output and places it at its bars.
Run tulipOne(const char* name, std::vector<double> options,
             std::function<std::vector<const double*>(const BarColumns&)> inputs) {
    const ti_indicator_info* info = ti_find_indicator(name);
    return [=](const BarColumns& b, Column& out) {
        static std::vector<double> raw[5] = {Column(kBars), Column(kBars), Column(kBars),
                                             Column(kBars), Column(kBars)};
        const std::vector<const double*> in = inputs(b);
        double* outputs[5] = {raw[0].data(), raw[1].data(), raw[2].data(), raw[3].data(),
                              raw[4].data()};
        info->indicator(kBars, in.data(), options.data(), outputs);
        const int start = info->start(options.data());
        out.assign(kBars, ta::kNaN);
        std::copy_n(raw[0].begin(), kBars - start, out.begin() + start);
    };
}

std::vector<const double*> tulipClose(const BarColumns& b) {
    return {b.close.data()};
}
std::vector<const double*> tulipHlc(const BarColumns& b) {
    return {b.high.data(), b.low.data(), b.close.data()};
}
std::vector<const double*> tulipHl(const BarColumns& b) {
    return {b.high.data(), b.low.data()};
}
#endif

std::vector<Entry> entries() {
    const auto stdev20 = [](const BarColumns& b) { return perWindow(closeOf(b), 20, stdevOf); };
    const auto upper20 = [](const BarColumns& b) {
        return perWindow(closeOf(b), 20, [](const auto& w) { return meanOf(w) + 2 * stdevOf(w); });
    };
    std::vector<Entry> list = {
        {.name = "bb", .projectRun = project("bb", "upper"), .reference = upper20},
        {.name = "bbw", .projectRun = project("bbw", "bbw")},
        {.name = "macd", .projectRun = project("macd", "macd")},
        {.name = "sma_hlcc4",
         .projectRun = project("sma", "ma", {{"source", "hlcc4"}}),
         .reference = [](const BarColumns& b) { return perWindow(hlcc4Of(b), 9, meanOf); }},
        {.name = "tr", .projectRun = toolkit([](const BarColumns& b) { return ta::trueRange(b); })},
        {.name = "ao", .projectRun = project("ao", "ao")},
        {.name = "lsma",
         .projectRun = project("lsma", "ma"),
         .reference =
             [](const BarColumns& b) {
                 return perWindow(closeOf(b), 25, [](const auto& w) { return lineOf(w).second; });
             }},
        {.name = "uo", .projectRun = project("uo", "uo")},
        {.name = "trendstrength", .projectRun = project("trendstrength", "tsi")},
        {.name = "willr", .projectRun = project("willr", "r")},
        {.name = "pc", .projectRun = project("pc", "center")},
        {.name = "vwma", .projectRun = project("vwma", "ma"), .reference = volumeWeighted20},
        {.name = "stoch", .projectRun = project("stoch", "d")},
        {.name = "stdev",
         .projectRun = project("stdev", "stdev", {{"periods", 20}}),
         .reference = stdev20},
        {.name = "lrslope",
         .projectRun = project("lrslope", "slope"),
         .reference =
             [](const BarColumns& b) {
                 return perWindow(closeOf(b), 14, [](const auto& w) { return lineOf(w).first; });
             }},
        {.name = "aroon", .projectRun = project("aroon", "up")},
        {.name = "dc", .projectRun = project("dc", "basis")},
        {.name = "ichimoku", .projectRun = project("ichimoku", "leadB")},
        {.name = "cks", .projectRun = project("cks", "short")},
        {.name = "hma", .projectRun = project("hma", "ma")},
        {.name = "fisher", .projectRun = project("fisher", "fisher")},
        {.name = "highest14",
         .projectRun = toolkit([](const BarColumns& b) { return ta::highest(b.high, 14); })},
        {.name = "stdev20",
         .projectRun = toolkit([](const BarColumns& b) { return ta::stdev(b.close, 20); }),
         .reference = stdev20},
        {.name = "linreg14",
         .projectRun = toolkit([](const BarColumns& b) { return ta::linreg(b.close, 14); }),
         .reference =
             [](const BarColumns& b) {
                 return perWindow(closeOf(b), 14, [](const auto& w) { return lineOf(w).second; });
             }},
        {.name = "wma9",
         .projectRun = toolkit([](const BarColumns& b) { return ta::wma(b.close, 9); }),
         .reference = [](const BarColumns& b) { return perWindow(closeOf(b), 9, weightedOf); }},
        {.name = "wma30",
         .projectRun = toolkit([](const BarColumns& b) { return ta::wma(b.close, 30); }),
         .reference = [](const BarColumns& b) { return perWindow(closeOf(b), 30, weightedOf); }},
        {.name = "dema", .projectRun = project("dema", "ma")},
        {.name = "tema", .projectRun = project("tema", "ma")},
        {.name = "kama", .projectRun = project("kama", "ma")},
        {.name = "atr", .projectRun = project("atr", "atr")},
        {.name = "psar", .projectRun = project("psar", "sar")},
        {.name = "medprice", .projectRun = project("medprice", "price")},
        {.name = "typprice", .projectRun = project("typprice", "price")},
        {.name = "avgprice", .projectRun = project("avgprice", "price")},
        // The weighted close (the source "hlcc4") and the forecast of the least-squares line one
        // bar past its window, which the toolkit and the LSMA's offset give.
        {.name = "wclprice", .projectRun = toolkit([](const BarColumns& b) {
                                 return sourceValues(StudySource::hlcc4, b);
                             })},
        {.name = "tsf", .projectRun = project("lsma", "ma", {{"length", 14}, {"offset", -1}})},
        {.name = "massindex", .projectRun = project("massindex", "mi")},
        {.name = "chaikinvol", .projectRun = project("chaikinvol", "chv")},
        {.name = "ad", .projectRun = project("ad", "ad")},
        {.name = "chaikinosc", .projectRun = project("chaikinosc", "osc")},
        {.name = "mom", .projectRun = project("mom", "mom")},
        {.name = "dpo", .projectRun = project("dpo", "dpo")},
        {.name = "ppo_ema", .projectRun = project("ppo", "po", {{"exp", true}})},
        // The whole volume study (its volume column and colours too), and its average alone.
        {.name = "vol_ma", .projectRun = project("vol", "ma")},
        {.name = "sma20_volume",
         .projectRun = toolkit([](const BarColumns& b) { return ta::sma(b.volume, 20); })},
        {.name = "volosc", .projectRun = project("volosc", "osc")},
        {.name = "mfi", .projectRun = project("mfi", "mf"), .reference = moneyFlow14},
    };
    return list;
}

#if PM_BENCH_WITH_TALIB
void addTalib(std::vector<Entry>& list) {
    const auto set = [&list](const std::string& name, Run run) {
        for (Entry& e : list) {
            if (e.name == name) {
                e.talib = std::move(run);
            }
        }
    };
    const int last = kBars - 1;
    set("bb", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column middle(kBars), lower(kBars);
            TA_BBANDS(0, last, b.close.data(), 20, 2, 2, TA_MAType_SMA, &begin, &count, out,
                      middle.data(), lower.data());
        }));
    set("bbw", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column upper(kBars), middle(kBars), lower(kBars), width(kBars), hi(kBars),
                lo(kBars);
            TA_BBANDS(0, last, b.close.data(), 20, 2, 2, TA_MAType_SMA, &begin, &count,
                      upper.data(), middle.data(), lower.data());
            for (int i = 0; i < count; ++i) {
                width[i] = (upper[i] - lower[i]) / middle[i] * 100;
            }
            int b2 = 0;
            int c2 = 0;
            TA_MAX(0, count - 1, width.data(), 125, &b2, &c2, hi.data());
            TA_MIN(0, count - 1, width.data(), 125, &b2, &c2, lo.data());
            std::copy_n(width.begin(), count, out);
        }));
    set("macd", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column signal(kBars), hist(kBars);
            TA_MACD(0, last, b.close.data(), 12, 26, 9, &begin, &count, out, signal.data(),
                    hist.data());
        }));
    set("sma_hlcc4", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column source(kBars);
            TA_WCLPRICE(0, last, b.high.data(), b.low.data(), b.close.data(), &begin, &count,
                        source.data());
            TA_SMA(0, last, source.data(), 9, &begin, &count, out);
        }));
    set("tr", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_TRANGE(0, last, b.high.data(), b.low.data(), b.close.data(), &begin, &count, out);
        }));
    set("lsma", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_LINEARREG(0, last, b.close.data(), 25, &begin, &count, out);
        }));
    set("uo", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_ULTOSC(0, last, b.high.data(), b.low.data(), b.close.data(), 7, 14, 28, &begin,
                      &count, out);
        }));
    set("trendstrength", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column index = [] {
                Column v(kBars);
                for (int i = 0; i < kBars; ++i) {
                    v[i] = i;
                }
                return v;
            }();
            TA_CORREL(0, last, b.close.data(), index.data(), 14, &begin, &count, out);
        }));
    set("willr", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_WILLR(0, last, b.high.data(), b.low.data(), b.close.data(), 14, &begin, &count, out);
        }));
    const auto range = [last](int n) {
        return talibOne([last, n](const BarColumns& b, int& begin, int& count, double* out) {
            static Column hi(kBars), lo(kBars);
            TA_MAX(0, last, b.high.data(), n, &begin, &count, hi.data());
            TA_MIN(0, last, b.low.data(), n, &begin, &count, lo.data());
            for (int i = 0; i < count; ++i) {
                out[i] = (hi[i] + lo[i]) / 2;
            }
        });
    };
    set("pc", range(20));
    set("dc", range(20));
    set("stoch", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column k(kBars);
            TA_STOCH(0, last, b.high.data(), b.low.data(), b.close.data(), 14, 1, TA_MAType_SMA, 3,
                     TA_MAType_SMA, &begin, &count, k.data(), out);
        }));
    const auto stddev = [last](const BarColumns& b, int& begin, int& count, double* out) {
        TA_STDDEV(0, last, b.close.data(), 20, 1, &begin, &count, out);
    };
    set("stdev", talibOne(stddev));
    set("stdev20", talibOne(stddev));
    set("lrslope", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_LINEARREG_SLOPE(0, last, b.close.data(), 14, &begin, &count, out);
        }));
    set("aroon", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column down(kBars);
            TA_AROON(0, last, b.high.data(), b.low.data(), 14, &begin, &count, down.data(), out);
        }));
    set("ichimoku", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column hi(kBars), lo(kBars),
                mids[3] = {Column(kBars), Column(kBars), Column(kBars)};
            const int lengths[3] = {9, 26, 52};
            for (int k = 0; k < 3; ++k) {
                TA_MAX(0, last, b.high.data(), lengths[k], &begin, &count, hi.data());
                TA_MIN(0, last, b.low.data(), lengths[k], &begin, &count, lo.data());
                for (int i = 0; i < count; ++i) {
                    mids[k][i] = (hi[i] + lo[i]) / 2;
                }
            }
            std::copy_n(mids[2].begin(), count, out);
        }));
    set("cks", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column a(kBars), hi(kBars), lo(kBars), highStop(kBars), lowStop(kBars),
                longStop(kBars);
            TA_ATR(0, last, b.high.data(), b.low.data(), b.close.data(), 10, &begin, &count,
                   a.data());
            int b2 = 0;
            int c2 = 0;
            TA_MAX(0, last, b.high.data(), 10, &b2, &c2, hi.data());
            TA_MIN(0, last, b.low.data(), 10, &b2, &c2, lo.data());
            for (int i = 0; i < count; ++i) {
                highStop[i] = hi[i] - a[i];
                lowStop[i] = lo[i] + a[i];
            }
            TA_MAX(0, count - 1, highStop.data(), 9, &b2, &c2, out);
            TA_MIN(0, count - 1, lowStop.data(), 9, &b2, &c2, longStop.data());
            begin += b2;
            count = c2;
        }));
    set("highest14", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_MAX(0, last, b.high.data(), 14, &begin, &count, out);
        }));
    set("linreg14", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_LINEARREG(0, last, b.close.data(), 14, &begin, &count, out);
        }));
    set("dema", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_DEMA(0, last, b.close.data(), 9, &begin, &count, out);
        }));
    set("tema", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_TEMA(0, last, b.close.data(), 9, &begin, &count, out);
        }));
    set("kama", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_KAMA(0, last, b.close.data(), 10, &begin, &count, out);
        }));
    set("atr", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_ATR(0, last, b.high.data(), b.low.data(), b.close.data(), 14, &begin, &count, out);
        }));
    set("psar", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_SAR(0, last, b.high.data(), b.low.data(), 0.02, 0.2, &begin, &count, out);
        }));
    set("medprice", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_MEDPRICE(0, last, b.high.data(), b.low.data(), &begin, &count, out);
        }));
    set("typprice", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_TYPPRICE(0, last, b.high.data(), b.low.data(), b.close.data(), &begin, &count, out);
        }));
    set("wclprice", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_WCLPRICE(0, last, b.high.data(), b.low.data(), b.close.data(), &begin, &count, out);
        }));
    set("tsf", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_TSF(0, last, b.close.data(), 14, &begin, &count, out);
        }));
    set("avgprice", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_AVGPRICE(0, last, b.open.data(), b.high.data(), b.low.data(), b.close.data(), &begin,
                        &count, out);
        }));
    for (const int n : {9, 30}) {
        set("wma" + std::to_string(n),
            talibOne([last, n](const BarColumns& b, int& begin, int& count, double* out) {
                TA_WMA(0, last, b.close.data(), n, &begin, &count, out);
            }));
    }
    set("ad", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_AD(0, last, b.high.data(), b.low.data(), b.close.data(), b.volume.data(), &begin,
                  &count, out);
        }));
    set("chaikinosc", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_ADOSC(0, last, b.high.data(), b.low.data(), b.close.data(), b.volume.data(), 3, 10,
                     &begin, &count, out);
        }));
    set("mom", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_MOM(0, last, b.close.data(), 10, &begin, &count, out);
        }));
    // The detrended oscillator as the study has it (not centred): the close less the simple
    // average of 21 bars as it was 11 bars before.
    set("dpo", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            static Column average(kBars);
            int b2 = 0;
            int c2 = 0;
            TA_SMA(0, last, b.close.data(), 21, &b2, &c2, average.data());
            begin = b2 + 11;
            count = c2 - 11;
            for (int i = 0; i < count; ++i) {
                out[i] = b.close[begin + i] - average[i];
            }
        }));
    set("ppo_ema", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_PPO(0, last, b.close.data(), 10, 21, TA_MAType_EMA, &begin, &count, out);
        }));
    for (const char* name : {"vol_ma", "sma20_volume"}) {
        set(name, talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
                TA_SMA(0, last, b.volume.data(), 20, &begin, &count, out);
            }));
    }
    set("volosc", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_PPO(0, last, b.volume.data(), 5, 10, TA_MAType_EMA, &begin, &count, out);
        }));
    set("mfi", talibOne([last](const BarColumns& b, int& begin, int& count, double* out) {
            TA_MFI(0, last, b.high.data(), b.low.data(), b.close.data(), b.volume.data(), 14,
                   &begin, &count, out);
        }));
}
#endif

#if PM_BENCH_WITH_TULIP
// Tulip's own outputs start at its first value; bands are middle then upper (bbands: lower,
// middle, upper), so the single compared output is picked by a wrapper where it is not first.
Run tulipPick(const char* name, std::vector<double> options,
              std::function<std::vector<const double*>(const BarColumns&)> inputs, int pick,
              std::function<void(std::vector<double>*, int count)> after = {}) {
    const ti_indicator_info* info = ti_find_indicator(name);
    return [=](const BarColumns& b, Column& out) {
        static std::vector<double> raw[5] = {Column(kBars), Column(kBars), Column(kBars),
                                             Column(kBars), Column(kBars)};
        const std::vector<const double*> in = inputs(b);
        double* outputs[5] = {raw[0].data(), raw[1].data(), raw[2].data(), raw[3].data(),
                              raw[4].data()};
        info->indicator(kBars, in.data(), options.data(), outputs);
        const int start = info->start(options.data());
        if (after) {
            after(raw, kBars - start);
        }
        out.assign(kBars, ta::kNaN);
        std::copy_n(raw[pick].begin(), kBars - start, out.begin() + start);
    };
}

// Chains of Tulip functions for the studies it has no single function for.
Run tulipRange(std::vector<int> lengths) {
    return [lengths](const BarColumns& b, Column& out) {
        static Column hi(kBars), lo(kBars), mid(kBars);
        const ti_indicator_info* max = ti_find_indicator("max");
        const ti_indicator_info* min = ti_find_indicator("min");
        int start = 0;
        for (const int n : lengths) {
            const double options[] = {static_cast<double>(n)};
            const double* high[] = {b.high.data()};
            const double* low[] = {b.low.data()};
            double* h[] = {hi.data()};
            double* l[] = {lo.data()};
            max->indicator(kBars, high, options, h);
            min->indicator(kBars, low, options, l);
            start = n - 1;
            for (int i = 0; i < kBars - start; ++i) {
                mid[i] = (hi[i] + lo[i]) / 2;
            }
        }
        out.assign(kBars, ta::kNaN);
        std::copy_n(mid.begin(), kBars - start, out.begin() + start);
    };
}

void addTulip(std::vector<Entry>& list) {
    const auto set = [&list](const std::string& name, Run run) {
        for (Entry& e : list) {
            if (e.name == name) {
                e.tulip = std::move(run);
            }
        }
    };
    set("bb", tulipPick("bbands", {20, 2}, tulipClose, 2));
    set("bbw", [](const BarColumns& b, Column& out) {
        static Column lower(kBars), middle(kBars), upper(kBars), width(kBars), hi(kBars), lo(kBars);
        const double options[] = {20, 2};
        const double* in[] = {b.close.data()};
        double* bands[] = {lower.data(), middle.data(), upper.data()};
        ti_bbands(kBars, in, options, bands);
        const int count = kBars - 19;
        for (int i = 0; i < count; ++i) {
            width[i] = (upper[i] - lower[i]) / middle[i] * 100;
        }
        const double length[] = {125};
        const double* w[] = {width.data()};
        double* h[] = {hi.data()};
        double* l[] = {lo.data()};
        ti_max(count, w, length, h);
        ti_min(count, w, length, l);
        out.assign(kBars, ta::kNaN);
        std::copy_n(width.begin(), count, out.begin() + 19);
    });
    set("macd", tulipOne("macd", {12, 26, 9}, tulipClose));
    set("sma_hlcc4", [](const BarColumns& b, Column& out) {
        static Column source(kBars), sma(kBars);
        const double* hlc[] = {b.high.data(), b.low.data(), b.close.data()};
        double* s[] = {source.data()};
        ti_wcprice(kBars, hlc, nullptr, s);
        const double options[] = {9};
        const double* in[] = {source.data()};
        double* o[] = {sma.data()};
        ti_sma(kBars, in, options, o);
        out.assign(kBars, ta::kNaN);
        std::copy_n(sma.begin(), kBars - 8, out.begin() + 8);
    });
    set("tr", tulipOne("tr", {}, tulipHlc));
    set("ao", tulipOne("ao", {}, tulipHl));
    set("lsma", tulipOne("linreg", {25}, tulipClose));
    set("uo", tulipOne("ultosc", {7, 14, 28}, tulipHlc));
    set("willr", tulipOne("willr", {14}, tulipHlc));
    set("pc", tulipRange({20}));
    set("dc", tulipRange({20}));
    set("ichimoku", tulipRange({9, 26, 52}));
    set("vwma", tulipOne("vwma", {20}, [](const BarColumns& b) {
            return std::vector<const double*>{b.close.data(), b.volume.data()};
        }));
    set("stoch", tulipPick("stoch", {14, 1, 3}, tulipHlc, 1));
    set("stdev", tulipOne("stddev", {20}, tulipClose));
    set("stdev20", tulipOne("stddev", {20}, tulipClose));
    set("lrslope", tulipOne("linregslope", {14}, tulipClose));
    set("aroon", tulipPick("aroon", {14}, tulipHl, 1));
    set("hma", tulipOne("hma", {9}, tulipClose));
    set("fisher", tulipOne("fisher", {9}, tulipHl));
    set("highest14", tulipOne("max", {14}, [](const BarColumns& b) {
            return std::vector<const double*>{b.high.data()};
        }));
    set("linreg14", tulipOne("linreg", {14}, tulipClose));
    const auto hlcv = [](const BarColumns& b) {
        return std::vector<const double*>{b.high.data(), b.low.data(), b.close.data(),
                                          b.volume.data()};
    };
    set("dema", tulipOne("dema", {9}, tulipClose));
    set("tema", tulipOne("tema", {9}, tulipClose));
    set("kama", tulipOne("kama", {10}, tulipClose));
    set("atr", tulipOne("atr", {14}, tulipHlc));
    set("psar", tulipOne("psar", {0.02, 0.2}, tulipHl));
    set("medprice", tulipOne("medprice", {}, tulipHl));
    set("typprice", tulipOne("typprice", {}, tulipHlc));
    set("wclprice", tulipOne("wcprice", {}, tulipHlc));
    set("tsf", tulipOne("tsf", {14}, tulipClose));
    set("massindex", tulipOne("mass", {10}, tulipHl));
    set("chaikinvol", tulipOne("cvi", {10}, tulipHl));
    set("avgprice", tulipOne("avgprice", {}, [](const BarColumns& b) {
            return std::vector<const double*>{b.open.data(), b.high.data(), b.low.data(),
                                              b.close.data()};
        }));
    set("wma9", tulipOne("wma", {9}, tulipClose));
    set("wma30", tulipOne("wma", {30}, tulipClose));
    set("ad", tulipOne("ad", {}, hlcv));
    set("chaikinosc", tulipOne("adosc", {3, 10}, hlcv));
    set("mom", tulipOne("mom", {10}, tulipClose));
    set("ppo_ema", tulipOne("ppo", {10, 21}, tulipClose));
    for (const char* name : {"vol_ma", "sma20_volume"}) {
        set(name, tulipOne("sma", {20}, [](const BarColumns& b) {
                return std::vector<const double*>{b.volume.data()};
            }));
    }
    set("mfi", tulipOne("mfi", {14}, hlcv));
}
#endif

void addPlain(std::vector<Entry>& list) {
    namespace plain = bench::plain;
    const auto set = [&list](const std::string& name, auto form) {
        for (Entry& e : list) {
            if (e.name == name) {
                e.plain = plainRun(form);
            }
        }
    };
    using B = const BarColumns&;
    const auto closes = [](B b) { return b.close.data(); };
    set("medprice", plain::medianPrice);
    set("typprice", plain::typicalPrice);
    set("avgprice", plain::averagePrice);
    set("wclprice", plain::weightedClose);
    set("tr", plain::trueRange);
    set("mom", [=](B b, double* out) { return plain::momentum(closes(b), kBars, 10, out); });
    set("vwma", [](B b, double* out) { return plain::volumeWeighted(b, 20, out); });
    set("lsma",
        [=](B b, double* out) { return plain::regressionLine(closes(b), kBars, 25, 0, out); });
    set("tsf",
        [=](B b, double* out) { return plain::regressionLine(closes(b), kBars, 14, 1, out); });
    set("bb", [=](B b, double* out) {
        static Column basis(kBars), lower(kBars);  // all three bands, as the study gives
        return plain::bollinger(closes(b), kBars, 20, 2, out, basis.data(), lower.data());
    });
    set("bbw",
        [=](B b, double* out) { return plain::bandWidth(closes(b), kBars, 20, 2, 125, out); });
    set("psar", [](B b, double* out) { return plain::parabolicSar(b, 0.02, 0.02, 0.2, out); });
    set("kama", [=](B b, double* out) { return plain::kaufman(closes(b), kBars, 10, out); });
    set("dema", [=](B b, double* out) { return plain::doubleEma(closes(b), kBars, 9, out); });
    set("tema", [=](B b, double* out) { return plain::tripleEma(closes(b), kBars, 9, out); });
    set("ad", plain::accumulation);
    set("chaikinosc", [](B b, double* out) { return plain::chaikinOscillator(b, 3, 10, out); });
    set("chaikinvol", [](B b, double* out) { return plain::chaikinVolatility(b, 10, 10, out); });
    set("volosc", [](B b, double* out) { return plain::volumeOscillator(b, 5, 10, out); });
    for (const char* name : {"vol_ma", "sma20_volume"}) {
        set(name,
            [](B b, double* out) { return plain::movingAverage(b.volume.data(), kBars, 20, out); });
    }
}

// The forced form, if any, and the forms the studies run, in the run's context.
void chooseForms() {
    namespace kernels = pm::market::kernels;
    const char* forced = std::getenv("PM_BENCH_STUDIES_FORM");
    if (forced != nullptr && *forced != 0) {
        const std::optional<kernels::Form> form = kernels::formNamed(forced);
        if (!form) {
            std::fprintf(stderr, "PM_BENCH_STUDIES_FORM: no form named %s\n", forced);
            std::exit(2);
        }
        kernels::forceForm(*form);
    }
    benchmark::AddCustomContext(
        "studies_forms",
        std::string("stream ") + kernels::formName(kernels::formOf(kernels::Family::stream)) +
            ", compute " + kernels::formName(kernels::formOf(kernels::Family::compute)) +
            ", blocks " + kernels::formName(kernels::formOf(kernels::Family::blocks)));
}

[[maybe_unused]] const bool registered = [] {
    chooseForms();
#if PM_BENCH_WITH_TALIB
    TA_Initialize();
#endif
    static std::vector<Entry> list = entries();
#if PM_BENCH_WITH_TALIB
    addTalib(list);
#endif
#if PM_BENCH_WITH_TULIP
    addTulip(list);
#endif
    addPlain(list);
    for (const Entry& e : list) {
        const std::string prefix = "Versus/" + e.name;
        benchmark::RegisterBenchmark((prefix + "/project").c_str(), runRow, e.projectRun,
                                     e.reference);
        if (e.talib) {
            benchmark::RegisterBenchmark((prefix + "/talib").c_str(), runRow, e.talib, e.reference);
        }
        if (e.tulip) {
            benchmark::RegisterBenchmark((prefix + "/tulip").c_str(), runRow, e.tulip, e.reference);
        }
        if (e.plain) {
            // Against the project's values where there is no exact reference: the plain form
            // computes the same study.
            const Reference reference =
                e.reference ? e.reference : [run = e.projectRun](const BarColumns& b) {
                    Column out;
                    run(b, out);
                    return out;
                };
            benchmark::RegisterBenchmark((prefix + "/plain").c_str(), runRow, e.plain, reference);
        }
    }
    return true;
}();

}  // namespace
