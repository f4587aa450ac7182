// File holders and temporary files.
//
// An hfile holds a path and, optionally, an open stdio stream on it. A holder marked temporary
// deletes its file when it is destroyed; shared through TPtr<hfile>, the file goes with the last
// handle. CreateTempFile makes fresh numbered files (prefix, number, ".", extension) in the
// program's temporary folder; DeleteTempFiles removes the files of one naming pattern.
#pragma once

#include "foundation/Ptr.h"

#include <cstdio>
#include <string>

class hfile {
public:
    // A closed, non-temporary holder of the path; opens nothing.
    explicit hfile(const std::string& path);
    // The folder and the name joined with '/', unless the folder already ends with one; an empty
    // folder gives the name alone.
    hfile(const std::string& folder, const std::string& name);
    // Closes the stream; a temporary holder removes its file.
    virtual ~hfile();
    hfile(const hfile&) = delete;
    hfile& operator=(const hfile&) = delete;

    const std::string& GetPath() const { return Path; }
    FILE* GetStream() const { return Stream; }
    bool IsTemporary() const { return Temporary; }
    // A temporary file is deleted with its holder, and DeleteTempFiles leaves it alone meanwhile.
    void SetTemporary(bool temporary);

    bool Exists() const;
    // Closes the stream, then opens the path: mode 0 for binary reading, 1 for binary writing
    // (truncating); any other mode opens nothing. Returns IsOpen().
    bool Open(int mode);
    bool IsOpen() const { return Stream != nullptr; }
    void Close();
    // Closes the stream and deletes the file; true when no file is left at the path.
    bool Remove();
    // Whether a file could be made at the path. An existing file is never touched (the answer is
    // then whether it may be written); otherwise a probe is created and removed again.
    bool CanCreate() const;

private:
    std::string Path;
    FILE* Stream = nullptr;
    bool Temporary = false;
};

// A handle (count 1) holding a new, non-temporary holder of the path.
TPtr<hfile> MakeHFilePtr(const std::string& path);

// The parts of a path: drive (always empty here), folder with its trailing '/', name, and
// extension with its leading dot (from the last dot of the last part).
void SplitPath(const std::string& path, std::string& drive, std::string& folder, std::string& name,
               std::string& extension);

// The folder for temporary files; empty means the current working folder.
void SetTempFolder(const std::string& folder);
std::string GetTempFilesFolder();

// Makes a new empty file named prefix + n + "." + extension in the temporary folder, with n the
// first number of this run (counting from 1, shared by all prefixes) whose name is free, and puts
// it into a new temporary holder (closed). Existing files are skipped, never touched.
// Throws runtime_error "Too many temporary files" when the numbers reach 10000, and
// "Can not create temporary file" (id 10007) when the folder does not take the file.
void CreateTempFile(const std::string& prefix, const std::string& extension, TPtr<hfile>& holder);

// Deletes every file of the temporary folder named prefix + anything + "." + extension, except
// those a live temporary holder still owns. Failures are ignored.
void DeleteTempFiles(const std::string& prefix, const std::string& extension);
