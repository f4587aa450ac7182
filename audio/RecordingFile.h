// The file a recording is written into, chosen so that what was recorded survives a failed write and
// a killed program, while a recording that is dropped leaves the chosen file as it was.
//
// A chosen file that is not there or is empty (a regular file, also behind a symbolic link) is
// recorded into directly: a failed write or a killed program leaves the recording in it. A chosen
// file that holds data stays as it is until the recording is kept: the recording goes into a new
// file beside it named for the take ("song (take 1).wav", with the first free number), which takes
// the chosen file's place when it is kept; a killed program leaves the take beside the older file,
// under that name. A pipe or a character device (a FIFO, /dev/null) is written through a temporary
// file (TAtomicFile) whose data is written into it when the recording is kept.
//
// Dropping the recording leaves the chosen file as it was: a file made for it is removed again, an
// empty one emptied again, a take removed. A file that no longer is the one made (renamed or
// replaced meanwhile by someone else) is not removed. Leaving it decides nothing: the recording stays
// where it is, as a killed program leaves it.
#pragma once

#include "platform/Paths.h"

#include <memory>
#include <string>
#include <sys/types.h>

class TRecordingFile {
public:
    // How the recording reaches the chosen file.
    enum TRoad {
        Direct,  // written into it
        Take,    // written into the take beside it, which takes its place when kept
        Through, // written into a file without a name, written into the pipe or device when kept
    };
    // Where Keep left the recording.
    enum TKept {
        InPlace, // in the chosen file
        Beside,  // in the take beside the chosen file, which could not take its place
        Lost,    // nowhere: a pipe or device that refused it
    };

    TRecordingFile() = default;
    // Drops a recording neither kept nor dropped.
    ~TRecordingFile();
    TRecordingFile(const TRecordingFile&) = delete;
    TRecordingFile& operator=(const TRecordingFile&) = delete;

    // Makes the file to record into for the chosen path. False when none can be made (a folder, a
    // file that may not be written, a folder that takes no file): GetErrorCode tells why.
    bool Open(const std::string& path);
    bool IsOpen() const { return Descriptor >= 0; }
    // The open file the recording is written into (through a descriptor of the writer's own).
    int GetDescriptor() const { return Descriptor; }
    // The file the recording is in: the chosen path as given, or the take beside it; after Keep,
    // where Keep left it.
    const std::string& GetPath() const { return Path; }
    // The path Open got.
    const std::string& GetChosenPath() const { return ChosenPath; }
    // The errno of the last failure (0 when none).
    int GetErrorCode() const { return ErrorCode; }
    TRoad GetRoad() const { return Road; }

    // Flushes what was written to disk (a pipe's or device's road has nothing to flush); false, with
    // GetErrorCode, when the file system could not take it all. Nothing is put in place.
    bool Settle();
    // Flushes the recording to disk and puts it in place of the chosen file; closes the file.
    // GetErrorCode is set when anything failed: the flush (the recording may then lack data), the
    // putting in place (Beside) or the writing into a pipe (Lost).
    TKept Keep();
    // Closes the file and leaves the chosen file as it was before Open.
    void Drop();
    // Closes the file without deciding: the recording stays where GetPath says, the chosen file as
    // it is (a recording held for a pipe or device is dropped: it has no name to stay under).
    void Leave();

private:
    bool OpenDirect(const std::string& path, bool made);
    bool OpenTake(const std::string& target, mode_t mode, uid_t owner, gid_t group);
    // Whether the name still leads to the file this object made.
    bool StillNames(const std::string& path) const;
    void CloseDescriptor();

    TRoad Road = Direct;
    int Descriptor = -1;
    int ErrorCode = 0;
    std::string Path;                         // as GetPath says
    std::string ChosenPath;                   // the chosen path as given
    std::string ResolvedPath;                 // the file it names (through a symbolic link)
    bool Made = false;                        // the direct file was made for the recording
    std::unique_ptr<TAtomicFile> ThroughFile; // the pipe or device road
};

// The name of take `number` of a recording into `path`: "<folder>/<stem> (take <number>)<extension>",
// cut to fit the file system's longest name.
std::string TakeFilePath(const std::string& path, unsigned number);
