// Whether a path names a file the program may open for reading, and the one way every reader opens
// one: without anything that could block (a pipe without a writer or a device would hold the program
// in open() for good), and once, so that what was checked is what is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

enum class TFileCheck : int {
    Readable,    // a regular file that can be opened for reading
    Missing,     // nothing of that name
    Folder,      // a folder
    NotRegular,  // a pipe, device or socket
    Unreadable,  // a regular file that refuses reading (permissions)
    LinkLoop,    // symbolic links that lead round in a circle (or too many of them in a row)
    NameTooLong, // a name longer than the system takes
    TooLarge,    // a regular file larger than its reader takes (ReadReadableFile)
    // Any other refusal of the system: its error number is added to this value (see
    // FileCheckForError and FileCheckError).
    SystemError = 0x10000,
};

// The state for an error number of the system's look at a path or open of it: Missing for ENOENT and
// ENOTDIR, Unreadable for EACCES and EPERM, LinkLoop for ELOOP, NameTooLong for ENAMETOOLONG, and
// for any other the state that keeps the number; Readable for 0.
TFileCheck FileCheckForError(int error);

// The system's error number that a state keeps, or 0 for the named states.
int FileCheckError(TFileCheck check);

// The state from what the system said: statError is 0 when the path could be looked at (mode is
// then its file mode), else the errno of that look; openError is 0 when the file could be opened
// for reading, else the errno of that open (not asked for anything but regular files).
TFileCheck FileCheckFrom(int statError, mode_t mode, int openError);

// A file descriptor owned by the object: closed by the destructor unless released.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : fd(fd) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor&& other) noexcept : fd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    bool IsOpen() const { return fd >= 0; }
    int Get() const { return fd; }
    // Hands the descriptor over; the object holds none afterwards.
    int Release();
    void Reset(int other = -1);
    // The path under which the system opens this very file again, whatever the file's name meanwhile
    // stands for; for libraries that want a name. It opens only where /proc is mounted: see NameFor.
    std::string ProcPath() const;
    // A name that leads to this very file now, for libraries that want one: ProcPath, or where /proc
    // is not mounted (a container or chroot without it) `path`, the name the file was opened by, when
    // it still leads to this file; empty when neither does.
    std::string NameFor(const std::string& path) const;

private:
    int fd = -1;
};

// Opens the path for reading as a regular file, once: the path is looked at (following links), a
// regular file is opened without waiting (a pipe put in its place meanwhile would otherwise hold
// the caller in open() until something writes to it), the open file is asked again whether it is a
// regular file, and only then switched to ordinary blocking reads. Readers take the descriptor
// (fdopen, a descriptor-based stream), so no reader opens the path by name after it was checked.
// Returns Readable with the descriptor in `file`, or the reason with `file` empty.
TFileCheck OpenReadableFile(const std::string& path, TFileDescriptor& file);
TFileDescriptor OpenReadableFile(const std::string& path, TFileCheck* why = nullptr);

// For tests of the race that OpenReadableFile closes: the function is called with the path after
// the look at it found a regular file and before the file is opened (no function: nothing is
// called, as in the program). Returns the previous one.
using TLookedAtHook = void (*)(const std::string& path);
TLookedAtHook SetLookedAtHook(TLookedAtHook hook);

// The same file as `file` opened again for reading, with a position of its own: through ProcPath, or
// where /proc is not mounted through `path` (the name `file` was opened by) when what that opens is
// this very file. Empty when neither does.
TFileDescriptor ReopenReadableFile(const TFileDescriptor& file, const std::string& path);

// OpenReadableFile as a stdio stream for binary reading; null (and the reason in `why`) otherwise.
std::FILE* OpenReadableStream(const std::string& path, TFileCheck* why = nullptr);

// The whole file, read through OpenReadableFile; false when it cannot be opened or read, or holds
// more than `limit` bytes (`why` tells the reason: TooLarge for a file over the limit, which is
// refused by its size before anything is read, and read again no further than the limit). Throws
// std::bad_alloc, having taken no room for it, when the file is larger than the memory the program
// can still get (ObtainableMemory).
bool ReadReadableFile(const std::string& path, std::string& bytes, std::size_t limit, TFileCheck* why = nullptr);

// ReadReadableFile for a file of text, which holds no zero byte: reading stops at the first zero
// byte, which is kept as the last byte read, so that a file of another kind (a hole of gigabytes
// reads as zeros) is not read whole before its reader refuses it; nor is room taken for it, or the
// memory asked for, before a first block of 64 KiB has shown no zero byte.
bool ReadReadableText(const std::string& path, std::string& bytes, std::size_t limit, TFileCheck* why = nullptr);

// ReadReadableText for a regular file that is open already (for reading, say the temporary file of
// a save that has no name): read from its start whatever the descriptor's offset, which it leaves
// where it was. Needs no path for the file, so it works where /proc is not mounted.
bool ReadOpenText(int file, std::string& bytes, std::size_t limit, TFileCheck* why = nullptr);

// OpenReadableFile without keeping the file open.
TFileCheck CheckReadableFile(const std::string& path);

// The message that explains a state other than Readable, in the program's language (the system's
// own words for an error without a message of its own); empty for Readable.
std::string FileCheckText(TFileCheck check);
