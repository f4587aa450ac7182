// Whether a path names a file the program may open for reading, told without opening anything that
// could block: a pipe without a writer or a device would hold the program in open() for good.
#pragma once

#include <string>
#include <sys/types.h>

enum class TFileCheck {
    Readable,   // a regular file that can be opened for reading
    Missing,    // nothing of that name
    Folder,     // a folder
    NotRegular, // a pipe, device or socket
    Unreadable, // a regular file that refuses reading (permissions)
};

// The state from what the system said: statError is 0 when the path could be looked at (mode is
// then its file mode), else the errno of that look; openError is 0 when the file could be opened
// for reading, else the errno of that open (not asked for anything but regular files).
TFileCheck FileCheckFrom(int statError, mode_t mode, int openError);

// Looks at the path (following links) and, for a regular file only, opens it for reading without
// waiting and closes it again.
TFileCheck CheckReadableFile(const std::string& path);

// The message that explains a state other than Readable, in the program's language; empty for
// Readable.
std::string FileCheckText(TFileCheck check);
