#include "audio/WaveRecorder.h"

#include "foundation/Msgs.h"
#include "platform/BoundedServerAccess.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

struct TRecorderTexts {
    const char* invalidBits = TranslateText("Invalid BitsPerSample.", 10210);
    const char* noMemory = TranslateText("No memory.", 10597);
    const char* outOfRange = TranslateText("Device ID out of range.", 10598);
};

const TRecorderTexts& Texts()
{
    static const TRecorderTexts texts;
    return texts;
}

} // namespace

TWaveRecorder::TWaveRecorder(unsigned bufferMs) : bufferMs(bufferMs), meter(new TSignalLevel(44100, 2, 16)) {}

TWaveRecorder::~TWaveRecorder()
{
    Stop();
}

bool TWaveRecorder::Fail(const char* text)
{
    errorText = text;
    return false;
}

void TWaveRecorder::SetFormat(unsigned newRate, unsigned short channels, unsigned short bits,
                              IWaveProcessor* newConsumer)
{
    rate = newRate;
    auto fresh = std::make_unique<TSignalLevel>(newRate, channels, bits);
    fresh->SetEnabled(meter->IsEnabled());
    fresh->Reset();
    meter = std::move(fresh);
    consumer = newConsumer;
}

bool TWaveRecorder::Start()
{
    if (thread.joinable())
        return true;
    const unsigned short channels = meter->GetChannels();
    const unsigned short bits = meter->GetBits();
    if (rate == 0)
        return Fail("Null SamplesPerSec.");
    if (channels == 0)
        return Fail("Null Channels.");
    if (bits != 8 && bits != 16)
        return Fail(Texts().invalidBits);
    if (!consumer)
        return Fail("Null WaveProcessor.");
    meter->Reset();
    stopFlag = true;
    failed = false;
    stopHung = false;

    const TPcmFormat format{rate, channels, bits};
    unsigned code = WAVE_NOERROR;
    device = GetWaveBackend()->OpenInput(
        deviceId, format, [this](TWaveBuffer* b) { Push(b); }, code);
    if (!device) {
        errorCode = code;
        errorText = nullptr;
        return false;
    }
    const unsigned frames =
        std::max<unsigned>(1, static_cast<unsigned>(static_cast<unsigned long long>(bufferMs) * rate / 1000));
    bufferBytes = frames * format.BlockAlign();
    try {
        memory.assign(static_cast<std::size_t>(BufferCount) * bufferBytes, 0);
        buffers = std::vector<TWaveBuffer>(BufferCount);
    } catch (const std::bad_alloc&) {
        ReleaseDevice();
        return Fail(Texts().noMemory);
    }
    for (unsigned i = 0; i < BufferCount; ++i) {
        buffers[i].Data = memory.data() + static_cast<std::size_t>(i) * bufferBytes;
        buffers[i].Length = bufferBytes;
        code = device->AddBuffer(&buffers[i]);
        if (code != WAVE_NOERROR) {
            ReleaseDevice();
            errorCode = code;
            errorText = nullptr;
            return false;
        }
    }
    stopFlag = false;
    try {
        thread = std::thread([this] { CaptureThread(); });
    } catch (const std::system_error&) {
        ReleaseDevice();
        return Fail("Can't create a new thread.");
    }
    code = device->Start();
    if (code != WAVE_NOERROR) {
        Stop();
        errorCode = code;
        errorText = nullptr;
        return false;
    }
    return true;
}

void TWaveRecorder::Push(TWaveBuffer* buffer)
{
    if (buffer && stopping.load() && (buffer->Flags.load() & TWaveBuffer::Failed) &&
        stopper.load() == std::this_thread::get_id() && GetWaveStreamsLetGoHere() != letGoBeforeStop.load())
        stopHung = true;
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(buffer);
    }
    queueChanged.notify_one();
}

void TWaveRecorder::CaptureThread()
{
    // Once the device has failed, what it handed back before is handed on, and then the thread ends: the
    // device hands back everything it held when it fails, and takes nothing more.
    bool lost = false;
    for (;;) {
        TWaveBuffer* b;
        {
            std::unique_lock lock(queueMutex);
            if (lost && queue.empty())
                break;
            queueChanged.wait(lock, [this] { return !queue.empty(); });
            b = queue.front();
            queue.pop_front();
        }
        if (!b) {
            // The quit message. A device whose stream did not stop in time may have held no buffer to hand back
            // failed: it failed all the same.
            if (lost || stopHung.load())
                break;
            return;
        }
        const unsigned bytes = b->BytesRecorded.load();
        const bool failedBuffer = (b->Flags.load() & TWaveBuffer::Failed) != 0;
        if (bytes > 0 || !failedBuffer) {
            consumer->ProcessBuffer(b->Data, bytes);
            meter->Process(b->Data, bytes);
        }
        if (failedBuffer)
            lost = true;
        if (lost || stopFlag.load())
            continue;
        // A buffer the device refuses is dropped without an error, unless the device has failed.
        if (device->AddBuffer(b) == WAVE_ERROR)
            lost = true;
    }
    // The device is gone: nothing more will come, and the meter falls to silence rather than stand at the last
    // level it read. Stop joins the thread and keeps the error.
    meter->Reset();
    DeviceFailed();
}

void TWaveRecorder::DeviceFailed()
{
    failureCode = stopHung.load() ? WAVE_HUNG : WAVE_LOST;
    failed = true;
    if (failureHandler)
        failureHandler();
}

void TWaveRecorder::Stop()
{
    if (thread.joinable()) {
        stopFlag = true;
        stopHung = false;
        stopper = std::this_thread::get_id();
        letGoBeforeStop = GetWaveStreamsLetGoHere();
        stopping = true;
        // The device hands back what it holds, before the quit message; one whose stream does not stop in time
        // hands it back failed (it may hold none).
        device->Reset();
        if (GetWaveStreamsLetGoHere() != letGoBeforeStop.load())
            stopHung = true;
        Push(nullptr);
        thread.join();
        stopping = false;
        ReleaseDevice();
        if (failed.load()) {
            errorCode = failureCode.load();
            errorText = nullptr;
        }
    }
    meter->Reset();
}

void TWaveRecorder::ReleaseDevice()
{
    if (device) {
        device->Reset();
        device.reset();
    }
    {
        std::lock_guard lock(queueMutex);
        queue.clear();
    }
    buffers.clear();
    memory.clear();
    memory.shrink_to_fit();
}

bool TWaveRecorder::SetDevice(unsigned index)
{
    errorText = nullptr;
    errorCode = 0;
    int id = -1;
    if (index != 0) {
        if (index >= GetWaveInDeviceCount())
            return Fail(Texts().outOfRange);
        id = static_cast<int>(index) - 1;
    }
    if (id == deviceId)
        return true;
    const bool running = IsRunning();
    Stop();
    deviceId = id;
    // Capture that cannot start again on the new device stays stopped; the device's error says why.
    if (running)
        Start();
    return true;
}

unsigned TWaveRecorder::GetError() const
{
    if (errorCode == WAVE_BADDEVICEID && GetWaveInDeviceCount() == 1)
        return WAVE_NODRIVER;
    return errorCode;
}

std::string TWaveRecorder::GetErrorText() const
{
    if (errorText)
        return errorText;
    const unsigned code = GetError();
    return code ? WaveErrorText(code, false) : std::string();
}
