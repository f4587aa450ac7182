/*
 * Produces sound data for tests and measures what comes back. One half builds bytes in memory: a
 * sine becomes 16-bit samples, then little-endian bytes, then chunks collected by a RIFF builder
 * that writes its header last, when the size is known. The other half passes samples through
 * FFmpeg, converting them to the encoder's format, encoding block by block and writing the packets
 * to a container file. Two readers close the loop by pulling a chunk out of a file image and
 * estimating a tone's frequency from samples.
 */
#include "tests/support/AudioFixtures.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace zarn::test {

namespace {

// Copies exactly four characters and no terminator, so shorter ids need trailing blanks, as in
// "fmt ".
void PutId(std::vector<unsigned char>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(id[i]));
}

} // namespace

// The amplitude has to stay within the 16-bit range, since the rounded value is narrowed without
// clamping. At rate 8000 and 1000 Hz, frame 2 lies at a quarter period and gets the full
// amplitude.
std::vector<int16_t> SineSamples(unsigned rate, unsigned channels, unsigned frames, double frequency, double amplitude)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (unsigned i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
        for (unsigned c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] = v;
    }
    return s;
}

std::vector<unsigned char> Pcm16Bytes(const std::vector<int16_t>& samples)
{
    std::vector<unsigned char> b;
    b.reserve(samples.size() * 2);
    // The cast to unsigned keeps the bit pattern, so -2 is written as FE FF.
    for (int16_t v : samples)
        AppendLe16(b, static_cast<uint16_t>(v));
    return b;
}

RiffBuilder& RiffBuilder::Chunk(const char* id, const std::vector<unsigned char>& contents)
{
    PutId(body_, id);
    AppendLe32(body_, static_cast<uint32_t>(contents.size()));
    body_.insert(body_.end(), contents.begin(), contents.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size field: 3 bytes of
    // contents give a size of 3 but take up 4.
    if (contents.size() % 2)
        body_.push_back(0);
    return *this;
}

RiffBuilder& RiffBuilder::ChunkWithSize(const char* id, uint32_t declaredSize,
                                        const std::vector<unsigned char>& contents)
{
    PutId(body_, id);
    AppendLe32(body_, declaredSize);
    body_.insert(body_.end(), contents.begin(), contents.end());
    return *this;
}

// Appends bytes with no id, size or padding, for stray data or a hand-made chunk header.
RiffBuilder& RiffBuilder::Raw(const std::vector<unsigned char>& bytes)
{
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<unsigned char> RiffBuilder::Build() const
{
    // The RIFF size counts the four bytes of the form id but not the eight bytes before it. An
    // empty body gives 4, in a file of 12 bytes.
    return Build(static_cast<uint32_t>(body_.size() + 4));
}

std::vector<unsigned char> RiffBuilder::Build(uint32_t riffSize) const
{
    std::vector<unsigned char> b;
    PutId(b, "RIFF");
    AppendLe32(b, riffSize);
    PutId(b, form_.c_str());
    b.insert(b.end(), body_.begin(), body_.end());
    return b;
}

// Writes 16 bytes, or 18 plus the extra bytes when withExtraSize is set; extra is ignored
// otherwise. The fields are not checked against each other, so contradictory headers can be made.
std::vector<unsigned char> FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                                    uint16_t blockAlign, uint16_t bits, bool withExtraSize,
                                    const std::vector<unsigned char>& extra)
{
    std::vector<unsigned char> b;
    AppendLe16(b, tag);
    AppendLe16(b, channels);
    AppendLe32(b, rate);
    AppendLe32(b, bytesPerSecond);
    AppendLe16(b, blockAlign);
    AppendLe16(b, bits);
    if (withExtraSize) {
        AppendLe16(b, static_cast<uint16_t>(extra.size()));
        b.insert(b.end(), extra.begin(), extra.end());
    }
    return b;
}

std::vector<unsigned char> PcmWav(uint32_t rate, uint16_t channels, uint16_t bits,
                                  const std::vector<unsigned char>& data)
{
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate becomes 176400.
    // Bit depths are rounded down to whole bytes.
    auto align = static_cast<uint16_t>(channels * (bits / 8));
    return RiffBuilder()
        .Chunk("fmt ", FmtChunk(1, channels, rate, rate * align, align, bits))
        .Chunk("data", data)
        .Build();
}

bool EncodeWav(const std::string& path, const char* encoder, int rate, int channels,
               const std::vector<int16_t>& samples, int64_t bitRate)
{
    return EncodeAudioFile(path, "wav", encoder, rate, channels, samples, bitRate);
}

bool HasAudioEncoder(const char* encoder)
{
    return avcodec_find_encoder_by_name(encoder) != nullptr;
}

// Sets up encoder, container and converter, feeds the samples in blocks, flushes, and writes the
// trailer. The result is true only if all of that succeeded; after a failure a partial file may
// remain at path.
bool EncodeAudioFile(const std::string& path, const char* muxer, const char* encoder, int rate, int channels,
                     const std::vector<int16_t>& samples, int64_t bitRate)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    AVFormatContext* fmt = nullptr;
    if (!codec || avformat_alloc_output_context2(&fmt, nullptr, muxer, path.c_str()) < 0)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(fmt, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwrContext* swr = nullptr;
    bool ok = false;
    bool failed = false;
    // Writes out every packet the encoder has ready and stops when it wants more input or has
    // ended. Timestamps are converted with the stream's time base as it is at that moment, because
    // writing the header may have changed it. The write call takes over the packet's data, so the
    // packet can be reused without being released here.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = 0;
            if (av_interleaved_write_frame(fmt, packet) < 0)
                failed = true;
        }
    };
    // The loop runs once; break serves as a jump to the cleanup below, whose free functions accept
    // pointers that were never set.
    do {
        if (!ctx || !stream || !frame || !packet)
            break;
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (bitRate)
            ctx->bit_rate = bitRate;
        ctx->time_base = AVRational{1, rate};
        // Some containers keep the codec's setup data in their own header. The encoder has to know
        // this before it is opened.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ctx, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, ctx) < 0)
            break;
        stream->time_base = ctx->time_base;
        if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(fmt, nullptr) < 0)
            break;
        // Only the sample format changes, while rate and layout stay the same, so a conversion
        // must return as many frames as it was given. The check in the loop relies on this.
        if (swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, rate, &ctx->ch_layout, AV_SAMPLE_FMT_S16, rate,
                                0, nullptr) < 0 ||
            swr_init(swr) < 0)
            break;
        // A frame size of 0, as PCM encoders report, means that any length will do, and 1024 is
        // used. With a fixed size of 1152, 2500 frames go out as 1152, 1152 and 196, the last one
        // filled up to 1152.
        const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || ctx->frame_size <= 0;
        const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        const size_t total = samples.size() / static_cast<size_t>(channels);
        int64_t pts = 0;
        for (size_t at = 0; at < total && !failed; at += static_cast<size_t>(frameSize)) {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(frameSize), total - at));
            // Encoders with a fixed frame size get their last frame padded with silence.
            const int count = variable ? n : frameSize;
            std::vector<int16_t> block(static_cast<size_t>(count) * channels, 0);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at * channels), static_cast<size_t>(n) * channels,
                        block.begin());
            frame->nb_samples = count;
            frame->format = ctx->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            const auto* in = reinterpret_cast<const uint8_t*>(block.data());
            if (av_frame_get_buffer(frame, 0) < 0 || swr_convert(swr, frame->data, count, &in, count) != count) {
                failed = true;
                break;
            }
            // The time base is 1/rate, so timestamps simply count sample frames.
            frame->pts = pts;
            pts += count;
            if (avcodec_send_frame(ctx, frame) < 0)
                failed = true;
            // Releasing the frame also clears its fields, which is why size, format, rate and
            // layout are set again on every pass.
            av_frame_unref(frame);
            drain();
        }
        if (failed)
            break;
        // A null frame tells the encoder that the input has ended. The packets it was still
        // holding back must be drained before the trailer is written.
        avcodec_send_frame(ctx, nullptr);
        drain();
        ok = !failed && av_write_trailer(fmt) >= 0;
    } while (false);
    swr_free(&swr);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    // Still null if an earlier step failed before the file was opened. The file has to be closed
    // while the context that holds the handle exists.
    if (fmt->pb)
        avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

std::vector<unsigned char> FindChunk(const std::vector<unsigned char>& file, const char* id)
{
    // Skips the RIFF id, the size and the form id. None of them is checked.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = Le32(&file[at + 4]);
        size_t start = at + 8;
        // A chunk that claims more than the file holds yields only the bytes that are there.
        size_t end = std::min<size_t>(file.size(), start + size);
        if (std::memcmp(&file[at], id, 4) == 0)
            return {file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end)};
        // Steps over the pad byte of an odd chunk: from offset 12 with size 3, the next header is
        // at 12 + 8 + 3 + 1 = 24.
        at = start + size + (size & 1);
    }
    return {};
}

double ZeroCrossingFrequency(const std::vector<int16_t>& samples, unsigned channels, unsigned channel, unsigned rate)
{
    // Rising crossings with hysteresis, so that coding noise around silence does not count.
    size_t frames = samples.size() / channels;
    int peak = 0;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i * channels + channel])));
    // A quarter of the channel's own peak, so the measurement adapts to the level: a peak of 8000
    // gives 2000. The signal must fall below -2000 and then rise above 2000 to count once.
    const int threshold = peak / 4;
    long first = -1, last = -1, crossings = 0;
    bool low = false;
    for (size_t i = 0; i < frames; ++i) {
        int v = samples[i * channels + channel];
        if (v < -threshold)
            low = true;
        else if (low && v > threshold) {
            low = false;
            // The first crossing only marks the start, so crossings counts whole periods.
            // Crossings at frames 10, 18 and 26 at rate 8000 give 2 * 8000 / 16 = 1000 Hz.
            if (first < 0)
                first = static_cast<long>(i);
            else
                ++crossings;
            last = static_cast<long>(i);
        }
    }
    // With fewer than two rising crossings there is no full period to measure, and first and last
    // would give a zero divisor.
    if (crossings == 0)
        return 0;
    return static_cast<double>(crossings) * rate / static_cast<double>(last - first);
}

} // namespace zarn::test
