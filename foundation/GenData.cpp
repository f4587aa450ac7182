/*
 * Stores and restores the general options as one binary record and holds the program's single set
 * of them. The record carries no field names or offsets: a signature and a version come first,
 * then flags of one byte, strings and integers in a fixed order. WriteBinary and ReadBinary
 * therefore have to list the same members in the same sequence, and a member added to one needs
 * its place in the other.
 */
#include "foundation/GenData.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"

namespace {

const char* const Signature = "zGenData";
// Raise this when the layout changes, and let ReadBinary test the version before it reads the new
// member, as it does for Background3D.
constexpr std::uint32_t CurrentVersion = 4;

void WriteFlags(TBaseStream& stream, std::initializer_list<bool> flags)
{
    for (bool flag : flags)
        WriteByte(stream, flag ? 1 : 0);
}

void ReadFlags(TBaseStream& stream, std::initializer_list<bool*> flags)
{
    // The byte goes through a local because a bool may hold only 0 or 1; any nonzero byte counts
    // as true.
    for (bool* flag : flags) {
        unsigned char byte;
        ReadByte(stream, byte);
        *flag = byte != 0;
    }
}

void ReadInt(TBaseStream& stream, int& value)
{
    // The record's integers are 32 bits wide, so the value is read at that width and then
    // converted to int.
    std::int32_t read;
    ReadLong(stream, read);
    value = read;
}

} // namespace

void InitNoteEditorViewFlags(TNoteEditorViewFlags& flags)
{
    flags = TNoteEditorViewFlags{};
}

void InitNoteEditorOptions(TNoteEditorOptions& options)
{
    options = TNoteEditorOptions{};
    InitNoteEditorViewFlags(options.View);
}

zGenData::zGenData()
    : MIDIOutDevice(MidiMapperStoredName), MIDIInDevice(MidiMapperStoredName), WaveOutDevice(WaveMapperStoredName),
      WaveInDevice(WaveMapperStoredName)
{
}

void zGenData::KeepDeviceNamesLanguageFree()
{
    // The comparison is with the translation that TranslateText gives at the time of the call, and
    // it is exact. A name that differs from it, such as that of a real device, stays as it is.
    const std::string midiMapper = TranslateText(MidiMapperStoredName, 10599);
    const std::string waveMapper = TranslateText(WaveMapperStoredName, 10228);
    for (std::string* device : {&MIDIOutDevice, &MIDIInDevice})
        if (*device == midiMapper)
            *device = MidiMapperStoredName;
    for (std::string* device : {&WaveOutDevice, &WaveInDevice})
        if (*device == waveMapper)
            *device = WaveMapperStoredName;
}

void zGenData::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, Signature);
    WriteVersion(stream, CurrentVersion);
    WriteFlags(stream,
               {SaveOptionsOnExit, SaveSettingsOnExit, AskClosePreviousWave, AskSaveWave, AskSaveMIDI, Reserved1,
                Reserved2, OpenNoteEditor, OpenCompositionAnalysis, Reserved3, LargeIcons, Reserved4});
    // The order is MIDI out, MIDI in, wave out, wave in; ReadBinary fills the same four in turn.
    for (const std::string* device : {&MIDIOutDevice, &MIDIInDevice, &WaveOutDevice, &WaveInDevice})
        WriteString(stream, *device);
    WriteFlags(
        stream,
        {NeverSendProgramChange, RecordToTempFiles, GrabCDToTempFiles, ExpandToTempFiles, LetterHForSi, Reserved5});
    WriteString(stream, TempFolder);
    WriteFlags(stream, {StartupWizard});
    WriteLong(stream, WaveLatency);
    WriteLong(stream, MIDILatency);

    const TNoteEditorOptions& e = NoteEditor;
    WriteFlags(stream,
               {e.FocusOnUndoRedo, e.FocusOnMassSelection, e.FocusOnCut, e.FocusBeforeOperation,
                e.FocusOnSelectionStart, e.AddToSelection, e.HideEmptyTracks, e.LoopPlayback});
    WriteLong(stream, e.SlowPlaybackPercent);
    WriteFlags(
        stream,
        {e.BarMetronome, e.ShowBarGrid, e.ShowBarsOnTimeRuler, e.LargeIcons, e.TrackEditorVisible, e.NoteMapVisible});
    WriteLong(stream, e.NewCompositionLength);
    WriteFlags(stream, {e.ThickNoteBorder, e.ShowSpectralBackground, e.TimeRulerVisible});
    WriteLong(stream, e.EditorValue);
    WriteFlags(stream, {e.ShowNoteCaptions, e.TipsVisible, e.Background3D, e.View.StaffShown});
    // The byte is widened as a signed value: 0 to 3 are written unchanged, while 255 would be
    // written as -1. ReadBinary keeps the low eight bits, which turns -1 back into 255.
    WriteLong(stream, static_cast<signed char>(e.View.StavePosition));
    WriteFlags(stream,
               {e.View.TrebleStaff, e.View.BassStaff, e.View.ShowBrace, e.View.ShowClef, e.View.ShowKey,
                e.View.ShowMetre, e.View.ShowDrumNotes});
}

void zGenData::ReadBinary(TBaseStream& stream)
{
    // Everything is read into a copy that replaces the object in the last statement, so an
    // exception halfway leaves no mixture of old and new options. Starting from the current values
    // rather than the defaults is what lets a member absent from the record keep its value.
    zGenData read = *this;
    ReadSignature(stream, Signature);
    const std::uint32_t version = ReadVersion(stream, CurrentVersion);
    ReadFlags(stream,
              {&read.SaveOptionsOnExit, &read.SaveSettingsOnExit, &read.AskClosePreviousWave, &read.AskSaveWave,
               &read.AskSaveMIDI, &read.Reserved1, &read.Reserved2, &read.OpenNoteEditor, &read.OpenCompositionAnalysis,
               &read.Reserved3, &read.LargeIcons, &read.Reserved4});
    for (std::string* device : {&read.MIDIOutDevice, &read.MIDIInDevice, &read.WaveOutDevice, &read.WaveInDevice})
        ReadString(stream, *device);
    ReadFlags(stream,
              {&read.NeverSendProgramChange, &read.RecordToTempFiles, &read.GrabCDToTempFiles, &read.ExpandToTempFiles,
               &read.LetterHForSi, &read.Reserved5});
    ReadString(stream, read.TempFolder);
    ReadFlags(stream, {&read.StartupWizard});
    ReadInt(stream, read.WaveLatency);
    ReadInt(stream, read.MIDILatency);

    TNoteEditorOptions& e = read.NoteEditor;
    ReadFlags(stream,
              {&e.FocusOnUndoRedo, &e.FocusOnMassSelection, &e.FocusOnCut, &e.FocusBeforeOperation,
               &e.FocusOnSelectionStart, &e.AddToSelection, &e.HideEmptyTracks, &e.LoopPlayback});
    ReadInt(stream, e.SlowPlaybackPercent);
    ReadFlags(stream,
              {&e.BarMetronome, &e.ShowBarGrid, &e.ShowBarsOnTimeRuler, &e.LargeIcons, &e.TrackEditorVisible,
               &e.NoteMapVisible});
    ReadInt(stream, e.NewCompositionLength);
    ReadFlags(stream, {&e.ThickNoteBorder, &e.ShowSpectralBackground, &e.TimeRulerVisible});
    ReadInt(stream, e.EditorValue);
    ReadFlags(stream, {&e.ShowNoteCaptions, &e.TipsVisible});
    // A version 3 record has no byte here. Reading one anyway would take the StaffShown byte for
    // Background3D and shift every later member by one.
    if (version >= 4)
        ReadFlags(stream, {&e.Background3D});
    ReadFlags(stream, {&e.View.StaffShown});
    e.View.StavePosition = static_cast<unsigned char>(ReadLongValue(stream) & 0xFF);
    ReadFlags(stream,
              {&e.View.TrebleStaff, &e.View.BassStaff, &e.View.ShowBrace, &e.View.ShowClef, &e.View.ShowKey,
               &e.View.ShowMetre, &e.View.ShowDrumNotes});
    *this = read;
}

zGenData* GetGenData()
{
    // Built once, even if threads make the first call together. The object belongs to this
    // function, so callers must not delete it; access to its members is not locked.
    static zGenData options;
    return &options;
}
