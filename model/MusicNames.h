// Names of MIDI programmes, percussion keys and pitch classes as the interface shows them.
#pragma once

#include <array>
#include <string>

constexpr int ProgramNameCount = 128;
constexpr int PercussionNameCount = 47; // keys 35 to 81
constexpr int FirstPercussionKey = 35;

// Fills the programme and percussion names through the message table (ids 10008 + programme and
// 11200 + key - 35). Runs once at start-up; calling it again takes the texts anew.
void InitMusicNames();

// The tables; filled on first use when InitMusicNames has not run yet.
const std::array<std::string, ProgramNameCount>& GetProgramNames();
const std::array<std::string, PercussionNameCount>& GetPercussionNames();
// The name of a programme 0..127, or of a percussion key 35..81; empty outside.
const std::string& GetProgramName(int program);
const std::string& GetPercussionName(int key);

// The program-wide naming style: in letter-H style B natural is "H" and B flat "B".
void SetNoteLetterH(bool on);
bool GetNoteLetterH();

// The name of a pitch class (the pitch may be a MIDI note number or a band index).
const char* GetNoteName(int pitch, bool sharps);
const char* GetNoteNameEx(int pitch, bool sharps, bool letterH);
