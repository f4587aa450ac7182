/*
 * Opens the audio behind an audio document and keeps track of which file its samples come from.
 * Open builds a document with a live source, while Create stores only a description and leaves the
 * audio to LoadSource, which opens it on demand through AttachSource. Both opening paths ask
 * NeedsExpansion first, may swap the given path for a temporary WAV file made by ExpandSourceWave,
 * and then go through OpenSource. From then on FilePath names the user's file and SourcePath the
 * file actually read.
 */
#include "audio/WavData.h"

#include "audio/WaveExpansion.h"
#include "foundation/FileCheck.h"
#include "foundation/FileInfo.h"
#include "foundation/GenData.h"
#include "foundation/LongTask.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/DocumentKinds.h"
#include "model/ZarnState.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {
TOriginalAudioBrowser& Browser()
{
    // Built on first use, so it is ready however early a browser is installed. It starts as an
    // empty function, which LoadSource tests before calling.
    static TOriginalAudioBrowser browser;
    return browser;
}

TPtr<hwav> NewSource()
{
    return TPtr<hwav>::New(static_cast<int>(StoredSampleRate));
}

void RemoveFile(const std::string& path)
{
    // The error_code form does not throw when the deletion fails. AttachSource calls this while
    // handling an exception, and a second one would replace the reason it is about to rethrow.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}
} // namespace

TOriginalAudioBrowser SetOriginalAudioBrowser(TOriginalAudioBrowser browser)
{
    TOriginalAudioBrowser previous = std::move(Browser());
    Browser() = std::move(browser);
    return previous;
}

void RegisterAudioDocumentKind()
{
    RegisterWinDataKind(WINDATA_AUDIO, "TWavData", [] { return TPtr<TWinData>(TPtr<TWavData>::New()); });
}

bool TWavData::NeedsExpansion(const std::string& path)
{
    const hFileInfo info(path);
    const zGenData& options = *GetGenData();
    return (info.Compressed && options.ExpandToTempFiles) || (info.Type == hftCDA && options.GrabCDToTempFiles);
}

void TWavData::OpenSource(hwav& source, const std::string& path)
{
    // The refusal test comes before the test of the code, so a refused file gets the reader's own
    // text whichever failure code came back.
    const int code = source.Open(path);
    if (code == hwav::OpenOk)
        return;
    // A pipe, folder or locked file in the file's place is told as such.
    if (source.GetReader().GetError() == TWaveReaderError::FileRefused)
        throw std::runtime_error(source.GetReader().GetErrorText());
    // A file that is gone (a batch's source removed meanwhile) says so on a line of its own.
    if (code < hwav::OpenUnknownType)
        throw std::runtime_error(WithSystemReason(TranslateText("Error opening audio file", 10250),
                                                  FileCheckText(source.GetReader().GetFileCheck())));
    throw std::runtime_error(TranslateText("This audio file type is not supported", 10251));
}

void TWavData::Open(const std::string& path, TPtr<TWavData>& result, bool temporary)
{
    TPtr<hwav> source = NewSource();
    auto document = TPtr<TWavData>::New();
    document->Source = source;
    document->SourcePath = path;
    // Set before the source is opened, so that a document dropped by an exception already owns its
    // temporary file.
    document->SourceIsTemporary = temporary;
    int expandedLength = 0;
    if (NeedsExpansion(path)) {
        std::string tempPath;
        expandedLength = ExpandSourceWave(path, tempPath, true);
        document->SourcePath = tempPath;
        document->SourceIsTemporary = true;
        document->SetFileName(path);
    } else if (temporary) {
        document->Name = BareFileName(path); // a recording: unsaved, named after its file
        document->SourceIsRecording = true;
    } else {
        document->SetFileName(path);
    }
    OpenSource(*source, document->SourcePath);
    document->SourceLength = source->GetLength();
    // The expanded length is the one to keep, since AttachSource compares this same figure when
    // the file is attached later. A length of 0 falls back to what the opened source reports.
    document->OriginalLength = expandedLength >= 1 ? expandedLength : document->SourceLength;
    document->BegPos = 0;
    document->EndPos = document->SourceLength - 1;
    result = std::move(document);
}

void TWavData::Create(const std::string& path, TPtr<TWavData>& result, int rate, int originalLength, int begin, int end,
                      TPtr<halgdat> settings)
{
    auto document = TPtr<TWavData>::New();
    document->Describe(path, rate, originalLength, begin, end, settings);
    result = std::move(document);
}

void TWavData::AttachSource(const std::string& path, hwav& source)
{
    SourceIsTemporary = false;
    SourceIsRecording = false;
    SourcePath = path;
    std::int64_t length = 0;
    if (NeedsExpansion(path)) {
        std::string tempPath;
        length = ExpandSourceWave(path, tempPath, true);
        SourcePath = tempPath;
        SourceIsTemporary = true;
        SetFileName(path);
    }
    try {
        OpenSource(source, SourcePath);
        if (length < 1)
            length = source.GetLength();
        // Up to 10 samples either way are accepted: with OriginalLength 22050 a file of 22060
        // passes and one of 22061 throws. An expanded file is judged by the length its expansion
        // returned.
        if (std::llabs(OriginalLength - length) > 10)
            throw std::runtime_error(TranslateText("Length of the file is different from original", 10252));
    } catch (...) {
        if (SourceIsTemporary) { // nobody else knows the expanded file: do not leave it behind
            source.Close();
            RemoveFile(SourcePath);
            SourceIsTemporary = false;
        }
        throw;
    }
}

void TWavData::LoadSource()
{
    if (!Source.IsEmpty())
        return;
    const char* caption = TranslateText("Error opening Source File", 10408);
    if (FilePath.empty()) {
        ShowMessageText(caption, TranslateText("There is no audio file", 10253));
        return;
    }
    std::string path = FilePath;
    for (;;) {
        // A new source for each try, so nothing of a failed attempt carries over. The document's
        // Source is set only after AttachSource has accepted the file.
        TPtr<hwav> source = NewSource();
        try {
            AttachSource(path, *source);
            SetFileName(path);
            Source = source;
            SourceLength = source->GetLength();
            return;
        } catch (const cancel_error&) {
            return; // the user stopped the expansion: an orderly stop without a source
        } catch (const std::exception& error) {
            ShowMessageText(caption, (ExceptionText(error) + " " + path + " ").c_str());
        }
        // The picked file goes through the same checks on the next round, so another wrong choice
        // is reported and asked about again.
        path = Browser() ? Browser()(path) : std::string();
        if (path.empty())
            return;
    }
}

void TWavData::SaveToFile(const std::string& path)
{
    // FilePath is preferred because SourcePath may be an expanded 22050 Hz copy. Open gives a
    // recording no file name, so there the temporary file itself is copied.
    const std::string& audio = FilePath.empty() ? SourcePath : FilePath;
    if (SameFilePath(path, audio))
        return;
    SaveWaveFile(audio, path, false);
}
