// The formatter against its building blocks, in one run:
//   number(1234567.891, 2) at most 2x core's doubleToFixedString alone;
//   percent at most 4x number;
//   a cached date format at least 20x faster than a fresh SimpleDateFormat per call.
#include "app/i18n/fmt.h"
#include "core/number_text.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace {

using pm::app::i18n::AppLocale;
using pm::app::i18n::Fmt;

void BM_DoubleToFixedString(benchmark::State& state) {
    double value = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(pm::core::doubleToFixedString(value, 2));
    }
}
BENCHMARK(BM_DoubleToFixedString);

void BM_FmtNumber(benchmark::State& state) {
    const Fmt& fmt = Fmt::forLocale(AppLocale::de);
    double value = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(fmt.number(value, 2));
    }
}
BENCHMARK(BM_FmtNumber);

void BM_FmtPercent(benchmark::State& state) {
    const Fmt& fmt = Fmt::forLocale(AppLocale::de);
    double value = 12.3456;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(fmt.percent(value));
    }
}
BENCHMARK(BM_FmtPercent);

const QDateTime& sampleTime() {
    static const QDateTime at(QDate(2026, 12, 17), QTime(3, 4, 5), Qt::UTC);
    return at;
}

void BM_FmtDateCached(benchmark::State& state) {
    const Fmt& fmt = Fmt::forLocale(AppLocale::de);
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt.date(sampleTime()));
}
BENCHMARK(BM_FmtDateCached);

// What the cache saves: a format made for every call.
void BM_FreshSimpleDateFormat(benchmark::State& state) {
    const icu::Locale locale("de@numbers=latn");
    const UDate at = static_cast<UDate>(sampleTime().toMSecsSinceEpoch());
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(icu::UnicodeString(u"d. MMM y"), locale, status);
        icu::UnicodeString out;
        format.format(at, out);
        benchmark::DoNotOptimize(out.length());
    }
}
BENCHMARK(BM_FreshSimpleDateFormat);

}  // namespace
