// Marks a per-sample loop over the bands. Such a loop is compiled three times, for the baseline
// processor, with AVX2 and with AVX-512, and the widest form the processor has is picked at load
// time. Without contraction (-ffp-contract=off, no -ffast-math) every form does the same arithmetic
// per band, so the results are the same bit for bit. ZARN_NO_FUNCTION_CLONES (the ThreadSanitizer
// build) keeps the baseline form only.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZARN_NO_FUNCTION_CLONES)
#define ZARN_BAND_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ZARN_BAND_KERNEL
#endif
