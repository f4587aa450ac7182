// Small helpers the main window, the document windows and the wizards share: path handling, the
// file-dialog filters of the main window, and the time text of players and recorders.
// Paths use '/'; GetLongFullPath and CompactPath live in foundation/System.h.
#pragma once

#include <string>

// The path made absolute (relative paths against the current folder); the path unchanged when that
// is impossible. Never fails.
std::string GetFullPath(const std::string& path);

// The path up to (not including) the first '.' of its file name, then '.' and the extension; an
// empty extension removes the old one with its dot. "/m.old/take.1.wav" with "mid" gives
// "/m.old/take.mid".
std::string ChangeFileExtension(const std::string& path, const std::string& extension);

// The folder (a '/' added when it has none at its end) followed by the file name of the path.
std::string ReplaceFilePath(const std::string& path, const std::string& folder);

// Every second part of a '|'-separated file-dialog filter (the patterns), each followed by ';'.
// "WAV files|*.wav|MIDI|*.mid" gives "*.wav;*.mid;"; a filter without '|' gives "".
std::string JoinFilterPatterns(const std::string& filter);

// "hh:mm:ss.mmm" of a time in milliseconds; 3725004 gives "01:02:05.004".
std::string FormatTimeMs(unsigned milliseconds);

// The filters of the main window's two open dialogs, in the '|'-separated form: the open dialog
// ("All supported files" first, then documents and audio, then all files) and the audio-only
// dialog titled "Open Original File".
std::string GetOpenDialogFilter();
std::string GetWavOpenDialogFilter();

// The status-bar form of a hint: at most its first 299 characters, each line feed a blank.
std::string FormatHintText(const std::string& hint);
