/*
 * Supplies the display text for programmes, percussion keys and pitches. Programme and percussion
 * texts pass from the built-in English tables through TranslateText into two string arrays, filled
 * by InitMusicNames or by the first lookup that needs them; later lookups only index those arrays.
 * Pitch names take another path: they come straight from a constant table, untranslated, and
 * GetNoteName picks the row by a style flag shared by the whole program. The getters hand out
 * references or pointers to storage kept here, so callers own nothing.
 */
#include "model/MusicNames.h"

#include <atomic>

#include "foundation/Msgs.h"

namespace {

// The position is the programme number and also the offset of its message id, so entries must keep
// their order: entry 40, the violin, is looked up under 10048. The leading number is part of the
// text shown.
const char* const DefaultProgramNames[ProgramNameCount] = {
    "0 Acoustic Grand Piano",
    "1 Bright Acoustic Piano",
    "2 Electric Grand Piano",
    "3 Honky-tonk Piano",
    "4 Rhodes Piano",
    "5 Chorused Piano",
    "6 Harpsichord",
    "7 Clavinet",
    "8 Celesta",
    "9 Glockenspiel",
    "10 Music Box",
    "11 Vibraphone",
    "12 Marimba",
    "13 Xylophone",
    "14 Tubular Bells",
    "15 Dulcimer",
    "16 Hammond Organ",
    "17 Percussive Organ",
    "18 Rock Organ",
    "19 Church Organ",
    "20 Reed Organ",
    "21 Accordion",
    "22 Harmonica",
    "23 Tango Accordion",
    "24 Acoustic Guitar (nylon)",
    "25 Acoustic Guitar (steel)",
    "26 Electric Guitar (jazz)",
    "27 Electric Guitar (clean)",
    "28 Electric Guitar (muted)",
    "29 Overdriven Guitar",
    "30 Distortion Guitar",
    "31 Guitar Harmonics",
    "32 Acoustic Bass",
    "33 Electric Bass (finger)",
    "34 Electric Bass (pick)",
    "35 Fretless Bass",
    "36 Slap Bass 1",
    "37 Slap Bass 2",
    "38 Synth Bass 1",
    "39 Synth Bass 2",
    "40 Violin",
    "41 Viola",
    "42 Cello",
    "43 Contrabass",
    "44 Tremolo Strings",
    "45 Pizzicato Strings",
    "46 Orchestral Harp",
    "47 Timpani",
    "48 String Ensemble 1",
    "49 String Ensemble 2",
    "50 SynthStrings 1",
    "51 SynthStrings 2",
    "52 Choir Aahs",
    "53 Voice Oohs",
    "54 Synth Voice",
    "55 Orchestra Hit",
    "56 Trumpet",
    "57 Trombone",
    "58 Tuba",
    "59 Muted Trumpet",
    "60 French Horn",
    "61 Brass Section",
    "62 Synth Brass 1",
    "63 Synth Brass 2",
    "64 Soprano Sax",
    "65 Alto Sax",
    "66 Tenor Sax",
    "67 Baritone Sax",
    "68 Oboe",
    "69 English Horn",
    "70 Bassoon",
    "71 Clarinet",
    "72 Piccolo",
    "73 Flute",
    "74 Recorder",
    "75 Pan Flute ",
    "76 Bottle Blow",
    "77 Shakuhachi",
    "78 Whistle",
    "79 Ocarina",
    "80 Lead 1 (square)",
    "81 Lead 2 (sawtooth)",
    "82 Lead 3 (calliope lead)",
    "83 Lead 4 (chiff lead)",
    "84 Lead 5 (charang)",
    "85 Lead 6 (voice)",
    "86 Lead 7 (fifths)",
    "87 Lead 8 (bass + lead)",
    "88 Pad 1 (new age)",
    "89 Pad 2 (warm)",
    "90 Pad 3 (polysynth)",
    "91 Pad 4 (choir)",
    "92 Pad 5 (bowed)",
    "93 Pad 6 (metallic)",
    "94 Pad 7 (halo)",
    "95 Pad 8 (sweep)",
    "96 FX 1 (rain)",
    "97 FX 2 (soundtrack)",
    "98 FX 3 (crystal)",
    "99 FX 4 (atmosphere)",
    "100 FX 5 (brightness)",
    "101 FX 6 (goblins)",
    "102 FX 7 (echoes)",
    "103 FX 8 (sci-fi)",
    "104 Sitar",
    "105 Banjo",
    "106 Shamisen",
    "107 Koto",
    "108 Kalimba",
    "109 Bagpipe",
    "110 Fiddle",
    "111 Shanai",
    "112 Tinkle Bell",
    "113 Agogo",
    "114 Steel Drums",
    "115 Woodblock",
    "116 Taiko Drum",
    "117 Melodic Tom",
    "118 Synth Drum",
    "119 Reverse Cymbal",
    "120 Guitar Fret Noise",
    "121 Breath Noise",
    "122 Seashore",
    "123 Bird Tweet",
    "124 Telephone Ring",
    "125 Helicopter",
    "126 Applause",
    "127 Gunshot",
};

// Entry k belongs to key 35 + k: key 42, the closed hi-hat, stands at index 7 and takes message id
// 11207.
const char* const DefaultPercussionNames[PercussionNameCount] = {
    "35 Acoustic Bass Drum",
    "36 Bass Drum 1",
    "37 Side Stick",
    "38 Acoustic Snare",
    "39 Hand Clap",
    "40 Electric Snare",
    "41 Low Floor Tom",
    "42 Closed Hi-hat",
    "43 High Floor Tom",
    "44 Pedal Hi-hat",
    "45 Low Tom",
    "46 Open Hi-hat",
    "47 Low-mid Tom",
    "48 High-mid Tom",
    "49 Crash Cymbal 1",
    "50 High Tom",
    "51 Ride Cymbal 1",
    "52 Chinese Cymbal",
    "53 Ride Bell",
    "54 Tambourine",
    "55 Splash Cymbal",
    "56 Cowbell",
    "57 Crash Cymbal 2",
    "58 Vibraslap",
    "59 Ride Cymbal 2",
    "60 High Bongo",
    "61 Low Bongo",
    "62 Mute High Conga",
    "63 Open High Conga",
    "64 Low Conga",
    "65 High Timbale",
    "66 Low Timbale",
    "67 High Agogo",
    "68 Low Agogo",
    "69 Casaba",
    "70 Maracas",
    "71 Short Whistle",
    "72 Long Whistle",
    "73 Short Guiro",
    "74 Long Guiro",
    "75 Claves",
    "76 High Wood Block",
    "77 Low Wood Block",
    "78 Mute Cuica",
    "79 Open Cuica",
    "80 Mute Triangle",
    "81 Open Triangle",
};

// The 128 programmes take ids 10008 to 10135 and the 47 percussion names 11200 to 11246, so the
// two ranges do not meet.
constexpr int FirstProgramNameId = 10008;
constexpr int FirstPercussionNameId = 11200;

// Pitch-class names: [sharps][letter H][pitch class].
const char* const NoteNames[2][2][12] = {
    {{"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
     {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "B", "H"}},
    {{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
     {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"}},
};

std::array<std::string, ProgramNameCount> ProgramNames;
std::array<std::string, PercussionNameCount> PercussionNames;
bool NamesFilled = false;
// On until a caller changes it, so B natural reads "H" by default. Atomic, so one thread may
// switch the style while another asks for a name.
std::atomic<bool> LetterH{true};

void EnsureNames()
{
    if (!NamesFilled)
        InitMusicNames();
}

} // namespace

// Assigns into the existing strings, so references handed out earlier stay valid and show the new
// texts.
void InitMusicNames()
{
    for (int n = 0; n < ProgramNameCount; ++n)
        ProgramNames[size_t(n)] = TranslateText(DefaultProgramNames[n], FirstProgramNameId + n);
    for (int k = 0; k < PercussionNameCount; ++k)
        PercussionNames[size_t(k)] = TranslateText(DefaultPercussionNames[k], FirstPercussionNameId + k);
    // Set last: if a translation throws during the first fill, the flag stays false and the next
    // lookup fills both tables again.
    NamesFilled = true;
}

const std::array<std::string, ProgramNameCount>& GetProgramNames()
{
    EnsureNames();
    return ProgramNames;
}

const std::array<std::string, PercussionNameCount>& GetPercussionNames()
{
    EnsureNames();
    return PercussionNames;
}

const std::string& GetProgramName(int program)
{
    static const std::string none;
    // Tested before the table is asked for, so a number outside neither indexes the array nor
    // triggers the first fill.
    if (program < 0 || program >= ProgramNameCount)
        return none;
    return GetProgramNames()[size_t(program)];
}

const std::string& GetPercussionName(int key)
{
    static const std::string none;
    // Key 35 gives 0 and key 81 gives 46; key 34 gives -1 and key 82 gives 47, both refused below.
    const int index = key - FirstPercussionKey;
    if (index < 0 || index >= PercussionNameCount)
        return none;
    return GetPercussionNames()[size_t(index)];
}

void SetNoteLetterH(bool on)
{
    LetterH = on;
}

bool GetNoteLetterH()
{
    return LetterH;
}

const char* GetNoteName(int pitch, bool sharps)
{
    return GetNoteNameEx(pitch, sharps, LetterH);
}

const char* GetNoteNameEx(int pitch, bool sharps, bool letterH)
{
    // The remainder keeps the sign of the pitch, so 12 is added and the remainder taken again: -1
    // stays -1, then becomes 11, a valid index; 60 gives 0, "C".
    const int pitchClass = ((pitch % 12) + 12) % 12;
    // Pitch 70 has class 10 and reads "Bb" or "A#", but "B" in letter-H style with sharps and
    // flats alike.
    return NoteNames[sharps ? 1 : 0][letterH ? 1 : 0][pitchClass];
}
