// The equal-tempered frequencies of the 84 pitch indexes as the recognizers use them:
// 440 * 2^((i - 45) / 12) Hz rounded to two decimals (32.70 Hz for 0, 440.00 for 45, 3951.07 for 83);
// pitch index i is MIDI note i + 24.
#pragma once

extern const double NoteFrequencies[84];
