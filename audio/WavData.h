// The audio document: an audio file, the audio source (hwav) through which windows, playback and
// recognition read its samples, and the selection. Compressed files and CD tracks can first be
// expanded into a temporary 16-bit 22050-Hz WAV file that the document owns and deletes. The stored
// part (fields, record) is TWavDataBase (model/WavDataBase.h).
//
// Used on the interface thread; the expansion and the saving run as long tasks behind the progress
// window. Asking the user for a missing file goes through the browser hook the shell installs.
#pragma once

#include "audio/Hwav.h"
#include "model/WavDataBase.h"

#include <functional>
#include <string>

class TWavData : public TWavDataBase {
public:
    TWavData() = default;

    // Writes the audio of FilePath (SourcePath when FilePath is empty) to path as a WAV file in the
    // source's own format. Writes nothing when path is that same file. The document is not changed.
    // Failures of the save (runtime_error, cancel_error) pass to the caller.
    void SaveToFile(const std::string& path) override;

    // Makes a new audio document for the file and opens its audio (22050 Hz source); the whole audio
    // is selected. A file that needs expansion is expanded to a temporary WAV file first. `temporary`:
    // the file is a recording in a temporary file, owned by the document, which stays unsaved and is
    // named after the file. On failure result is unchanged and a temporary source file is deleted.
    static void Open(const std::string& path, TPtr<TWavData>& result, bool temporary);
    // Makes an audio document from a stored description (positions stored at `rate`, rescaled to
    // 22050 Hz) without opening the audio. Throws "Invalid data format" for a rate of 0 or below.
    static void Create(const std::string& path, TPtr<TWavData>& result, int rate, int originalLength, int begin,
                       int end, TPtr<halgdat> settings);

    // Makes sure the audio source is open. Without a file path it reports "There is no audio file";
    // when the file cannot be attached it reports the failure and the path, then lets the user pick
    // the file (the browser hook) and tries again, until it succeeds or the user cancels. Stops with
    // no source then, and also when the user cancels an expansion. Exceptions that are not
    // std::exceptions pass to the caller.
    void LoadSource();
    // Opens the file (expanded first when needed) into the source and checks its length against
    // OriginalLength: a difference of more than 10 samples throws "Length of the file is different
    // from original". A failure after an expansion deletes the temporary file it made.
    void AttachSource(const std::string& path, hwav& source);

    // Whether opening the file expands it first: a compressed file with the option "Expand Compressed
    // Files to Temporary" on, or a CD track with "Grab CD to Temporary Files" on.
    static bool NeedsExpansion(const std::string& path);
    // Opens the source on the file: codes 1 and 2 throw "Error opening audio file" (with the reason on
    // a line of its own when the file could not be opened: "File does not exist"), 3 and above "This
    // audio file type is not supported"; a pipe, folder or unreadable file is told as such.
    static void OpenSource(hwav& source, const std::string& path);
};

// The shell's audio open dialog for a missing original file ("Open Original File"), pre-filled with
// the path; returns the chosen file, empty when the user cancelled. Without one, nothing is chosen.
using TOriginalAudioBrowser = std::function<std::string(const std::string& path)>;
// Installs the browser and returns the previous one.
TOriginalAudioBrowser SetOriginalAudioBrowser(TOriginalAudioBrowser browser);

// Makes TWavData the maker of audio documents read from records (kind 1); called once at start-up.
void RegisterAudioDocumentKind();
