#pragma once

// How the studies' vector loops get a form for each instruction set: g++ clones them, the
// processor picks one at load time (or the code asks which extensions it may use).

// A function whose loops run on whole vectors of doubles: compiled twice, for AVX2 and for the
// baseline, and picked by the processor at load time. AVX2 brings no FMA, so no value changes.
// PM_STUDIES_PLAIN_FORMS (set by the build for a compiler that cannot clone these functions)
// leaves the baseline form alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(PM_STUDIES_PLAIN_FORMS)
#define PM_STUDIES_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PM_STUDIES_VECTOR_CLONES
#endif

// The same with AVX-512 too (the library never contracts to fused multiply-adds, so every form
// gives the same values). PM_STUDIES_WITHOUT_AVX512 (the build's PLOVERMINT_STUDIES_AVX512=OFF)
// leaves the AVX-512 forms out, so that a machine that has them runs what an AVX2 machine runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(PM_STUDIES_PLAIN_FORMS)
#if defined(PM_STUDIES_WITHOUT_AVX512)
#define PM_STUDIES_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PM_STUDIES_WIDE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#else
#define PM_STUDIES_WIDE_CLONES
#endif

// Whether a form picked at run time may use the AVX-512 extension `feature` (a name of
// __builtin_cpu_supports): the processor has it and the build keeps those forms.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(PM_STUDIES_WITHOUT_AVX512)
#define PM_STUDIES_RUNS_AVX512(feature) __builtin_cpu_supports(feature)
#else
#define PM_STUDIES_RUNS_AVX512(feature) false
#endif
