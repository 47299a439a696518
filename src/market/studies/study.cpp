/*
 * Supplies what studies have in common: price columns, input declarations, typed access to input
 * values, and wrappers that make a study out of a function. Declared inputs and saved JSON meet in
 * `StudyArgs`, which fills gaps with defaults and notes integer ranges; types and ranges are
 * applied only when a study reads a value. A missing or mistyped value then throws
 * `StudyArgError`, except for a price source, which falls back to the close. Prices come either as
 * views of the bars' own columns or as composites computed into a new one.
 */
#include "market/studies/study.h"

#include "market/studies/column_pool.h"
#include "market/studies/vector_forms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pm::market {

using core::Json;

// Replaces the top byte and keeps the colour's lower 24 bits, so any alpha it had before is lost.
// An opacity of 0.5 gives 127.5, rounded to 128; values outside 0 to 1 saturate at 0 or 255.
Argb withAlpha(Argb color, double opacity) {
    const double alpha = std::round(opacity * 255.0);  // std::round: halves away from zero
    // Written so that NaN lands on 0 before any conversion to an integer.
    const Argb a = !(alpha > 0) ? 0 : alpha >= 255 ? 255 : static_cast<Argb>(alpha);
    return (a << 24) | (color & 0x00FFFFFFu);
}

std::int64_t BarColumns::timeMs(std::size_t i) const {
    const double t = times[i];
    // Epoch milliseconds fit easily; only a corrupt non-finite value needs the guard.
    if (!std::isfinite(t) || std::fabs(t) >= 9.2e18) {
        // The limit lies just below 2^63, about 9.22e18, beyond which the cast would be undefined.
        // Such a bar reads as time zero.
        return 0;
    }
    return static_cast<std::int64_t>(t);
}

namespace {

struct SourceText {
    std::string_view name;
    std::string_view label;
};

// Indexed by the numeric value of `StudySource`, so the rows must follow the order of the
// enumerators. The names also serve as the saved form of a source; changing one makes older saved
// values read as the close.
constexpr SourceText kSourceTexts[] = {
    {"close", "Close"}, {"open", "Open"}, {"high", "High"},   {"low", "Low"},
    {"hl2", "HL2"},     {"hlc3", "HLC3"}, {"ohlc4", "OHLC4"}, {"hlcc4", "HLCC4"},
};

}  // namespace

std::string_view sourceName(StudySource source) {
    return kSourceTexts[static_cast<int>(source)].name;
}

std::string_view sourceLabel(StudySource source) {
    return kSourceTexts[static_cast<int>(source)].label;
}

// The match is exact and case-sensitive: "hl2" is found, "HL2" is not.
std::optional<StudySource> sourceFromName(std::string_view name) {
    for (StudySource s : kAllStudySources) {
        if (sourceName(s) == name) {
            return s;
        }
    }
    return std::nullopt;
}

// Raw prices are returned as a view of the bars and leave `storage` untouched; composites are
// written to `storage` and viewed there. The caller must therefore keep both the bars and
// `storage` alive and unchanged while using the span.
std::span<const double> sourceOf(StudySource source, const BarColumns& bars,
                                 std::vector<double>& storage) {
    switch (source) {
        case StudySource::close:
            return bars.close;
        case StudySource::open:
            return bars.open;
        case StudySource::high:
            return bars.high;
        case StudySource::low:
            return bars.low;
        default:
            storage = sourceValues(source, bars);
            return storage;
    }
}

namespace {

// The price composites of `count` bars, on whole vectors of the form chosen for the processor:
// a few additions a bar, so the loops wait on memory. Halves and quarters are products, which
// round exactly as the quotients do; thirds stay quotients.
PM_STUDIES_KERNEL void medianPricesBody(const double* __restrict h, const double* __restrict l,
                                        std::size_t count, double* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = (h[i] + l[i]) * 0.5;
    }
}
// Makes the `medianPrices` that `sourceValues` calls, with the parameters of the body.
// `__restrict` promises that the output overlaps none of the inputs.
PM_STUDIES_WIDE_FORMS(medianPrices, stream, medianPricesBody);

PM_STUDIES_KERNEL void typicalPricesBody(const double* __restrict h, const double* __restrict l,
                                         const double* __restrict c, std::size_t count,
                                         double* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) {
        // One third has no exact binary form, so multiplying by it could round differently from
        // this division.
        out[i] = (h[i] + l[i] + c[i]) / 3;
    }
}
PM_STUDIES_WIDE_FORMS(typicalPrices, stream, typicalPricesBody);

PM_STUDIES_KERNEL void averagePricesBody(const double* __restrict o, const double* __restrict h,
                                         const double* __restrict l, const double* __restrict c,
                                         std::size_t count, double* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) {
        // The additions run from left to right; another order could change the last bit of the
        // result.
        out[i] = (o[i] + h[i] + l[i] + c[i]) * 0.25;
    }
}
PM_STUDIES_WIDE_FORMS(averagePrices, stream, averagePricesBody);

PM_STUDIES_KERNEL void weightedClosesBody(const double* __restrict h, const double* __restrict l,
                                          const double* __restrict c, std::size_t count,
                                          double* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) {
        // The close counts twice: high 12, low 8 and close 11 give 42 / 4 = 10.5.
        out[i] = (h[i] + l[i] + c[i] * 2) * 0.25;
    }
}
PM_STUDIES_WIDE_FORMS(weightedCloses, stream, weightedClosesBody);

}  // namespace

// Returns a column the caller owns, copying even raw prices; `sourceOf` avoids that copy when a
// view is enough.
std::vector<double> sourceValues(StudySource source, const BarColumns& bars) {
    const std::size_t n = bars.size();
    const double* o = bars.open.data();
    const double* h = bars.high.data();
    const double* l = bars.low.data();
    const double* c = bars.close.data();
    // Each path below writes all n values before returning, so no result depends on what the
    // column held when taken.
    std::vector<double> out = ColumnPool::local().takeBlank(n);
    double* into = out.data();
    switch (source) {
        case StudySource::close:
        case StudySource::open:
        case StudySource::high:
        case StudySource::low: {
            const std::span<const double> column = source == StudySource::close  ? bars.close
                                                   : source == StudySource::open ? bars.open
                                                   : source == StudySource::high ? bars.high
                                                                                 : bars.low;
            std::copy_n(column.begin(), n, out.begin());
            return out;
        }
        case StudySource::hl2:
            medianPrices(h, l, n, into);
            return out;
        case StudySource::hlc3:
            typicalPrices(h, l, c, n, into);
            return out;
        case StudySource::ohlc4:
            averagePrices(o, h, l, c, n, into);
            return out;
        case StudySource::hlcc4:
            weightedCloses(h, l, c, n, into);
            return out;
    }
    // Reached only when `source` matches none of the cases; the column keeps its length but holds
    // no usable price.
    std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
    return out;
}

StudyInput StudyInput::integer(std::string key, std::string label, std::int64_t defaultValue,
                               double min, double max) {
    return {std::move(key), std::move(label), StudyInputKind::integer, defaultValue, min, max, {}};
}

// The bounds travel with the declaration, but `StudyArgs` holds only integers to theirs:
// `StudyArgs::decimal` returns a number as stored.
StudyInput StudyInput::decimal(std::string key, std::string label, double defaultValue, double min,
                               double max) {
    return {std::move(key), std::move(label), StudyInputKind::decimal, defaultValue, min, max, {}};
}

StudyInput StudyInput::boolean(std::string key, std::string label, bool defaultValue) {
    return {std::move(key), std::move(label), StudyInputKind::boolean, defaultValue, 0, 1, {}};
}

StudyInput StudyInput::source(std::string key, std::string label, StudySource defaultValue) {
    return {std::move(key), std::move(label), StudyInputKind::source, defaultValue, 0, 0, {}};
}

StudyInput StudyInput::choice(std::string key, std::string label, std::string defaultValue,
                              std::vector<std::string> choices) {
    return {
        std::move(key),    std::move(label), StudyInputKind::choice, std::move(defaultValue), 0, 0,
        std::move(choices)};
}

StudyInput StudyInput::symbol(std::string key, std::string label) {
    return {std::move(key), std::move(label), StudyInputKind::symbol, std::string(), 0, 0, {}};
}

Json studyValueToJson(const StudyValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // A source is stored by name because `StudyArgs::source` looks it up by name and reads
            // anything but a string as the close.
            if constexpr (std::is_same_v<T, StudySource>) {
                return std::string(sourceName(v));
            } else {
                return v;
            }
        },
        value);
}

// Walks the declared inputs, so saved keys that no input declares are dropped. A missing or null
// entry takes the default, and so does every input when `saved` is not an object. Types are not
// checked here but on reading, so a bad value surfaces only when a study asks for it.
StudyArgs::StudyArgs(const StudyMeta& meta, const Json& saved, std::optional<int> visibleFrom,
                     std::optional<int> visibleTo)
    : visibleFrom_(visibleFrom), visibleTo_(visibleTo) {
    for (const StudyInput& input : meta.inputs) {
        const auto it = saved.is_object() ? saved.find(input.key) : saved.end();
        if (saved.is_object() && it != saved.end() && !it->is_null()) {
            values_[input.key] = *it;
        } else {
            values_[input.key] = studyValueToJson(input.defaultValue);
        }
        if (const auto range = integerRange(input)) {
            ranges_.insert_or_assign(input.key, *range);
        }
    }
}

StudyArgs::StudyArgs(const StudyMeta& meta) : StudyArgs(meta, Json::object()) {}

std::optional<std::pair<std::int64_t, std::int64_t>> StudyArgs::integerRange(
    const StudyInput& input) {
    // Only an integer input with finite bounds in order declares a range.
    if (input.kind != StudyInputKind::integer || !std::isfinite(input.min) ||
        !std::isfinite(input.max) || !(input.min <= input.max) || std::fabs(input.min) > 9e18 ||
        std::fabs(input.max) > 9e18) {
        return std::nullopt;
    }
    // Rounded inwards, so that each integer in the range satisfies the declared bounds: 0.5 to 3.7
    // becomes 1 to 3, while 0.2 to 0.8 holds no integer and gives no range. The 9e18 limit above
    // keeps both casts within 64 bits.
    const auto low = static_cast<std::int64_t>(std::ceil(input.min));
    const auto high = static_cast<std::int64_t>(std::floor(input.max));
    if (low > high) {
        return std::nullopt;
    }
    return std::pair{low, high};
}

// The reference points into `values_`, so it should not be held across a `set` of the same key. A
// null, which `set` can store, counts as missing.
const Json& StudyArgs::at(std::string_view key) const {
    const auto it = values_.find(std::string(key));
    if (it == values_.end() || it->is_null()) {
        throw StudyArgError("study input \"" + std::string(key) + "\" has no value");
    }
    return *it;
}

namespace {

[[noreturn]] void wrongType(std::string_view key, std::string_view expected, const Json& value) {
    throw StudyArgError("study input \"" + std::string(key) + "\" must be " +
                        std::string(expected) + ", not " + value.dump());
}

}  // namespace

namespace {

// A JSON number truncated toward zero and saturated to 64 bits.
std::int64_t saturatedInteger(std::string_view key, const Json& v) {
    // Tested first because an unsigned number also answers true to `is_number_integer`, where a
    // value above the signed maximum would not survive the conversion.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return u > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    if (!v.is_number_float()) {
        wrongType(key, "a number", v);
    }
    // Truncation drops the fraction on either side of zero: 2.9 gives 2 and -2.9 gives -2.
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d)) {
        wrongType(key, "a finite number", v);
    }
    // 2^63 is exact in a double; anything at or past it saturates.
    if (d >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (d <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(d);
}

}  // namespace

// Narrows in steps: to 64 bits, to the declared range, then to `int`. With a range of 1 to 200, a
// stored 500 reads as 200 and a stored 0 as 1. Since this happens on reading, values from `set`
// are held to the range too.
int StudyArgs::integer(std::string_view key) const {
    std::int64_t value = saturatedInteger(key, at(key));
    // A saved value outside the input's declared range is held to it, so no study sees a
    // length or a percentage it was never meant to handle.
    if (const auto range = ranges_.find(key); range != ranges_.end()) {
        value = std::clamp(value, range->second.first, range->second.second);
    }
    // Still needed after the range, which may be absent or wider than an `int`.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Whole numbers are accepted as well, so a stored 2 reads as 2.0.
double StudyArgs::decimal(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_number()) {
        wrongType(key, "a number", v);
    }
    return v.get<double>();
}

// Takes only a JSON true or false; the numbers 0 and 1 are refused.
bool StudyArgs::boolean(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_boolean()) {
        wrongType(key, "a boolean", v);
    }
    return v.get<bool>();
}

// Checks that the value is a text, not that it is one of the declared choices, so a study has to
// cope with a text it does not know.
std::string StudyArgs::choice(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_string()) {
        wrongType(key, "a text", v);
    }
    return v.get<std::string>();
}

std::string StudyArgs::symbol(std::string_view key) const {
    return choice(key);
}

// Does not go through `at`, which would throw: a missing key, a value that is not a string and an
// unknown name all give the close.
StudySource StudyArgs::source(std::string_view key) const {
    const auto it = values_.find(std::string(key));
    if (it == values_.end() || !it->is_string()) {
        return StudySource::close;
    }
    return sourceFromName(it->get_ref<const std::string&>()).value_or(StudySource::close);
}

// Stores the value without checking its type or whether the key is declared; a wrong type shows up
// on reading. Returning the object lets calls be chained.
StudyArgs& StudyArgs::set(std::string_view key, Json value) {
    values_[std::string(key)] = std::move(value);
    return *this;
}

LineStudy::LineStudy(StudyMeta meta, LineFunction line)
    : meta_(std::move(meta)), line_(std::move(line)) {}

// The function's series is stored under the key of the first plot. With no plots declared the
// function is not called and the output stays empty.
StudyOutput LineStudy::compute(const BarColumns& bars, const StudyArgs& args) const {
    StudyOutput out;
    if (!meta_.plots.empty()) {
        out.values[meta_.plots.front().key] = line_(bars, args);
    }
    return out;
}

FnStudy::FnStudy(StudyMeta meta, OutputFunction compute)
    : meta_(std::move(meta)), compute_(std::move(compute)) {}

StudyOutput FnStudy::compute(const BarColumns& bars, const StudyArgs& args) const {
    return compute_(bars, args);
}

StudyPtr lineStudy(StudyMeta meta, LineFunction line) {
    return std::make_shared<LineStudy>(std::move(meta), std::move(line));
}

// For studies that build the whole `StudyOutput` themselves, such as several plots or drawn
// segments; `lineStudy` suits those with a single series.
StudyPtr fnStudy(StudyMeta meta, OutputFunction compute) {
    return std::make_shared<FnStudy>(std::move(meta), std::move(compute));
}

}  // namespace pm::market
