/*
 * Works out slider values, edits or examines all notes of a document at once, and supplies the raw
 * playback time. The note functions gather pointers with GetAllNotes and work through those, so
 * their writes reach the document's own notes. TransposeNotes and CountNotesLeavingRange use the
 * same two helpers, which keeps the count in step with what the transposition deletes.
 */
#include "app/MidiWindowLogic.h"

#include "platform/TimerService.h"

int MidiLengthMs(const TNotes& notes)
{
    // Widened to 64 bits because samples * 1000 passes the range of an int after about 97 s.
    return static_cast<int>(static_cast<int64_t>(notes.GetLength()) * 1000 / 22050);
}

TMidiSliderScale GetMidiSliderScale(int lengthMs)
{
    TMidiSliderScale scale;
    scale.Maximum = lengthMs / 50;
    // With 50 ms to a step, ticks stand 10 s apart from 40000 ms on and 1 s apart below that.
    scale.TickFrequency = lengthMs > 39999 ? 200 : 20;
    return scale;
}

int SliderToMs(int lengthMs, int position, int maximum)
{
    if (maximum <= 0)
        return 0;
    // Multiplying first makes the last position land on the exact length: 1010 ms with maximum 20
    // gives 1010, not 20 * 50.
    return static_cast<int>(static_cast<int64_t>(lengthMs) * position / maximum);
}

namespace {

bool MovesWithTranspose(const TNote& note)
{
    return note.Channel != 10;
}

uint8_t ShiftedPitch(const TNote& note, int shift)
{
    // Wraps within a byte: pitch 2 shifted by -3 becomes 255, so notes pushed below 0 also count
    // as above 83.
    return static_cast<uint8_t>((note.GetPitch() + shift) & 0xFF);
}

} // namespace

int TransposeNotes(TNotes& notes, int shift)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    for (TNote* note : all)
        if (MovesWithTranspose(*note))
            note->SetPitch(ShiftedPitch(*note, shift));
    // Channel 10 notes are tested too: one above 83 is deleted although it was not shifted.
    int deleted = 0;
    for (TNote* note : all)
        if (note->GetPitch() > 83) {
            note->Delete();
            ++deleted;
        }
    return deleted;
}

int CountNotesLeavingRange(const TNotes& notes, int shift)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    int count = 0;
    for (const TNote* note : all) {
        const int pitch = MovesWithTranspose(*note) ? ShiftedPitch(*note, shift) : note->GetPitch();
        if (pitch > 83)
            ++count;
    }
    return count;
}

int CommonProgramme(const TNotes& notes)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    if (all.empty())
        return 128;
    const uint8_t first = all.front()->Patch;
    for (const TNote* note : all)
        if (note->Patch != first)
            return 128;
    return first;
}

void SetAllProgrammes(TNotes& notes, uint8_t programme)
{
    TNoteArray all;
    notes.GetAllNotes(all);
    for (TNote* note : all)
        note->Patch = programme;
}

unsigned TMIDISyncPlayTimeManager::GetRawTime()
{
    // Calling an empty std::function throws, so both are tested before use.
    if (IsSync && IsSync() && WavePlayerPosition)
        return static_cast<unsigned>(static_cast<int64_t>(WavePlayerPosition()) * 1000 / 22050);
    return GetTimerService().GetTime();
}
