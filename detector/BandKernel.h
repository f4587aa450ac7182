// Marks a per-sample loop over the bands. Such a loop is compiled twice, for the baseline processor
// and with AVX2, and the wider form is picked at load time where the processor has it. Without
// contraction (-ffp-contract=off, no -ffast-math) both forms do the same arithmetic per band, so
// the results are the same bit for bit. ZARN_NO_FUNCTION_CLONES (the ThreadSanitizer build) keeps
// the baseline form only.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZARN_NO_FUNCTION_CLONES)
#define ZARN_BAND_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZARN_BAND_KERNEL
#endif
