// Small operating-system helpers: locks and threads, files and folders, paths, web links, and the
// program-wide timer resolution. Helpers that need the window system (the hourglass cursor, opening
// documents with the desktop, fonts) are in foundation/ui/Shell.h.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

// ---------------------------------------------------------------------------------------------
// Locks and threads

// A critical section: re-entrant for the thread that holds it.
using TCriticalSection = std::recursive_mutex;
inline void CritSectInit(TCriticalSection&) {}
inline void CritSectDelete(TCriticalSection&) {}
inline void CritSectEnter(TCriticalSection& section)
{
    section.lock();
}
inline void CritSectLeave(TCriticalSection& section)
{
    section.unlock();
}

void SleepMs(unsigned milliseconds);

// A thread started by StartThread. Threads cannot be suspended from outside here: work that must
// pause waits at check points of its own (see foundation/LongTask.h).
struct TThreadObject;
using TThreadHandle = TThreadObject*;
using TThreadProc = unsigned (*)(void* argument);

// Starts proc(argument) on a new thread; threadId, when given, receives a number naming the thread.
// creationFlags must be 0. Returns null when no thread could be started.
TThreadHandle StartThread(TThreadProc proc, void* argument, unsigned creationFlags = 0, unsigned* threadId = nullptr);
// Waits without a time-out until the thread has ended.
void WaitForHandle(TThreadHandle thread);
// Releases the handle; a thread still running goes on by itself.
void CloseObjectHandle(TThreadHandle thread);

// The program-wide timer resolution. The clocks here are always fine-grained, so the counter only
// reports the resolution in milliseconds (1); it never fails, also not during start-up.
class TTimeCounter {
public:
    TTimeCounter();
    int GetResolution() const { return Resolution; }

private:
    int Resolution;
};
const TTimeCounter& GetTimeCounter();

// ---------------------------------------------------------------------------------------------
// Files and folders

std::string GetCurrentFolder();
// The access test: mode 0 existence, 2 writing, 4 reading, 6 reading and writing. 0 when allowed,
// -1 otherwise.
int FileAccess(const std::string& path, int mode);
int FileStat(const std::string& path, struct stat& info);
// True when a file can be created, written and deleted in the folder, also while its file system is
// full (the folder takes files again once there is room). The probe file has a name of its own, so
// no file of the user is ever touched.
bool IsFolderWritable(const std::string& folder);
// Copies every file of the source folder into the destination folder, replacing files of the same
// name; with subFolders, also its folders with everything in them. Each file is copied whole or not at
// all: written through a temporary file beside its target, every byte checked, flushed to disk and
// renamed over the target (TAtomicFile). A destination that does not exist yet appears only once every
// file is whole in it: the copy is made in a hidden folder beside it (".name.zarn-XXXXXX"), which is
// renamed into place at the end and removed when anything fails, so that the destination is then
// still missing (and a later copy tries again). Such a folder holds a marker file of the copy's own
// until the rename, and is locked while its copy runs: a folder of that shape that holds the marker
// and is not locked was left by a copy that was cut off, and the next copy to the same destination
// removes it. Any other folder, whatever its name, is left alone.
// 0 when all were copied; otherwise the system's error number of the first failure (the copy stops
// there), and in failedPath, when given, the path that could not be written, named as in the
// destination.
int CopyFolderContents(const std::string& destination, const std::string& source, std::string* failedPath = nullptr,
                       bool subFolders = false);
// True when the program folder joined with the name is a file that opens for reading.
bool ProgramFileExists(const std::string& name);

// The path made absolute and normalised; the path unchanged when that is impossible. Never fails.
std::string GetLongFullPath(const char* path);
inline std::string GetLongFullPath(const std::string& path)
{
    return GetLongFullPath(path.c_str());
}

// The text shortened to at most n characters (UTF-8 characters, not bytes): a path keeps its file
// name and loses the middle of its folders to "..."; a name that is itself too long keeps its
// beginning followed by "...". A text of at most n characters comes back unchanged.
std::string CompactPath(const std::string& text, int n);

// ---------------------------------------------------------------------------------------------
// Web links and numbers

// Escapes every byte that may not stand unescaped inside a query value (all but letters, digits
// and "-._~") as %XX.
std::string CanonicalizeUrl(const std::string& text);
// The address, then "?" and the pairs as key=value joined by "&", in the order given; keys and
// values are escaped, the address is not. With no pairs, the address alone.
std::string BuildWebLink(const std::string& address, const std::vector<std::pair<std::string, std::string>>& pairs);
std::string IntToString(int value);

// The system checks of the original platform, answered for this one.
inline bool IsWindows9x()
{
    return false;
}
inline bool IsWindowsVistaOrLater()
{
    return true;
}
inline bool IsVisualThemeActive()
{
    return true;
}
