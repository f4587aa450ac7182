#include "platform/WMReader.h"

#include "platform/ByteOrder.h"
#include "platform/FfmpegApi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

constexpr AVRational HundredNs = {1, 10000000};

std::atomic<int> availabilityOverride{-1};

std::mutex factoryMutex;
std::function<std::shared_ptr<IWMSyncReader>()> readerFactory;

bool DetectWMSupport()
{
    const char* off = std::getenv("ZARN_NO_WMA");
    if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0)
        return false;
    if (!LoadFfmpeg())
        return false;
    return Ffmpeg().av_find_input_format("asf") != nullptr &&
        Ffmpeg().avcodec_find_decoder(AV_CODEC_ID_WMAV1) != nullptr &&
        Ffmpeg().avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr;
}

WMResult FromAVError(int err, WMResult otherwise)
{
    if (err == AVERROR(ENOMEM))
        return WM_E_OUTOFMEMORY;
    if (err == AVERROR(EINVAL))
        return WM_E_INVALIDARG;
    return otherwise;
}

class TWMSyncReaderFF final : public IWMSyncReader {
public:
    ~TWMSyncReaderFF() override
    {
        Ffmpeg().swr_free(&swr);
        Ffmpeg().av_frame_free(&frame);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().avcodec_free_context(&decoder);
        Ffmpeg().avformat_close_input(&format);
        Ffmpeg().av_channel_layout_uninit(&swrLayout);
    }

    WMResult Open(const char* path) override
    {
        if (format != nullptr)
            return WM_E_INVALID_REQUEST;
        if (path == nullptr)
            return WM_E_INVALIDARG;
        if (WMHasContentEncryption(path))
            return WM_E_PROTECTED_CONTENT;
        const AVInputFormat* asf = Ffmpeg().av_find_input_format("asf");
        if (asf == nullptr)
            return WM_E_UNEXPECTED;
        int err = Ffmpeg().avformat_open_input(&format, path, asf, nullptr);
        if (err < 0) {
            format = nullptr;
            return FromAVError(err, WM_E_FILE_OPEN_FAILED);
        }
        packet = Ffmpeg().av_packet_alloc();
        frame = Ffmpeg().av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return WM_E_OUTOFMEMORY;
        return WM_OK;
    }

    WMResult GetStreamCount(uint32_t& count) override
    {
        if (format == nullptr)
            return WM_E_INVALID_REQUEST;
        count = format->nb_streams;
        return WM_OK;
    }

    WMResult GetStream(uint32_t index, uint16_t& streamNumber, WMStreamType& type) override
    {
        if (format == nullptr)
            return WM_E_INVALID_REQUEST;
        if (index >= format->nb_streams)
            return WM_E_INVALIDARG;
        streamNumber = NumberOf(index);
        switch (format->streams[index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            type = WMStreamType::Audio;
            break;
        case AVMEDIA_TYPE_VIDEO:
            type = WMStreamType::Video;
            break;
        default:
            type = WMStreamType::Other;
            break;
        }
        return WM_OK;
    }

    WMResult SetReadStreamSamples(uint16_t streamNumber, bool compressed) override
    {
        if (format == nullptr)
            return WM_E_INVALID_REQUEST;
        if (compressed)
            return WM_E_INVALIDARG;
        int index = IndexOf(streamNumber);
        if (index < 0)
            return WM_E_INVALIDARG;
        AVStream* st = format->streams[index];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return WM_E_INVALID_REQUEST;
        const AVCodec* codec = Ffmpeg().avcodec_find_decoder(st->codecpar->codec_id);
        if (codec == nullptr)
            return WM_E_INVALID_OUTPUT_FORMAT;
        AVCodecContext* ctx = Ffmpeg().avcodec_alloc_context3(codec);
        if (ctx == nullptr)
            return WM_E_OUTOFMEMORY;
        int err = Ffmpeg().avcodec_parameters_to_context(ctx, st->codecpar);
        if (err >= 0)
            err = Ffmpeg().avcodec_open2(ctx, codec, nullptr);
        if (err < 0 || ctx->sample_rate <= 0 || ctx->ch_layout.nb_channels <= 0 ||
            ctx->ch_layout.nb_channels > 0xFFFF) {
            Ffmpeg().avcodec_free_context(&ctx);
            return err == AVERROR(ENOMEM) ? WM_E_OUTOFMEMORY : WM_E_INVALID_OUTPUT_FORMAT;
        }
        Ffmpeg().avcodec_free_context(&decoder);
        decoder = ctx;
        audioIndex = index;
        outRate = decoder->sample_rate;
        outChannels = decoder->ch_layout.nb_channels;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        // Sample times count from the first decoded sample, wherever the file's clock starts.
        origin = 0;
        if (!WMFailed(Rewind())) {
            Decoded first;
            if (!WMFailed(Decode(first)))
                origin = first.time;
        }
        Rewind();
        return WM_OK;
    }

    WMResult SetRange(uint64_t start, int64_t /*duration*/) override
    {
        if (decoder == nullptr)
            return WM_E_INVALID_REQUEST;
        start = std::min<uint64_t>(start, INT64_MAX / 2);
        // The demuxer may land after the time asked for (its index is coarse, and the decoder needs a
        // frame to settle); step back until the first sample begins at or before the start.
        const AVStream* st = format->streams[audioIndex];
        for (uint64_t back = 0;; back = back == 0 ? 5000000 : back * 2) {
            if (back >= start)
                break;
            int64_t ts = Ffmpeg().av_rescale_q(static_cast<int64_t>(start + origin - back), HundredNs, st->time_base);
            if (Ffmpeg().av_seek_frame(format, audioIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
                continue;
            Restart(start);
            Decoded first;
            WMResult r = Decode(first);
            if (!WMFailed(r) && first.time <= start) {
                pending = std::move(first);
                hasPending = true;
                return WM_OK;
            }
        }
        WMResult r = Rewind();
        skipUntil = start;
        return r;
    }

    WMResult GetNextSample(uint16_t streamNumber, std::unique_ptr<TWMSample>& sample, uint64_t& sampleTime,
                           uint64_t& sampleDuration, uint32_t& flags, uint32_t& outputNumber,
                           uint16_t& sampleStreamNumber) override
    {
        if (decoder == nullptr)
            return WM_E_INVALID_REQUEST;
        if (streamNumber != 0 && streamNumber != NumberOf(audioIndex))
            return WM_E_INVALIDARG;
        Decoded next;
        for (;;) {
            if (hasPending) {
                next = std::move(pending);
                hasPending = false;
            } else if (WMResult r = Decode(next); WMFailed(r)) {
                return r;
            }
            if (!next.bytes.empty() && next.time + next.duration > skipUntil)
                break;
        }
        sample = std::make_unique<TWMSample>(std::move(next.bytes));
        sampleTime = next.time;
        sampleDuration = next.duration;
        flags = 0;
        outputNumber = static_cast<uint32_t>(audioIndex);
        sampleStreamNumber = NumberOf(audioIndex);
        return WM_OK;
    }

    WMResult GetOutputMediaType(uint32_t outputNumber, WMMediaType& type) override
    {
        if (decoder == nullptr || outputNumber != static_cast<uint32_t>(audioIndex))
            return WM_E_INVALIDARG;
        type = WMMediaType{};
        type.isWaveFormat = true;
        type.formatTag = 1;
        type.channels = static_cast<uint16_t>(outChannels);
        type.samplesPerSec = static_cast<uint32_t>(outRate);
        type.bitsPerSample = 16;
        type.blockAlign = static_cast<uint16_t>(outChannels * 2);
        type.avgBytesPerSec = type.samplesPerSec * type.blockAlign;
        return WM_OK;
    }

    WMResult GetAttributeByName(uint16_t streamNumber, const char* name, uint64_t& value) override
    {
        if (format == nullptr)
            return WM_E_INVALID_REQUEST;
        if (name == nullptr || std::strcmp(name, "Duration") != 0)
            return WM_E_ATTRIBUTE_NOT_FOUND;
        // The length the file's header states; a file that states none has no duration.
        int64_t longest = 0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (streamNumber != 0 && NumberOf(static_cast<int>(i)) != streamNumber)
                continue;
            const AVStream* st = format->streams[i];
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                longest = std::max(longest, Ffmpeg().av_rescale_q(st->duration, st->time_base, HundredNs));
        }
        if (longest <= 0)
            return WM_E_ATTRIBUTE_NOT_FOUND;
        value = static_cast<uint64_t>(longest);
        return WM_OK;
    }

private:
    uint16_t NumberOf(int index) const
    {
        int id = format->streams[index]->id;
        return static_cast<uint16_t>(id >= 1 && id <= 127 ? id : index + 1);
    }

    int IndexOf(uint16_t streamNumber) const
    {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (NumberOf(static_cast<int>(i)) == streamNumber)
                return static_cast<int>(i);
        return -1;
    }

    struct Decoded {
        std::vector<uint8_t> bytes;
        uint64_t time = 0; // from the first sample of the stream
        uint64_t duration = 0;
    };

    // Back to the start of the data, decoding afresh.
    WMResult Rewind()
    {
        int err = Ffmpeg().av_seek_frame(format, audioIndex, 0, AVSEEK_FLAG_BACKWARD);
        if (err < 0)
            err = Ffmpeg().avformat_seek_file(format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
        Restart(0);
        return err < 0 ? FromAVError(err, WM_E_FAIL) : WM_OK;
    }

    void Restart(uint64_t start)
    {
        Ffmpeg().avcodec_flush_buffers(decoder);
        Ffmpeg().swr_free(&swr);
        demuxEnded = false;
        hasPending = false;
        skipUntil = start;
        nextTime = 0;
    }

    // The next decoded frame of the selected stream.
    WMResult Decode(Decoded& out)
    {
        for (;;) {
            int err = Ffmpeg().avcodec_receive_frame(decoder, frame);
            if (err == 0) {
                out.bytes.clear();
                WMResult r = Convert(out.bytes);
                out.time = FrameTime();
                int rate = frame->sample_rate > 0 ? frame->sample_rate : outRate;
                out.duration = static_cast<uint64_t>(frame->nb_samples) * 10000000u / static_cast<unsigned>(rate);
                Ffmpeg().av_frame_unref(frame);
                nextTime = out.time + out.duration;
                return r;
            }
            if (err == AVERROR_EOF)
                return WM_E_NO_MORE_SAMPLES;
            if (err != AVERROR(EAGAIN))
                return FromAVError(err, WM_E_FAIL);
            if (demuxEnded)
                return WM_E_NO_MORE_SAMPLES;
            err = Ffmpeg().av_read_frame(format, packet);
            if (err < 0) {
                demuxEnded = true;
                Ffmpeg().avcodec_send_packet(decoder, nullptr); // drain what the decoder still holds
                continue;
            }
            if (packet->stream_index == audioIndex)
                Ffmpeg().avcodec_send_packet(decoder, packet); // a packet the decoder refuses is skipped
            Ffmpeg().av_packet_unref(packet);
        }
    }

    uint64_t FrameTime() const
    {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            return nextTime;
        int64_t t = Ffmpeg().av_rescale_q(ts, format->streams[audioIndex]->time_base, HundredNs);
        return t > static_cast<int64_t>(origin) ? static_cast<uint64_t>(t) - origin : 0;
    }

    // The frame as interleaved signed 16-bit PCM in the output rate and channel count.
    WMResult Convert(std::vector<uint8_t>& bytes)
    {
        if (frame->nb_samples <= 0)
            return WM_OK;
        AVChannelLayout inLayout{};
        if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            Ffmpeg().av_channel_layout_copy(&inLayout, &frame->ch_layout);
        else
            Ffmpeg().av_channel_layout_default(
                &inLayout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : outChannels);
        int inRate = frame->sample_rate > 0 ? frame->sample_rate : outRate;
        if (swr == nullptr || frame->format != swrFormat || inRate != swrRate ||
            Ffmpeg().av_channel_layout_compare(&inLayout, &swrLayout) != 0) {
            Ffmpeg().swr_free(&swr);
            AVChannelLayout outLayout{};
            Ffmpeg().av_channel_layout_default(&outLayout, outChannels);
            int err = Ffmpeg().swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                                   static_cast<AVSampleFormat>(frame->format), inRate, 0, nullptr);
            if (err >= 0)
                err = Ffmpeg().swr_init(swr);
            Ffmpeg().av_channel_layout_uninit(&outLayout);
            if (err < 0) {
                Ffmpeg().swr_free(&swr);
                Ffmpeg().av_channel_layout_uninit(&inLayout);
                return FromAVError(err, WM_E_INVALID_OUTPUT_FORMAT);
            }
            swrFormat = frame->format;
            swrRate = inRate;
            Ffmpeg().av_channel_layout_uninit(&swrLayout);
            Ffmpeg().av_channel_layout_copy(&swrLayout, &inLayout);
        }
        Ffmpeg().av_channel_layout_uninit(&inLayout);
        int capacity = Ffmpeg().swr_get_out_samples(swr, frame->nb_samples);
        if (capacity <= 0)
            return WM_OK;
        bytes.resize(static_cast<size_t>(capacity) * static_cast<size_t>(outChannels) * 2);
        uint8_t* out = bytes.data();
        int done = Ffmpeg().swr_convert(swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
        if (done < 0)
            return FromAVError(done, WM_E_FAIL);
        bytes.resize(static_cast<size_t>(done) * static_cast<size_t>(outChannels) * 2);
        return WM_OK;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int audioIndex = -1;
    int outRate = 0;
    int outChannels = 0;
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};
    bool demuxEnded = false;
    uint64_t origin = 0;    // file time of the first decoded sample
    uint64_t skipUntil = 0; // samples that end at or before this time are not delivered
    uint64_t nextTime = 0;  // time of a sample whose frame carries no time stamp
    Decoded pending;        // decoded while positioning, delivered next
    bool hasPending = false;
};

// GUIDs as they are stored in the file (first three fields little-endian).
constexpr uint8_t AsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t AsfContentEncryptionGuid[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                  0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB6, 0xA5, 0xDB};
constexpr uint8_t AsfExtContentEncryptionGuid[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                     0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

} // namespace

bool WMHasContentEncryption(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t head[30];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, AsfHeaderGuid, 16) != 0)
        return false;
    const uint64_t headerEnd = Le64(head + 16);
    uint64_t offset = sizeof head;
    // The header's objects follow one another; each starts with its GUID and its size (24 bytes).
    while (offset + 24 <= headerEnd) {
        uint8_t object[24];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(object), sizeof object))
            return false;
        if (std::memcmp(object, AsfContentEncryptionGuid, 16) == 0 ||
            std::memcmp(object, AsfExtContentEncryptionGuid, 16) == 0)
            return true;
        uint64_t size = Le64(object + 16);
        if (size < 24 || size > headerEnd - offset)
            return false;
        offset += size;
    }
    return false;
}

bool IsWMAvailable()
{
    int mode = availabilityOverride.load();
    if (mode >= 0)
        return mode != 0;
    static const bool available = DetectWMSupport();
    return available;
}

void SetWMAvailabilityOverride(int mode)
{
    availabilityOverride.store(mode < 0 ? -1 : (mode != 0 ? 1 : 0));
}

WMResult WMCreateSyncReader(std::shared_ptr<IWMSyncReader>& reader)
{
    std::function<std::shared_ptr<IWMSyncReader>()> factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = readerFactory;
    }
    if (!factory && !LoadFfmpeg()) {
        reader.reset();
        return WM_E_FAIL;
    }
    reader = factory ? factory() : std::make_shared<TWMSyncReaderFF>();
    return reader ? WM_OK : WM_E_OUTOFMEMORY;
}

void SetWMSyncReaderFactory(std::function<std::shared_ptr<IWMSyncReader>()> factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    readerFactory = std::move(factory);
}
