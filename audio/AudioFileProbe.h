// The audio reader's side of the file-type classification (hFileInfo, foundation/FileInfo.h): a file
// that is no document kind of the program is offered to TWaveReader, which tells its audio kind.
#pragma once

#include "foundation/FileInfo.h"

#include <string>

// Opens the file with a TWaveReader and reports its kind, whether its audio must be decoded first and
// the reader's message (its failure text when it could not open the file).
TAudioFileKind ProbeAudioFile(const std::string& path);

// "The file holds no audio": what opening says of an audio file without a single sample (an empty
// file of an audio kind, or a header that announces none).
const char* NoAudioText();

// Makes hFileInfo ask ProbeAudioFile; called once at program start.
void InstallAudioFileProbe();
