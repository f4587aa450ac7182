#include "detector/OvertoneSuppression.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Octave = 12;
constexpr int Twelfth = 19;
constexpr int DoubleOctave = 24;
constexpr int Rounds = 10;

// How many of a band's overtone bands lie inside the bank: 3 all, 2 octave and twelfth, 1 the
// octave only, 0 none.
int Zone(int j, int n)
{
    if (j < n - DoubleOctave)
        return 3;
    if (j < n - Twelfth)
        return 2;
    if (j < n - Octave)
        return 1;
    return 0;
}

// Bands of n >= 49: the lowest 24 all lie in zone 3.
static_assert(DoubleOctave + DoubleOctave < 49);

// Tightens the bound m by the overtone sum kappa A_j + A_(j+k); false when that sum is negative,
// which leaves the band no fundamental at all.
bool Bound(float& m, float kappa, const float* amp, int j, int k)
{
    const float sum = kappa * amp[j] + amp[j + k];
    if (sum < 0)
        return false;
    m = std::min(m, sum);
    return true;
}

} // namespace

TOvertoneCoefs TOvertoneCoefs::FromWeights(int fundamental, int octave, int twelfth, int doubleOctave)
{
    const float f = static_cast<float>(std::max(fundamental, 1));
    const float rhoO = static_cast<float>(std::max(octave, 0)) / f;
    const float rhoT = static_cast<float>(std::max(twelfth, 0)) / f;
    const float rhoD = static_cast<float>(std::max(doubleOctave, 0)) / f;

    TOvertoneCoefs k;
    k.KappaO = 1 - rhoO;
    k.KappaT = 1 - rhoT;
    k.KappaD = 1 - rhoD;
    k.A = rhoO * rhoO;
    k.B = rhoT * rhoT;
    k.C = rhoD * rhoD;
    k.P = k.B * k.C;
    k.Q = k.A * k.B;
    k.R = k.A * k.C + k.A;
    k.N1 = 1 + k.A * k.A;
    k.N2 = k.N1 + k.B * k.B;
    k.N3 = k.N2 + k.C * k.C;

    k.One1 = 1 / k.N1;
    k.A1 = k.A / k.N1;
    k.B1 = k.B / k.N1;
    k.C1 = k.C / k.N1;
    k.Q1 = k.Q / k.N1;
    k.R1 = k.R / k.N1;

    k.One2 = 1 / k.N2;
    k.A2 = k.A / k.N2;
    k.B2 = k.B / k.N2;
    k.C2 = k.C / k.N2;
    k.P2 = k.P / k.N2;
    k.Q2 = k.Q / k.N2;
    k.R2 = k.R / k.N2;

    k.One3 = 1 / k.N3;
    k.A3 = k.A / k.N3;
    k.B3 = k.B / k.N3;
    k.C3 = k.C / k.N3;
    k.P3 = k.P / k.N3;
    k.Q3 = k.Q / k.N3;
    k.R3 = k.R / k.N3;
    return k;
}

void SuppressOvertones(const TOvertoneCoefs& k, int n, const TOvertoneBands& bands)
{
    const float* e = bands.Energy;
    float* amp = bands.Amplitude;
    float* lev = bands.Level;
    float* cap = bands.Cap;
    float* base = bands.Base;

    for (int j = 0; j < n; ++j)
        amp[j] = std::sqrt(e[j]);

    // A band holds no more fundamental than its overtone bands allow.
    for (int j = 0; j < n; ++j) {
        float m = amp[j];
        bool alive = true;
        switch (Zone(j, n)) {
        case 3:
            alive = Bound(m, k.KappaO, amp, j, Octave) && Bound(m, k.KappaT, amp, j, Twelfth) &&
                Bound(m, k.KappaD, amp, j, DoubleOctave);
            lev[j] = alive ? m * m : 0.0f;
            break;
        case 2:
            alive = Bound(m, k.KappaO, amp, j, Octave) && Bound(m, k.KappaT, amp, j, Twelfth);
            lev[j] = alive ? m * m : 0.0f;
            break;
        case 1: {
            const float m1 = k.KappaO * amp[j] + amp[j + Octave];
            if (m1 < 0)
                lev[j] = 0.0f;
            else if (amp[j] > m1)
                lev[j] = m1 * m1;
            else
                lev[j] = e[j];
            break;
        }
        default:
            lev[j] = e[j];
            break;
        }
        cap[j] = lev[j];
    }

    // Least-squares fundamental energy of each band's overtone pattern.
    for (int j = 0; j < n; ++j) {
        switch (Zone(j, n)) {
        case 3:
            base[j] = k.One3 * lev[j] + k.A3 * lev[j + Octave] + k.B3 * lev[j + Twelfth] + k.C3 * lev[j + DoubleOctave];
            break;
        case 2:
            base[j] = k.One2 * lev[j] + k.A2 * lev[j + Octave] + k.B2 * lev[j + Twelfth];
            break;
        case 1:
            base[j] = k.One1 * lev[j] + k.A1 * lev[j + Octave];
            break;
        default:
            base[j] = lev[j];
            break;
        }
    }

    // Take out the shares of the notes at j +- 5, 7, 12, 19 and 24, in place and upwards, so a band
    // sees this round's levels below it and the previous round's above it. The bands are walked zone
    // by zone; in the lowest bands a term below band 0 is left out (a zero adds nothing).
    const int zone2 = n - DoubleOctave, zone1 = n - Twelfth, zone0 = n - Octave;
    auto below = [lev](int i) { return i >= 0 ? lev[i] : 0.0f; };
    auto settle = [lev, base, cap](int j, float share) {
        const float x = base[j] - share;
        lev[j] = x < 0 ? 0.0f : std::min(x, cap[j]);
    };
    for (int round = 0; round < Rounds; ++round) {
        int j = 0;
        for (; j < DoubleOctave; ++j)
            settle(j,
                   k.P3 * (below(j - 5) + lev[j + 5]) + k.Q3 * (below(j - 7) + lev[j + 7]) +
                       k.R3 * (below(j - 12) + lev[j + 12]) + k.B3 * (below(j - 19) + lev[j + 19]) +
                       k.C3 * (below(j - 24) + lev[j + 24]));
        for (; j < zone2; ++j)
            settle(j,
                   k.P3 * (lev[j - 5] + lev[j + 5]) + k.Q3 * (lev[j - 7] + lev[j + 7]) +
                       k.R3 * (lev[j - 12] + lev[j + 12]) + k.B3 * (lev[j - 19] + lev[j + 19]) +
                       k.C3 * (lev[j - 24] + lev[j + 24]));
        for (; j < zone1; ++j)
            settle(j,
                   k.P2 * lev[j - 5] + k.Q2 * (lev[j - 7] + lev[j + 7]) + k.R2 * lev[j - 12] + k.A2 * lev[j + 12] +
                       k.B2 * (lev[j - 19] + lev[j + 19]) + k.C2 * lev[j - 24]);
        for (; j < zone0; ++j)
            settle(j,
                   k.Q1 * lev[j - 7] + k.R1 * lev[j - 12] + k.A1 * lev[j + 12] + k.B1 * lev[j - 19] +
                       k.C1 * lev[j - 24]);
        for (; j < n; ++j)
            settle(j, k.A * lev[j - 12] + k.B * lev[j - 19] + k.C * lev[j - 24]);
    }
}
