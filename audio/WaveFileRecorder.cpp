#include "audio/WaveFileRecorder.h"

#include "audio/WaveFileWriter.h"
#include "foundation/Msgs.h"

namespace {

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
    // The disk is full (or the file otherwise refuses data): end the recording with what was written.
    writing = false;
    writer->Close();
    const char* text = writer->GetErrorText();
    errorText = text ? text : TranslateText("Cannot write file", 10221);
    writeFailed = true;
    state = Idle;
}

void TWaveFileRecorder::CloseWriter()
{
    std::lock_guard lock(mutex);
    writer->Close();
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
    CloseWriter();
    if (!Prepare(rate, channels, bits))
        return false;
    bool opened;
    {
        std::lock_guard lock(mutex);
        opened = writer->Open(path, rate, channels, bits);
        const char* text = writer->GetErrorText();
        errorText = opened ? std::string() : std::string(text ? text : "");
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
    CloseWriter();
    state = Idle;
    if (stopCapture)
        Unprepare();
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
        CloseWriter();
        state = Idle;
    }
    return result;
}
