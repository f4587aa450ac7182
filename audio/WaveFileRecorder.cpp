#include "audio/WaveFileRecorder.h"

#include "audio/WaveDeviceLists.h"
#include "audio/WaveFileWriter.h"
#include "foundation/Msgs.h"

#include <cerrno>
#include <cstring>

namespace {

const char* CannotWriteText()
{
    static const char* text = TranslateText("Cannot write file", 10221);
    return text;
}

const char* InvalidStateText()
{
    static const char* text = TranslateText("Invalid State.", 10208);
    return text;
}

// Why the writer stopped: its text, and the reason when it gave one ("Cannot write file: No space
// left on device").
std::string WriteFailureText(const IWaveDumper& writer)
{
    const char* text = writer.GetErrorText();
    std::string failure = text ? text : CannotWriteText();
    if (const std::string reason = WaveWriteFailureReason(writer); !reason.empty())
        failure += ": " + reason;
    return failure;
}

std::string SystemFailureText(int code)
{
    return std::string(CannotWriteText()) + ": " + std::strerror(code != 0 ? code : EIO);
}

} // namespace

TWaveFileRecorder::TWaveFileRecorder(std::unique_ptr<IWaveDumper> writer)
    : writer(writer ? std::move(writer) : std::make_unique<TWaveFileWriter>())
{
    recorder.SetFailureHandler([this] { DeviceLost(); });
}

TWaveFileRecorder::~TWaveFileRecorder()
{
    Stop(true);
    LeaveCut();
}

bool TWaveFileRecorder::Fail(const std::string& text)
{
    std::lock_guard lock(mutex);
    errorText = text;
    return false;
}

std::string TWaveFileRecorder::GetErrorText() const
{
    std::lock_guard lock(mutex);
    return errorText;
}

void TWaveFileRecorder::ProcessBuffer(const void* data, unsigned byteCount)
{
    if (!writing.load())
        return;
    std::lock_guard lock(mutex);
    // Each buffer goes to the file at once: a program killed while recording leaves it there.
    if (!writing.load() || (writer->Write(data, byteCount) && writer->Flush()))
        return;
    // The disk is full, or the file takes no more: the recording ends here, whole up to the failure
    // (the header tells the data really written). Stop keeps it.
    writing = false;
    writer->Close();
    errorText = failureText = WriteFailureText(*writer);
    writeFailed = true;
    state = Idle;
}

void TWaveFileRecorder::EndLostRecording()
{
    writing = false;
    writer->Close();
    errorText = failureText = WaveErrorText(recorder.GetFailureCode(), false);
    writeFailed = true;
    state = Idle;
}

void TWaveFileRecorder::DeviceLost()
{
    std::lock_guard lock(mutex);
    // A recording ends here, whole up to the loss (what the device had captured was handed on before);
    // Stop keeps it as a take cut short.
    if (state.load() != Idle)
        EndLostRecording();
    else
        monitorLost = true;
}

bool TWaveFileRecorder::TakeMonitorLoss()
{
    if (!monitorLost.exchange(false))
        return false;
    if (state.load() != Idle) {
        // A file opened just as the device went: its recording ends as any other at the loss.
        std::lock_guard lock(mutex);
        EndLostRecording();
        return false;
    }
    recorder.Stop();
    Fail(recorder.GetErrorText());
    return true;
}

void TWaveFileRecorder::CloseWriter(bool keep)
{
    std::unique_ptr<TRecordingFile> file;
    bool hasData = false;
    bool failed = false;
    std::string reason;
    {
        std::lock_guard lock(mutex);
        writer->Close();
        file = std::move(target);
        if (!file)
            return;
        hasData = writer->GetDataSize() > 0;
        failed = writeFailed.load();
        if (failed) {
            reason = failureText;
        } else if (writer->GetErrorText()) {
            // Closing failed (the last data, the header's sizes): what reached the file is cut short
            // as by a failed write.
            failed = true;
            reason = WriteFailureText(*writer);
        }
    }
    recordingPath.clear();
    if (!hasData || !keep) {
        // Nothing to keep, or not wanted: the chosen file stays as it was.
        file->Drop();
    } else {
        // Flushed to disk without the lock: the capture thread goes on meanwhile. A take the disk
        // did not take whole is cut short too.
        if (!file->Settle() && !failed) {
            failed = true;
            reason = SystemFailureText(file->GetErrorCode());
        }
        if (!failed) {
            Put(*file);
            return;
        }
        // Nothing is put in place or removed before the owner answers.
        cut = std::move(file);
    }
    if (!failed)
        return;
    std::lock_guard lock(mutex);
    errorText = failureText = reason;
    writeFailed = true;
}

bool TWaveFileRecorder::Put(TRecordingFile& file)
{
    const TRecordingFile::TKept kept = file.Keep();
    const int code = file.GetErrorCode();
    recordingPath = kept != TRecordingFile::Lost ? file.GetPath() : std::string();
    std::string message;
    if (kept == TRecordingFile::Lost)
        message = SystemFailureText(code);
    else if (kept == TRecordingFile::Beside)
        message =
            SubstituteText(TranslateText("The recording could not take the place of %s: %s\nIt is kept in %s.", 13161),
                           {file.GetChosenPath(), std::strerror(code), recordingPath});
    if (message.empty())
        return true;
    std::lock_guard lock(mutex);
    errorText = message;
    writeFailed = true;
    return false;
}

std::string TWaveFileRecorder::GetCutReason() const
{
    std::lock_guard lock(mutex);
    return failureText;
}

bool TWaveFileRecorder::KeepCut()
{
    if (!cut)
        return false;
    const std::unique_ptr<TRecordingFile> file = std::move(cut);
    return Put(*file);
}

void TWaveFileRecorder::DropCut()
{
    if (const std::unique_ptr<TRecordingFile> file = std::move(cut))
        file->Drop();
    recordingPath.clear();
}

void TWaveFileRecorder::LeaveCut()
{
    if (const std::unique_ptr<TRecordingFile> file = std::move(cut))
        file->Leave();
}

bool TWaveFileRecorder::Prepare(unsigned rate, unsigned short channels, unsigned short bits)
{
    if (state != Idle)
        return Fail(InvalidStateText());
    // A capture whose device was lost starts afresh (the sound server may be back).
    if (recorder.IsRunning() && !recorder.HasFailed() && recorder.GetSampleRate() == rate &&
        recorder.GetChannels() == channels && recorder.GetBitsPerSample() == bits)
        return true;
    recorder.Stop();
    monitorLost = false;
    recorder.SetFormat(rate, channels, bits, this);
    if (const unsigned align = channels * (bits / 8u))
        blockAlign = align;
    if (const unsigned perSecond = rate * (channels * (bits / 8u)))
        bytesPerSecond = perSecond;
    if (!recorder.Start())
        return Fail(recorder.GetErrorText());
    Fail(std::string());
    return true;
}

bool TWaveFileRecorder::Unprepare()
{
    if (state != Idle)
        return Fail(InvalidStateText());
    recorder.Stop();
    Fail(std::string());
    return true;
}

bool TWaveFileRecorder::Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits)
{
    if (state != Idle)
        return Fail(InvalidStateText());
    writing = false;
    CloseWriter(true);
    LeaveCut();
    recordingPath.clear();
    if (!Prepare(rate, channels, bits))
        return false;
    // The chosen file itself when it holds nothing, else a take beside it (see TRecordingFile).
    auto file = std::make_unique<TRecordingFile>();
    const bool made = path && file->Open(path);
    bool opened;
    {
        std::lock_guard lock(mutex);
        opened = made && writer->OpenDescriptor(file->GetDescriptor(), rate, channels, bits);
        if (opened) {
            target = std::move(file);
            errorText.clear();
        } else if (made) {
            // Why the header could not be written ("Cannot write file: No space left on device").
            errorText = WriteFailureText(*writer);
        } else {
            errorText = TranslateText("Cannot open file", 10185);
            if (file->GetErrorCode() != 0)
                errorText += std::string(": ") + std::strerror(file->GetErrorCode());
        }
    }
    if (!opened)
        return false; // a file made for the recording goes with `file`
    writeFailed = false;
    state = FileOpen;
    return true;
}

bool TWaveFileRecorder::Record()
{
    if (state == Recording)
        return true;
    if (state != FileOpen)
        return Fail(TranslateText("Recorder is not prepared.", 10209));
    state = Recording;
    writing = true;
    return true;
}

bool TWaveFileRecorder::Pause()
{
    if (state == FileOpen)
        return true;
    if (state != Recording)
        return Fail(InvalidStateText());
    state = FileOpen;
    writing = false;
    return true;
}

void TWaveFileRecorder::Stop(bool stopCapture)
{
    // Audio captured before the stop and still on its way is written before writing ends. A capture whose
    // device was lost has ended already.
    if (stopCapture || recorder.HasFailed())
        recorder.Stop();
    writing = false;
    CloseWriter(true);
    state = Idle;
    // The capture is stopped already; a failed write keeps its text.
    if (stopCapture && !writeFailed.load())
        Fail(std::string());
}

void TWaveFileRecorder::Discard()
{
    writing = false;
    CloseWriter(false);
    DropCut();
    state = Idle;
}

void TWaveFileRecorder::Finish(bool stopCapture)
{
    Stop(stopCapture);
    LeaveCut();
    std::lock_guard lock(mutex);
    writer->Finish();
}

void TWaveFileRecorder::Leave(bool stopCapture)
{
    if (stopCapture)
        recorder.Stop();
    writing = false;
    std::unique_ptr<TRecordingFile> file;
    {
        std::lock_guard lock(mutex);
        writer->Close();
        file = std::move(target);
    }
    if (file) {
        file->Settle();
        file->Leave();
    }
    LeaveCut();
    recordingPath.clear();
    state = Idle;
}

bool TWaveFileRecorder::SetDeviceByName(const std::string& name)
{
    const bool result = recorder.SetDevice(FindWaveInDevice(name));
    Fail(recorder.GetErrorText());
    if (!recorder.IsRunning() && state != Idle) {
        writing = false;
        CloseWriter(true);
        state = Idle;
    }
    return result;
}
