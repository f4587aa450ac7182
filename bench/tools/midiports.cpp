// midiports                    lists the MIDI output and input devices by index and name
// midiports --play FILE [NAME]  plays the notes of a MIDI file through the output device NAME
//                               (default: "MIDI Mapper", the built-in synthesizer)
//
// Developer tool. Without an ALSA sequencer both lists hold only the mapper entry.
#include "audio/MidiInput.h"
#include "audio/MidiOut.h"
#include "audio/NotesPlayer.h"
#include "model/MidiReader.h"
#include "model/Notes.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int ListDevices()
{
    std::printf("MIDI output devices:\n");
    for (unsigned i = 0; i < GetMidiOutDeviceCount(); ++i)
        std::printf("  %u: %s\n", i, GetMidiOutDeviceName(i).c_str());
    std::printf("MIDI input devices:\n");
    for (unsigned i = 0; i < GetMidiInDeviceCount(); ++i)
        std::printf("  %u: %s\n", i, GetMidiInDeviceName(i).c_str());
    return 0;
}

int PlayFile(const char* path, const char* device)
{
    TNotes notes;
    if (const unsigned char code = LoadMidiFile(notes, path); code != 0) {
        std::fprintf(stderr, "midiports: cannot read %s (code %u)\n", path, code);
        return 1;
    }
    TNotesPlayer player;
    if (device && !player.SetDeviceByName(device)) {
        std::fprintf(stderr, "midiports: no device %s\n", device);
        return 1;
    }
    if (!player.SetNotes(notes, 22050) || !player.Play()) {
        std::fprintf(stderr, "midiports: %s\n", player.GetErrorText().c_str());
        return 1;
    }
    const unsigned seconds = notes.GetLength() / 22050;
    std::printf("Playing %zu notes (%u:%02u) through \"%s\"\n", notes.GetNoteCount(), seconds / 60, seconds % 60,
                GetMidiOutDeviceName(player.GetDevice()).c_str());
    while (player.GetState() == TNotesPlayer::psPlaying)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player.Close();
    GetMidiOutManager().Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return ListDevices();
    if (argc >= 3 && std::strcmp(argv[1], "--play") == 0)
        return PlayFile(argv[2], argc >= 4 ? argv[3] : nullptr);
    std::fprintf(stderr, "usage: midiports [--play FILE [DEVICE NAME]]\n");
    return 2;
}
