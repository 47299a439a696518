#pragma once

// How the studies' vector loops get a form for each instruction set, and which form runs.
//
// A kernel (a loop over whole columns) is written once, as an always-inlined body, and compiled
// into several forms: scalar (no vectors), SSE2 (the x86-64 baseline, two doubles a vector),
// AVX2 (four) and, for the wide kernels, AVX-512 (eight). No form contracts to fused
// multiply-adds and none reorders a sum the body does not reorder itself, so every form gives
// the same values, bit for bit. The widest form is not always the fastest: a processor that
// runs 256-bit operations as two 128-bit halves loses on the simplest loops to narrower forms.
// So the form that runs is chosen per kind of kernel, once per process, by the processor's
// family and what it supports, with a short timing of the candidate forms at first use where
// more than one may win (vector_forms.cpp).
//
// PM_STUDIES_PLAIN_FORMS (set by the build for a compiler without these attributes) and other
// processors build the baseline form alone.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pm::market::kernels {

enum class Form : std::uint8_t { scalar, sse2, avx2, avx512 };

// The kinds of kernel, each with a form of its own. `stream`: element-wise composites of the bar
// columns (price composites, true ranges): a few additions a bar, the same code in every form
// but for the width of its vectors, bound by memory. `blocks`: the sums of short windows from
// blocks of four (spreads, volume-weighted averages, moving sums), written twice (SplitKernel):
// the narrow forms take each value's terms once into arrays, the wide ones keep four windows on a
// vector in registers and take a value's terms again for every block that holds it, so that where
// 256-bit operations run as two halves the narrow forms may do less work. `compute`: the rest
// (recursions, masks, quotients, roots), whose narrow forms run the same operations on half as
// many lanes, without the compares and blends of AVX2.
enum class Family : std::uint8_t { stream, compute, blocks };
inline constexpr int kFamilies = 3;

const char* formName(Form form);
std::optional<Form> formNamed(const char* name);

// The forms this build and processor can run, narrowest first.
std::vector<Form> formsHere();

// The form the kernels of `family` run (resolved at the first call, thread-safe).
Form formOf(Family family);
// Of `forms`, the one whose short timed runs of a probe shaped like the kernels of `family` are
// the fastest here: what a processor that the choice's table does not settle runs.
Form fastestByTiming(Family family, const std::vector<Form>& forms);
// Makes every family run `form` (narrowed to the widest this build and processor run), or, with
// none, choose again as at first use. For benchmarks and tests: the values never change.
void forceForm(std::optional<Form> form);

namespace detail {
inline constexpr std::uint8_t kUnresolved = 0xFF;
extern std::atomic<std::uint8_t> chosen[kFamilies];
Form resolve(Family family);
// The probe of the blocks kernels for the timing at first use: the spreads of the windows of 20 of
// the `count` values (their means and spreads into the two columns) in `form`, which is the
// family's most used kernel itself. Defined beside it.
void blocksProbe(Form form, const double* values, std::ptrdiff_t count, double* means,
                 double* spreads);

[[gnu::always_inline]] inline Form current(Family family) {
    const std::uint8_t form = chosen[static_cast<int>(family)].load(std::memory_order_relaxed);
    if (form == kUnresolved) [[unlikely]] {
        return resolve(family);
    }
    return static_cast<Form>(form);
}
}  // namespace detail

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(PM_STUDIES_PLAIN_FORMS)
#define PM_STUDIES_HAS_FORMS 1
// Each form starts a cache line of its own, so that its loops sit where they sat whatever else
// the build puts around them.
#define PM_STUDIES_FORM_SSE2 [[gnu::aligned(64)]]
#define PM_STUDIES_FORM_SCALAR [[gnu::aligned(64), gnu::optimize("no-tree-vectorize")]]
#define PM_STUDIES_FORM_AVX2 [[gnu::aligned(64), gnu::target("avx2")]]
#define PM_STUDIES_FORM_AVX512 [[gnu::aligned(64), gnu::target("avx512f")]]
#else
#define PM_STUDIES_HAS_FORMS 0
#endif

// A kernel body: inlined into each of its forms, so that each compiles it for its own vectors.
#define PM_STUDIES_KERNEL [[gnu::always_inline]] inline

template <auto Body, Family F, bool Wide>
struct Kernel;

// Every form of `Body`; `run` calls the one chosen for its family. `Wide`: the body also has an
// AVX-512 form (the others run their AVX2 form there).
template <class R, class... A, R (*Body)(A...), Family F, bool Wide>
struct Kernel<Body, F, Wide> {
#if PM_STUDIES_HAS_FORMS
    PM_STUDIES_FORM_SCALAR static R scalar(A... a) {
        return Body(a...);
    }
    static R sse2(A... a) {
        return Body(a...);
    }
    PM_STUDIES_FORM_AVX2 static R avx2(A... a) {
        return Body(a...);
    }
    PM_STUDIES_FORM_AVX512 static R avx512(A... a) {
        return Body(a...);
    }

    // The form `form` (a form the kernel lacks runs the next narrower one).
    static R in(Form form, A... a) {
        switch (form) {
            case Form::scalar:
                return scalar(a...);
            case Form::sse2:
                return sse2(a...);
            case Form::avx512:
                if constexpr (Wide) {
                    return avx512(a...);
                }
                [[fallthrough]];
            case Form::avx2:
                break;
        }
        return avx2(a...);
    }
    static R run(A... a) {
        return in(detail::current(F), a...);
    }
#else
    static R in(Form, A... a) {
        return Body(a...);
    }
    static R run(A... a) {
        return Body(a...);
    }
#endif
};

// The mask of a compare of two-lane vectors as plain bits: masking a value with it then stays one
// AND, where the compiler would otherwise take the lanes apart and choose each on its own.
template <class Bits>
[[gnu::always_inline]] inline Bits maskBits(Bits mask) {
#if defined(__x86_64__) && defined(__GNUC__)
    asm("" : "+x"(mask));
#endif
    return mask;
}

template <auto Narrow, auto Wide, Family F, bool WideForms>
struct SplitKernel;

// A kernel written twice, with the same operations on every value in the same order (so the same
// values): `Narrow` for the scalar and SSE2 forms, shaped for short vectors (arrays filled by loops
// over whole columns, or vectors of two where the compiler would keep a loop of compares scalar),
// and `Wide` for the AVX2 and AVX-512 forms, which keep wide vectors in registers that two-lane
// ones would spill, or let the compiler vectorise their compares. Without the forms, the build
// runs `Narrow`.
template <class R, class... A, R (*Narrow)(A...), R (*Wide)(A...), Family F, bool WideForms>
struct SplitKernel<Narrow, Wide, F, WideForms> {
#if PM_STUDIES_HAS_FORMS
    static R in(Form form, A... a) {
        switch (form) {
            case Form::scalar:
                return Kernel<Narrow, F, false>::scalar(a...);
            case Form::sse2:
                return Kernel<Narrow, F, false>::sse2(a...);
            case Form::avx512:
                if constexpr (WideForms) {
                    return Kernel<Wide, F, true>::avx512(a...);
                }
                [[fallthrough]];
            case Form::avx2:
                break;
        }
        return Kernel<Wide, F, WideForms>::avx2(a...);
    }
    static R run(A... a) {
        return in(detail::current(F), a...);
    }
#else
    static R in(Form, A... a) {
        return Narrow(a...);
    }
    static R run(A... a) {
        return Narrow(a...);
    }
#endif
};

// Whether the kernels of `family` may take a hand-written AVX-512 path (the processor has the
// extensions, the build keeps those forms and the family's form is AVX-512).
bool runsAvx512(Family family);

}  // namespace pm::market::kernels

// `name`, a pointer to the function that runs the chosen form of the kernel body `...` (a
// function, or a function template's instance).
#define PM_STUDIES_FORMS(name, family, ...)                                                \
    constexpr auto name =                                                                  \
        &::pm::market::kernels::Kernel<__VA_ARGS__, ::pm::market::kernels::Family::family, \
                                       false>::run
#define PM_STUDIES_WIDE_FORMS(name, family, ...)                                           \
    constexpr auto name =                                                                  \
        &::pm::market::kernels::Kernel<__VA_ARGS__, ::pm::market::kernels::Family::family, \
                                       true>::run
// As PM_STUDIES_WIDE_FORMS, with the body `narrow` in the scalar and SSE2 forms and `...` in the
// others (SplitKernel).
#define PM_STUDIES_SPLIT_FORMS(name, family, narrow, ...)        \
    constexpr auto name =                                        \
        &::pm::market::kernels::SplitKernel<narrow, __VA_ARGS__, \
                                            ::pm::market::kernels::Family::family, true>::run
