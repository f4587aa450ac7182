// The discrete Fourier transforms the recognizers call: a complex transform and a real transform of
// power-of-two lengths, in place, as unnormalised sums, over FFTW 3.
//
// cdft_c(n, isgn, a): a holds n doubles, n / 2 complex points as interleaved real and imaginary
// parts; they are replaced by the transform of the points in natural order, in the same layout.
//
// rdft_c(n, isgn, a): a holds n real points; afterwards a[2k] and a[2k + 1] hold the real and the
// imaginary part of frequency bin k for 1 <= k < n / 2, a[0] the value at frequency 0 and a[1] the
// real value at frequency n / 2.
//
// isgn 1 (or any value >= 0) is the forward transform, sum of a_j e^(-2 pi i jk / N); a negative
// isgn the backward transform with the opposite sign, also unnormalised. Plans are made once per
// length and kind and kept for the life of the program; the functions may be called from any thread.
// A length that is not a power of two, or below 2, leaves the array as it is.
#pragma once

void cdft_c(int n, int isgn, double* a);
void rdft_c(int n, int isgn, double* a);

// The forward real transform of the n real points `in` (left unchanged), written as the half spectrum
// `half[k]` for 0 <= k <= n / 2 as FFTW gives it, without rdft_c's repacking: the same plan, so the
// same values bit for bit. Nothing is done for a length rdft_c would refuse.
void rdft_half_c(int n, const double* in, double* half);
