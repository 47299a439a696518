#include "market/studies/vector_forms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace pm::market::kernels {

namespace detail {
std::atomic<std::uint8_t> chosen[kFamilies] = {kUnresolved, kUnresolved, kUnresolved};
}  // namespace detail

namespace {

struct Processor {
    bool amd = false;
    bool intel = false;
    unsigned family = 0;
    unsigned model = 0;
    bool avx2 = false;
    bool avx512 = false;  // AVX-512F, with the operating system keeping its registers
};

Processor readProcessor() {
    Processor p;
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) != 0) {
        char vendor[13] = {};
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        p.amd = std::strcmp(vendor, "AuthenticAMD") == 0;
        p.intel = std::strcmp(vendor, "GenuineIntel") == 0;
    }
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        const unsigned base = (a >> 8) & 0xF;
        p.family = base == 0xF ? base + ((a >> 20) & 0xFF) : base;
        p.model = (a >> 4) & 0xF;
        if (base == 0x6 || base == 0xF) {
            p.model |= ((a >> 16) & 0xF) << 4;
        }
    }
    __builtin_cpu_init();
    p.avx2 = __builtin_cpu_supports("avx2");
    p.avx512 = __builtin_cpu_supports("avx512f");
#endif
    return p;
}

const Processor& processor() {
    static const Processor p = readProcessor();
    return p;
}

Form widestHere() {
#if PM_STUDIES_HAS_FORMS
    const Processor& p = processor();
    return p.avx512 ? Form::avx512 : p.avx2 ? Form::avx2 : Form::sse2;
#else
#if defined(__x86_64__)
    return Form::sse2;
#else
    return Form::scalar;
#endif
#endif
}

// The forms worth timing for `family` on this processor, narrowest first; one form needs no
// timing. First-generation Zen and Zen+ (family 17h below model 30h) run each 256-bit operation
// as two 128-bit halves: there a stream kernel may run fastest scalar or in SSE2, so all three
// are timed, and a blocks kernel's SSE2 form (fewer operations, more loads) against its AVX2 one;
// the compute kernels keep AVX2, whose halves issue as many operations as SSE2's vectors of two
// and whose compares and blends the narrow forms lack. Later Zen cores and Intel's run AVX2 at
// full width; a core with AVX-512 may lose a little to its own AVX2 on loops bound by memory, so
// both are timed there. Any other processor times every form it runs.
std::vector<Form> candidates(Family family) {
    const Processor& p = processor();
    const Form widest = widestHere();
    if (!PM_STUDIES_HAS_FORMS) {
        return {widest};
    }
    if (p.amd && p.family == 0x17 && p.model < 0x30 && p.avx2) {
        if (family == Family::stream) {
            return {Form::scalar, Form::sse2, Form::avx2};
        }
        if (family == Family::blocks) {
            return {Form::sse2, Form::avx2};
        }
        return {Form::avx2};
    }
    if ((p.amd && p.family >= 0x17) || p.intel) {
        if (widest == Form::avx512) {
            return {Form::avx2, Form::avx512};
        }
        return {widest};
    }
    return formsHere();
}

// --- The timing at first use ---------------------------------------------------------------

constexpr int kProbe = 8192;  // four columns of 64 KB: past the first-level cache

// The stream probe: a price composite, the shape of the stream kernels.
PM_STUDIES_KERNEL void streamProbe(const double* __restrict a, const double* __restrict b,
                                   const double* __restrict c, double* __restrict out) {
    for (int i = 0; i < kProbe; ++i) {
        out[i] = (a[i] + b[i] + c[i] * 2) * 0.25;
    }
}

// The compute probe: a quotient and a root a value.
PM_STUDIES_KERNEL void computeProbe(const double* __restrict a, const double* __restrict b,
                                    const double* __restrict c, double* __restrict out) {
    for (int i = 0; i < kProbe; ++i) {
        const double spread = a[i] - b[i];
        out[i] = std::sqrt(spread * spread + c[i]) / (a[i] + b[i]);
    }
}

using StreamProbe = Kernel<streamProbe, Family::stream, true>;
using ComputeProbe = Kernel<computeProbe, Family::compute, true>;

}  // namespace

// The candidate whose best of a few interleaved runs of the family's probe is the shortest.
Form fastestByTiming(Family family, const std::vector<Form>& forms) {
    std::vector<double> a(kProbe), b(kProbe), c(kProbe), out(kProbe), spare(kProbe);
    for (int i = 0; i < kProbe; ++i) {
        a[i] = 100 + (i % 17) * 0.25;
        b[i] = 99 + (i % 13) * 0.5;
        c[i] = 1 + (i % 7) * 0.5;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> best(forms.size(), Clock::duration::max());
    constexpr int kRounds = 5;
    constexpr int kRepeats = 1;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < forms.size(); ++k) {
            const std::size_t at = (k + round) % forms.size();
            const auto start = Clock::now();
            for (int r = 0; r < kRepeats; ++r) {
                if (family == Family::stream) {
                    StreamProbe::in(forms[at], a.data(), b.data(), c.data(), out.data());
                } else if (family == Family::blocks) {
                    detail::blocksProbe(forms[at], a.data(), kProbe, out.data(), spare.data());
                } else {
                    ComputeProbe::in(forms[at], a.data(), b.data(), c.data(), out.data());
                }
                asm volatile("" : : "r"(out.data()) : "memory");
            }
            best[at] = std::min(best[at], Clock::now() - start);
        }
    }
    return forms[std::min_element(best.begin(), best.end()) - best.begin()];
}

namespace {

std::mutex& choosing() {
    static std::mutex m;
    return m;
}

}  // namespace

const char* formName(Form form) {
    switch (form) {
        case Form::scalar:
            return "scalar";
        case Form::sse2:
            return "sse2";
        case Form::avx2:
            return "avx2";
        case Form::avx512:
            return "avx512";
    }
    return "";
}

std::optional<Form> formNamed(const char* name) {
    for (const Form f : {Form::scalar, Form::sse2, Form::avx2, Form::avx512}) {
        if (std::strcmp(name, formName(f)) == 0) {
            return f;
        }
    }
    return std::nullopt;
}

std::vector<Form> formsHere() {
    const Form widest = widestHere();
    if (!PM_STUDIES_HAS_FORMS) {
        return {widest};
    }
    std::vector<Form> forms;
    for (const Form f : {Form::scalar, Form::sse2, Form::avx2, Form::avx512}) {
        if (f <= widest) {
            forms.push_back(f);
        }
    }
    return forms;
}

Form detail::resolve(Family family) {
    const std::lock_guard lock(choosing());
    std::atomic<std::uint8_t>& slot = chosen[static_cast<int>(family)];
    const std::uint8_t already = slot.load(std::memory_order_relaxed);
    if (already != kUnresolved) {
        return static_cast<Form>(already);
    }
    const std::vector<Form> forms = candidates(family);
    const Form form = forms.size() == 1 ? forms.front() : fastestByTiming(family, forms);
    slot.store(static_cast<std::uint8_t>(form), std::memory_order_relaxed);
    return form;
}

Form formOf(Family family) {
    return detail::current(family);
}

void forceForm(std::optional<Form> form) {
    const std::lock_guard lock(choosing());
    const Form widest = widestHere();
    for (auto& slot : detail::chosen) {
        const std::uint8_t value =
            !form ? detail::kUnresolved
                  : static_cast<std::uint8_t>(PM_STUDIES_HAS_FORMS ? std::min(*form, widest)
                                                                   : widest);
        slot.store(value, std::memory_order_relaxed);
    }
}

bool runsAvx512(Family family) {
    return PM_STUDIES_HAS_FORMS && processor().avx512 && formOf(family) == Form::avx512;
}

}  // namespace pm::market::kernels
