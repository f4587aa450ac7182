// Removal of the overtones of lower notes from the band energies of the advanced detector.
//
// Model: a note at band j sounds in band j with energy F, in j + 12 (octave) with a F, in j + 19
// (octave and fifth) with b F and in j + 24 (two octaves) with c F. Each frame turns the energies
// into levels from which those overtone shares have been taken out.
#pragma once

// Coefficients derived from the four overtone weights.
struct TOvertoneCoefs {
    // Bound factors 1 - rho for the octave, twelfth and double octave.
    float KappaO = 0, KappaT = 0, KappaD = 0;
    // Energy ratios and the cross terms of neighbouring patterns.
    float A = 0, B = 0, C = 0, P = 0, Q = 0, R = 0;
    // Least-squares norms of the patterns with one, two and three overtones inside the bank.
    float N1 = 1, N2 = 1, N3 = 1;
    // The quotients of 1, a, b, c, p, q, r by N1, N2 and N3.
    float One1 = 1, A1 = 0, B1 = 0, C1 = 0, Q1 = 0, R1 = 0;
    float One2 = 1, A2 = 0, B2 = 0, C2 = 0, P2 = 0, Q2 = 0, R2 = 0;
    float One3 = 1, A3 = 0, B3 = 0, C3 = 0, P3 = 0, Q3 = 0, R3 = 0;

    // From integer weights; a fundamental below 1 counts as 1, negative overtones as 0.
    static TOvertoneCoefs FromWeights(int fundamental, int octave, int twelfth, int doubleOctave);
};

// Per-band arrays of n bands (n >= 49) that one frame of suppression reads and writes.
struct TOvertoneBands {
    const float* Energy; // in
    float* Amplitude;    // out: sqrt of the energy
    float* Level;        // out: the suppressed levels
    float* Cap;          // scratch: upper bound of each band's fundamental energy
    float* Base;         // scratch: weighted least-squares estimate
};

// One frame: amplitudes, bounds, estimates, then ten fixed rounds of removing the neighbours' shares.
void SuppressOvertones(const TOvertoneCoefs& coefs, int bandCount, const TOvertoneBands& bands);
