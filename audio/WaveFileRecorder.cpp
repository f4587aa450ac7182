#include "audio/WaveFileRecorder.h"

#include "audio/WaveFileWriter.h"
#include "foundation/Msgs.h"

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

} // namespace

TWaveFileRecorder::TWaveFileRecorder(std::unique_ptr<IWaveDumper> writer)
    : writer(writer ? std::move(writer) : std::make_unique<TWaveFileWriter>())
{
}

TWaveFileRecorder::~TWaveFileRecorder()
{
    Stop(true);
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
    if (!writing.load() || writer->Write(data, byteCount))
        return;
    // The disk is full (or the file otherwise refuses data): end the recording, keeping the chosen
    // file as it was. At the format's size limit the recording is whole up to there: Stop puts it in
    // place.
    writing = false;
    writer->Close();
    if (!writer->IsFull())
        target.reset();
    const char* text = writer->GetErrorText();
    errorText = text ? text : CannotWriteText();
    writeFailed = true;
    state = Idle;
}

void TWaveFileRecorder::CloseWriter(bool keep)
{
    std::unique_ptr<TAtomicFile> written;
    bool whole = false;
    std::string failure;
    {
        std::lock_guard lock(mutex);
        writer->Close();
        written = std::move(target);
        if (!written)
            return;
        const char* text = writer->GetErrorText();
        whole = (!text || writer->IsFull()) && writer->GetDataSize() > 0;
        if (text && !writer->IsFull())
            failure = text;
    }
    // Flushed to disk and renamed without the lock: the capture thread goes on meanwhile.
    if (keep && whole && !written->Commit())
        failure = CannotWriteText();
    if (!keep || failure.empty())
        return;
    // The recording never took the chosen file's place: that is reported as a failed write.
    std::lock_guard lock(mutex);
    errorText = failure;
    writeFailed = true;
}

bool TWaveFileRecorder::Prepare(unsigned rate, unsigned short channels, unsigned short bits)
{
    if (state != Idle)
        return Fail(InvalidStateText());
    if (recorder.IsRunning() && recorder.GetSampleRate() == rate && recorder.GetChannels() == channels &&
        recorder.GetBitsPerSample() == bits)
        return true;
    recorder.Stop();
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
    if (!Prepare(rate, channels, bits))
        return false;
    // The temporary file beside the chosen one; the chosen file is not touched until Stop.
    auto file = std::make_unique<TAtomicFile>(path ? path : "");
    bool opened;
    {
        std::lock_guard lock(mutex);
        opened = path && file->IsOpen() && writer->OpenDescriptor(file->GetDescriptor(), rate, channels, bits);
        if (opened) {
            target = std::move(file);
            errorText.clear();
        } else {
            const char* text = file->IsOpen() ? writer->GetErrorText() : nullptr;
            errorText = text ? text : TranslateText("Cannot open file", 10185);
        }
    }
    if (!opened)
        return false;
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
    // Audio captured before the stop and still on its way is written before writing ends.
    if (stopCapture)
        recorder.Stop();
    writing = false;
    CloseWriter(true);
    state = Idle;
    if (stopCapture)
        Unprepare();
}

void TWaveFileRecorder::Discard()
{
    writing = false;
    CloseWriter(false);
    state = Idle;
}

void TWaveFileRecorder::Finish(bool stopCapture)
{
    Stop(stopCapture);
    std::lock_guard lock(mutex);
    writer->Finish();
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
