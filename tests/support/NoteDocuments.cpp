/*
 * Builds a large note document from a seeded generator: notes are scattered over a span that grows
 * with their number, bars are then laid over that span, and spectral frames are added only when
 * asked for.
 */
#include "tests/support/NoteDocuments.h"

#include "model/GSData.h"
#include "model/SpectralMatrix.h"

#include <cstdint>
#include <random>

namespace zarn::test {

TPtr<TNEData> MakeMeasuredDocument(int notes, int frames)
{
    constexpr uint32_t Second = 22050;
    TPtr<TNEData> doc = TPtr<TNEData>::New();
    doc->Notes = TPtr<TNotes>::New();
    std::mt19937 random(1);
    // Whole seconds in samples, with integer division: 100 notes give 100 / 20 + 10 = 15 s, and
    // fewer than 20 notes give 10 s.
    const uint32_t span = uint32_t(notes) / 20 * Second + 10 * Second;
    std::uniform_int_distribution<uint32_t> time(0, span);
    std::uniform_int_distribution<uint32_t> shortLength(Second / 20, 2 * Second), longLength(20 * Second, 70 * Second);
    std::uniform_int_distribution<int> pitch(0, 83), track(0, 15), kind(0, 9);
    for (int i = 0; i < notes; ++i) {
        const uint32_t begin = time(random);
        const uint32_t length = kind(random) == 0 ? longLength(random) : shortLength(random);
        doc->Notes->AddNote(begin, begin + length, uint8_t(pitch(random)), -100, 0, uint8_t(track(random)), 1);
    }
    // A bar that starts inside the span keeps its full length, so 15 s get 8 bars ending at 16 s.
    for (uint32_t start = 0; start < span; start += 2 * Second)
        doc->Notes->Bars.insert(TBar(int32_t(start), int32_t(start + 2 * Second)));
    if (frames > 0) {
        doc->GSData = TPtr<TGSData>::New();
        doc->GSData->Matrix = MakeHSpectralMatrix();
        doc->GSData->Matrix->Resize(24, 84, Second / 20.0, frames, 1);
        std::uniform_int_distribution<int> level(-6000, 0);
        for (HSpectralBar& frame : doc->GSData->Matrix->Bars)
            for (int16_t& value : frame)
                value = int16_t(level(random));
        doc->GSData->Matrix->UpdateMaxLevel();
    }
    // Comes after the notes and frames are in, since a note may end up to 70 s past the span.
    doc->FitTotalLength();
    return doc;
}

} // namespace zarn::test
