// makelargedocuments FOLDER NOTES MIDI-NOTES
//
// Developer tool: writes two large documents to open by hand, for instance under an address-space
// limit: FOLDER/notes-NOTES.zne, a note-editor document of NOTES short notes on three tracks, and
// FOLDER/running-MIDI-NOTES.mid, a MIDI file of MIDI-NOTES short notes in running status, six bytes a
// note, under a key held from the first note to the last.
#include "editor/model/NEData.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

void AppendBigEndian(std::string& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

std::string Chunk(const char* name, const std::string& body)
{
    std::string chunk = name;
    AppendBigEndian(chunk, uint32_t(body.size()), 4);
    return chunk + body;
}

// A format 1 file at 96 ticks a quarter: a conductor track with a copyright text, and a track of
// `count` notes 10 ticks apart, each note-off a note-on of velocity 0.
std::string RunningStatusMidi(int count)
{
    std::string header;
    for (const uint32_t field : {1u, 2u, 96u})
        AppendBigEndian(header, field, 2);
    std::string conductor = std::string("\x00\xFF\x02\x04", 4) + "Zarn" + std::string("\x00\xFF\x2F\x00", 4);
    std::string notes = std::string("\x00\xFF\x03\x05", 4) + "Piano" + std::string("\x00\x90\x28\x5A", 4);
    for (int i = 0; i < count; ++i) {
        const char key = char(48 + i % 36);
        notes += {'\x05', key, '\x50', '\x05', key, '\x00'};
    }
    notes += std::string("\x00\x28\x00\x00\xFF\x2F\x00", 7);
    return Chunk("MThd", header) + Chunk("MTrk", conductor) + Chunk("MTrk", notes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: makelargedocuments FOLDER NOTES MIDI-NOTES\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const int notes = std::stoi(argv[2]), midiNotes = std::stoi(argv[3]);
        std::filesystem::create_directories(folder);

        TPtr<TNEData> document = TPtr<TNEData>::New();
        document->Name = "Many notes";
        document->Notes = TPtr<TNotes>::New();
        document->Properties->SetTrackCount(3);
        for (int i = 0; i < notes; ++i) {
            const uint32_t begin = uint32_t(i) * 2205; // ten notes a second
            document->Notes->AddNote(begin, begin + 4410, uint8_t(36 + i % 48), -100 * (i % 7), uint8_t(i % 128),
                                     uint8_t(i % 3), uint8_t(i % 16));
        }
        document->FitTotalLength();
        const std::string zne = folder + "/notes-" + std::to_string(notes) + ".zne";
        document->SaveToFile(zne);
        std::printf("%s\n", zne.c_str());

        const std::string mid = folder + "/running-" + std::to_string(midiNotes) + ".mid";
        std::ofstream out(mid, std::ios_base::binary);
        out << RunningStatusMidi(midiNotes);
        if (!out.flush())
            throw std::runtime_error("cannot write " + mid);
        std::printf("%s\n", mid.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makelargedocuments: %s\n", error.what());
        return 1;
    }
}
