// Folders the program uses, and the atomic whole-file save that every writer of a whole file goes
// through (a failed save never destroys the previous file).
#pragma once

#include <cstddef>
#include <string>

// Folder names never end with a '/' (except the root folder itself).

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share; created when missing.
// Empty when it can neither be found nor created.
std::string GetAppDataFolder();

// The per-user data folder: the application-data folder followed by "/Orvalen/ZARN 4.10 Kes".
// Not created here. When no application-data folder exists it lies below the temporary folder.
std::string GetUserDataFolder();

// The program folder: the one set with SetProgramFolder (TZarnReg::ReadProgramValues sets it at
// start-up), else the settings store's "Dir" value, else the folder of the running executable.
std::string GetProgramFolder();
void SetProgramFolder(const std::string& folder);

// The folder of the running executable (from /proc/self/exe, or without /proc the file the program
// was started from); empty when it cannot be found.
std::string GetExecutableFolder();

// The system's temporary folder: $TMPDIR when it names a folder, else "/tmp".
std::string GetTempFolder();

// A whole-file save: the data goes to a temporary file in the target's folder, and only Commit
// (flush to disk, then rename over the target) makes it the target. Destroying the object without
// a successful Commit removes the temporary file and leaves the target as it was; no failed save
// leaves its temporary file behind.
// Where the file system allows, the temporary file has no name until Commit links it in (just
// before the rename), so a save cut off by a crash or a kill leaves nothing behind unless cut off
// between the two. Elsewhere, and in that moment, it is a hidden file named after the target
// (".name.zarn-XXXXXX.mmmmmmmm": six letters or digits, a dot and a mark of eight hex digits that
// the program computes from those letters; a long name is cut to fit). A save locks its temporary
// file from the start (before it has a name) until the rename, and every save of a target removes
// the unlocked files of exactly that shape and mark left by a save of the same target that was cut
// off. Nothing else in the folder is touched: a user's file of a like name (".name.zarn-backup",
// ".name.zarn-AbC123") does not carry the mark.
// Where the file system refuses locks (NFS without its lock service: ENOLCK), saves go on with
// unlocked temporary files. Nothing then tells a running save's file from a stale one, so a file that
// cannot be locked is never removed: a save cut off there leaves its file for the user to remove.
// A target that is a symbolic link is saved through the link (the link stays), also through a chain
// of links, each relative one read from the folder it lies in, and also when the file the link names
// does not exist yet: that file is made. Links that lead round in a circle fail the save (ELOOP).
// Only a regular file or a new name is ever replaced. A target that is a FIFO or a character device
// (a pipe, /dev/null, a terminal) stays what it is: the data is gathered in a temporary file in the
// temporary folder and Commit writes it through into the target (a FIFO must have a reader by then).
// Any other kind of node (block device, socket) and a folder are refused: IsOpen is false.
class TAtomicFile {
public:
    explicit TAtomicFile(const std::string& target);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // False when the temporary file could not be created (folder missing, not writable, ...).
    bool IsOpen() const { return Descriptor >= 0; }
    int GetDescriptor() const { return Descriptor; }
    const std::string& GetTargetPath() const { return TargetPath; }
    // The temporary file's path; while it has no name, its path under /proc/self/fd, which opens
    // only where /proc is mounted (not in every container or chroot). Readers and writers of the
    // temporary file therefore use GetDescriptor; Commit names it without /proc too.
    const std::string& GetTempPath() const { return TempPath; }
    // True when the temporary file has no name (until Commit).
    bool IsUnnamed() const { return Unnamed; }

    // Writes all bytes at the file's current offset. False on failure (the error is kept).
    bool Write(const void* data, std::size_t size);

    // Marks the save as failed (for writers that write through the descriptor themselves);
    // Commit then only cleans up and reports false.
    void SetFailed(int errorCode);

    // Flushes to disk, closes and renames over the target. False on any failure, in which case the
    // temporary file is removed and the target is untouched. A second call returns false.
    // A FIFO or character device target is instead opened (without waiting for a reader: a FIFO
    // that nobody reads fails with ENXIO) and the data written into it; a failure there may leave
    // part of the data in the pipe or device, and the temporary file is removed all the same.
    bool Commit();

    // Drops the temporary file without touching the target.
    void Discard();

    // True when Commit writes into the existing target instead of replacing it.
    bool WritesThrough() const { return WriteThrough; }

    // errno of the first failure (0 when none), and its text.
    int GetErrorCode() const { return ErrorCode; }
    std::string GetErrorText() const;

private:
    std::string TargetPath;
    std::string TempPath;
    std::string StagingFolder;
    std::string StagingPrefix; // how the temporary file's name starts (".name.zarn-")
    int Descriptor = -1;
    int ErrorCode = 0;
    bool WriteThrough = false;
    bool Unnamed = false;

    void OpenStaging(const std::string& folder, const std::string& name);
    bool LinkStaging();
    bool CommitWriteThrough();
};

// Whether saves may use unnamed temporary files where the file system allows (on by default; off
// makes every save use the named temporary file, as on file systems without them).
void AllowUnnamedStaging(bool allow);

// For tests: makes saves act as if the system refused unnamed temporary files with this errno
// (0 asks the system again).
void RefuseUnnamedStaging(int errorCode);

// For tests: makes the locks on saves' temporary files act as if the file system refused them with
// this errno (ENOLCK, say), both for a save's own file and in the search for stale ones (0 asks the
// system again).
void RefuseStagingLocks(int errorCode);

// Makes a write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) fail with EFBIG, as a write
// to a full disk fails, instead of ending the program with SIGXFSZ: every save then reports the
// failure and keeps the old file. The program calls it once at start-up (PrepareProgram).
void IgnoreFileSizeSignal();

// The end of the chain of symbolic links that starts at `path` (the path itself when it is no link),
// each relative link's target taken from the folder the link lies in: the name a write through the
// links reaches. The end need not exist (a link whose file is not made yet). 0, or ELOOP for a chain
// that does not end (a loop, or longer than the system follows), or the error of a link that cannot
// be read; `path` then holds where the chain stopped.
int FollowSymbolicLinks(std::string& path);

// Six random letters and digits, for the name of a temporary file or folder.
std::string RandomSuffix();
// Flushes the folder's entries (a file renamed into it) to the disk; failures are ignored.
void SyncFolder(const std::string& folder);

// Saves the bytes as the whole content of the file through TAtomicFile. False on any failure
// (the previous file is then intact); errorText, when given, receives the system's reason.
bool SaveFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* errorText = nullptr);
inline bool SaveFileAtomically(const std::string& path, const std::string& data, std::string* errorText = nullptr)
{
    return SaveFileAtomically(path, data.data(), data.size(), errorText);
}
