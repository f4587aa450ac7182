/*
 * Decodes audio in the format that a "fmt " description names to 8 or 16-bit PCM, using FFmpeg.
 * ParseDescription picks the codec and OpenDecoder sets it up. Convert then splits the source with
 * a parser or by the block size and feeds it to Decode, whose frames go through the sample
 * converter into a pending buffer, from which Emit fills the caller's destination. Output that
 * doesn't fit stays pending for the next call. Convert needs a successful Open first; Reset drops
 * the buffered data but keeps the decoder open.
 */
#include "platform/CodecSession.h"

#include "platform/ByteOrder.h"
#include "platform/FfmpegApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t TagPcm = 0x0001;
constexpr std::uint16_t TagFloat = 0x0003;
constexpr std::uint16_t TagExtensible = 0xFFFE;
constexpr int MaxChannels = 256;
constexpr unsigned MaxDestination = 8u << 20;

// The fields of a "fmt " description that matter to a decoder.
struct TDescription {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    // Points into the bytes given to ParseDescription, which must therefore outlive this struct.
    const std::uint8_t* extra = nullptr;
    std::size_t extraSize = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

AVCodecID PcmCodec(std::uint16_t tag, unsigned bits)
{
    if (tag == TagPcm) {
        switch (bits) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 16:
            return AV_CODEC_ID_PCM_S16LE;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    switch (bits) {
    case 32:
        return AV_CODEC_ID_PCM_F32LE;
    case 64:
        return AV_CODEC_ID_PCM_F64LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// The sub-format of an extensible description is a GUID whose first four bytes hold a plain format tag
// when the rest is the standard base.
std::uint16_t ExtensibleTag(const TDescription& d)
{
    static const std::uint8_t base[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The extra bytes hold 2 bytes of valid bits, a 4-byte channel mask and the 16-byte GUID, 22
    // in all, so the GUID starts at 6. A result of 0 makes ParseDescription refuse the
    // description.
    if (d.extraSize < 22)
        return 0;
    const std::uint8_t* guid = d.extra + 6;
    if (std::memcmp(guid + 4, base, sizeof base) != 0 || Le16(guid + 2) != 0)
        return 0;
    return Le16(guid);
}

bool ParseDescription(const std::uint8_t* fmt, std::size_t size, TDescription& d)
{
    // Every use of a decoder begins here: plain PCM files never load FFmpeg.
    if (!fmt || size < 16 || !LoadFfmpeg())
        return false;
    d.tag = Le16(fmt);
    d.channels = Le16(fmt + 2);
    d.rate = Le32(fmt + 4);
    d.bytesPerSecond = Le32(fmt + 8);
    d.blockAlign = Le16(fmt + 12);
    d.bits = Le16(fmt + 14);
    if (size >= 18) {
        d.extra = fmt + 18;
        // The stored size is limited to the bytes present: a 20-byte description that claims 22
        // extra bytes gets 20 - 18 = 2.
        d.extraSize = std::min<std::size_t>(Le16(fmt + 16), size - 18);
    }
    // Convert divides by blockAlign and Size by bytesPerSecond, so zero is refused here. The rate
    // must fit the int that FFmpeg keeps it in.
    if (d.channels == 0 || d.channels > MaxChannels || d.rate == 0 || d.rate > INT32_MAX || d.blockAlign == 0 ||
        d.bytesPerSecond == 0)
        return false;
    std::uint16_t tag = d.tag == TagExtensible ? ExtensibleTag(d) : d.tag;
    if (tag == TagPcm || tag == TagFloat)
        d.codec = PcmCodec(tag, d.bits);
    else if (tag != 0) {
        const AVCodecTag* const tables[] = {Ffmpeg().avformat_get_riff_audio_tags(), nullptr};
        d.codec = Ffmpeg().av_codec_get_id(tables, tag);
    }
    return d.codec != AV_CODEC_ID_NONE && Ffmpeg().avcodec_find_decoder(d.codec) != nullptr;
}

struct TContextDeleter {
    void operator()(AVCodecContext* c) const { Ffmpeg().avcodec_free_context(&c); }
};
using TContextPtr = std::unique_ptr<AVCodecContext, TContextDeleter>;

TContextPtr OpenDecoder(const TDescription& d)
{
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(d.codec);
    if (!codec)
        return nullptr;
    TContextPtr ctx(Ffmpeg().avcodec_alloc_context3(codec));
    if (!ctx)
        return nullptr;
    ctx->sample_rate = static_cast<int>(d.rate);
    Ffmpeg().av_channel_layout_default(&ctx->ch_layout, d.channels);
    ctx->block_align = d.blockAlign;
    ctx->bit_rate = static_cast<std::int64_t>(d.bytesPerSecond) * 8;
    ctx->bits_per_coded_sample = d.bits;
    if (d.extraSize > 0) {
        // FFmpeg decoders may read past the end of the extra data, so the copy has zeroed padding
        // behind it. The context owns the copy and frees it.
        ctx->extradata = static_cast<std::uint8_t*>(Ffmpeg().av_mallocz(d.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata)
            return nullptr;
        std::memcpy(ctx->extradata, d.extra, d.extraSize);
        ctx->extradata_size = static_cast<int>(d.extraSize);
    }
    if (Ffmpeg().avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// Frame-synchronised codecs whose packets are found by a parser rather than by the block size.
bool NeedsParser(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_DTS:
        return true;
    default:
        return false;
    }
}

} // namespace

struct TCodecSession::TImpl {
    TDescription desc;
    // desc.extra points in here, so these bytes must not change while the session is open.
    std::vector<std::uint8_t> descBytes;
    TPcmFormat pcm;
    TContextPtr ctx;
    AVCodecParserContext* parser = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // True when the codec has a fixed number of bits per sample. Output then grows in step with
    // the source, so all whole blocks can go in one packet.
    bool pcmLike = false;
    // Set once the decoder has been told that the stream ended; it takes no more data until it is
    // flushed.
    bool drained = false;
    // Converter input as last configured.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};
    std::vector<std::uint8_t> pending;
    std::size_t pendingPos = 0;
    std::vector<std::uint8_t> parseBuffer;

    // These FFmpeg functions accept null, so an object left half built by a failed Open can be
    // destroyed too. The decoder context goes afterwards, with its smart pointer.
    ~TImpl()
    {
        Ffmpeg().av_parser_close(parser);
        Ffmpeg().swr_free(&swr);
        Ffmpeg().av_frame_free(&frame);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().av_channel_layout_uninit(&swrLayout);
    }

    std::size_t Emit(std::uint8_t* dst, std::size_t cap)
    {
        std::size_t n = std::min(cap, pending.size() - pendingPos);
        if (n)
            std::memcpy(dst, pending.data() + pendingPos, n);
        pendingPos += n;
        if (pendingPos == pending.size()) {
            pending.clear();
            pendingPos = 0;
        }
        return n;
    }

    // Keeps the converter while frames look alike and rebuilds it when their format, rate or
    // channel layout changes, even in mid-stream.
    bool SetupConverter(const AVFrame* f)
    {
        if (swr && swrFormat == f->format && swrRate == f->sample_rate &&
            Ffmpeg().av_channel_layout_compare(&swrLayout, &f->ch_layout) == 0)
            return true;
        Ffmpeg().swr_free(&swr);
        Ffmpeg().av_channel_layout_uninit(&swrLayout);
        swrFormat = -1;
        AVChannelLayout in{};
        // The converter needs a definite layout, so an unspecified or invalid one is replaced by
        // the default for its channel count.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || Ffmpeg().av_channel_layout_check(&f->ch_layout) == 0)
            Ffmpeg().av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else if (Ffmpeg().av_channel_layout_copy(&in, &f->ch_layout) < 0)
            return false;
        AVChannelLayout out{};
        Ffmpeg().av_channel_layout_default(&out, pcm.channels);
        // Sample format and channels only: the session never resamples. A stream whose frames disagree with
        // the description's rate keeps its samples (played at the description's rate, as the file says).
        int r = Ffmpeg().swr_alloc_set_opts2(&swr, &out, pcm.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                             f->sample_rate, &in, static_cast<AVSampleFormat>(f->format),
                                             f->sample_rate, 0, nullptr);
        Ffmpeg().av_channel_layout_uninit(&in);
        Ffmpeg().av_channel_layout_uninit(&out);
        if (r < 0 || Ffmpeg().swr_init(swr) < 0) {
            Ffmpeg().swr_free(&swr);
            return false;
        }
        swrFormat = f->format;
        swrRate = f->sample_rate;
        // Stores the frame's own layout, not the substitute in `in`, because the next frame's own
        // layout is compared with it.
        Ffmpeg().av_channel_layout_copy(&swrLayout, &f->ch_layout);
        return true;
    }

    // Appends converted samples to the pending output; a null frame drains the converter.
    void Append(const AVFrame* f)
    {
        if (f && (f->nb_samples <= 0 || f->ch_layout.nb_channels <= 0 || f->sample_rate <= 0 || !SetupConverter(f)))
            return;
        if (!swr)
            return;
        // This is an upper bound, so the buffer grows by it and is then cut to what was written.
        // With 4-byte blocks, a bound of 1152 and 1100 samples written, 4608 bytes are added and
        // 4400 kept. An error keeps none.
        int capacity = Ffmpeg().swr_get_out_samples(swr, f ? f->nb_samples : 0);
        if (capacity <= 0)
            return;
        std::size_t blockAlign = pcm.BlockAlign();
        std::size_t old = pending.size();
        pending.resize(old + static_cast<std::size_t>(capacity) * blockAlign);
        std::uint8_t* out = pending.data() + old;
        int got =
            Ffmpeg().swr_convert(swr, &out, capacity, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                                 f ? f->nb_samples : 0);
        pending.resize(old + static_cast<std::size_t>(std::max(got, 0)) * blockAlign);
    }

    // Empties the decoder after a packet; with frames left inside, it could refuse the next one.
    void ReceiveFrames()
    {
        while (Ffmpeg().avcodec_receive_frame(ctx.get(), frame) >= 0) {
            Append(frame);
            Ffmpeg().av_frame_unref(frame);
        }
    }

    void Decode(const std::uint8_t* data, std::size_t size)
    {
        if (drained) {
            Ffmpeg().avcodec_flush_buffers(ctx.get());
            drained = false;
        }
        if (Ffmpeg().av_new_packet(packet, static_cast<int>(size)) < 0)
            return;
        std::memcpy(packet->data, data, size);
        // A packet the decoder refuses (corrupt data) is skipped; decoding goes on with the next.
        if (Ffmpeg().avcodec_send_packet(ctx.get(), packet) >= 0)
            ReceiveFrames();
        Ffmpeg().av_packet_unref(packet);
    }

    // Takes the frames the decoder held back first, then the samples left in the converter. The
    // other way round, those late frames would come after the converter's flush.
    void Drain()
    {
        if (drained)
            return;
        if (Ffmpeg().avcodec_send_packet(ctx.get(), nullptr) >= 0)
            ReceiveFrames();
        drained = true;
        Append(nullptr);
    }

    // Returns the source bytes taken: parsing stops once the pending output reaches limit bytes.
    std::size_t Parse(const std::uint8_t* source, std::size_t size, std::size_t limit)
    {
        // Parsers read a little past their input, so it goes through a padded copy. A null input
        // flushes the parser's last frame.
        const std::size_t total = size;
        const std::uint8_t* data = nullptr;
        if (source) {
            parseBuffer.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            std::memcpy(parseBuffer.data(), source, size);
            data = parseBuffer.data();
        }
        do {
            std::uint8_t* out = nullptr;
            int outSize = 0;
            int step = Ffmpeg().av_parser_parse2(parser, ctx.get(), &out, &outSize, data, static_cast<int>(size),
                                                 AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (step < 0)
                break;
            if (data) {
                data += step;
                size -= static_cast<std::size_t>(step);
            }
            // When no packet comes out, the loop must end if the parser is being flushed or took
            // no bytes, or it could run for ever.
            if (outSize > 0) {
                Decode(out, static_cast<std::size_t>(outSize));
                if (data && pending.size() >= limit)
                    break;
            } else if (!data || step == 0)
                break;
        } while (data ? size > 0 : true);
        // The caller passes the rest again: if steps of 417 and 418 bytes out of 1000 fill the
        // output, 835 is returned and 165 wait.
        return data ? total - size : 0;
    }

    // The parser is replaced because it may hold part of a frame, and the converter because it may
    // hold delayed samples. Either would mix old audio into what is decoded next.
    void Restart()
    {
        Ffmpeg().avcodec_flush_buffers(ctx.get());
        drained = false;
        if (parser) {
            Ffmpeg().av_parser_close(parser);
            parser = Ffmpeg().av_parser_init(desc.codec);
        }
        Ffmpeg().swr_free(&swr);
        Ffmpeg().av_channel_layout_uninit(&swrLayout);
        swrFormat = -1;
        pending.clear();
        pendingPos = 0;
    }
};

TCodecSession::TCodecSession() = default;
TCodecSession::~TCodecSession() = default;

// Offers 16-bit PCM at the source's rate and channel count, and writes `pcm` only on success. The
// decoder is looked up but not opened, so Open can still fail.
bool TCodecSession::Suggest(const std::uint8_t* fmt, std::size_t fmtSize, TPcmFormat& pcm)
{
    TDescription d;
    if (!ParseDescription(fmt, fmtSize, d))
        return false;
    pcm.rate = d.rate;
    pcm.channels = d.channels;
    pcm.bits = 16;
    return true;
}

// Opens a decoder and discards it, so a true answer has been tried out. The rate must match
// because nothing here resamples; the channel count may differ, since the converter handles that.
bool TCodecSession::QueryOpen(const std::uint8_t* fmt, std::size_t fmtSize, const TPcmFormat& pcm)
{
    TDescription d;
    if (!ParseDescription(fmt, fmtSize, d) || pcm.rate != d.rate || pcm.channels == 0 || pcm.channels > MaxChannels ||
        (pcm.bits != 8 && pcm.bits != 16))
        return false;
    return OpenDecoder(d) != nullptr;
}

bool TCodecSession::Open(const std::uint8_t* fmt, std::size_t fmtSize, const TPcmFormat& pcm)
{
    Close();
    // Runs before TImpl is made because it loads FFmpeg, which ~TImpl calls even when Open gives
    // up. The session is already closed by now, so any failure leaves it closed.
    if (!QueryOpen(fmt, fmtSize, pcm))
        return false;
    auto impl = std::make_unique<TImpl>();
    // The description is parsed again from the session's own copy, so the caller's bytes needn't
    // outlive this call.
    impl->descBytes.assign(fmt, fmt + fmtSize);
    if (!ParseDescription(impl->descBytes.data(), impl->descBytes.size(), impl->desc))
        return false;
    impl->pcm = pcm;
    impl->ctx = OpenDecoder(impl->desc);
    impl->frame = Ffmpeg().av_frame_alloc();
    impl->packet = Ffmpeg().av_packet_alloc();
    if (!impl->ctx || !impl->frame || !impl->packet)
        return false;
    if (NeedsParser(impl->desc.codec)) {
        impl->parser = Ffmpeg().av_parser_init(impl->desc.codec);
        if (!impl->parser)
            return false;
    }
    impl->pcmLike = Ffmpeg().av_get_exact_bits_per_sample(impl->desc.codec) > 0;
    this->impl = std::move(impl);
    return true;
}

bool TCodecSession::IsOpen() const
{
    return impl != nullptr;
}

unsigned TCodecSession::Size(unsigned srcBytes) const
{
    if (!impl)
        return 0;
    const TDescription& d = impl->desc;
    // With 16000 source bytes at 16000 bytes per second and 44100 Hz this gives 44100 frames; a
    // quarter more plus 4608 makes 59733, or 238932 bytes in 4-byte blocks. The result is capped
    // at 8 MiB, cut to whole blocks and at least one block.
    std::uint64_t frames = static_cast<std::uint64_t>(srcBytes) * d.rate / d.bytesPerSecond;
    frames += frames / 4 + 4608;
    std::uint64_t blockAlign = impl->pcm.BlockAlign();
    std::uint64_t bytes = std::min<std::uint64_t>(frames * blockAlign, MaxDestination);
    return static_cast<unsigned>(std::max<std::uint64_t>(bytes / blockAlign * blockAlign, blockAlign));
}

bool TCodecSession::Convert(const std::uint8_t* src, unsigned srcLen, std::uint8_t* dst, unsigned dstCap,
                            unsigned flags, unsigned& used, unsigned& produced)
{
    used = 0;
    produced = 0;
    if (!impl || (srcLen && !src) || (dstCap && !dst))
        return false;
    TImpl& s = *impl;
    // Leftovers go out first to keep the output in order. If some still remain, the call succeeds
    // with `used` 0 and the caller must offer the same source again.
    produced = static_cast<unsigned>(s.Emit(dst, dstCap));
    if (!s.pending.empty())
        return true; // the destination is full: the source waits for the next call
    bool end = (flags & End) != 0;
    // Source is taken only until the destination is full: a description that makes a few source bytes
    // decode to a lot of output must not make one call hold the decoded output of all of them.
    const std::size_t room = dstCap - produced;
    if (s.parser) {
        // An empty source must not reach Parse, where a null pointer means a flush.
        used = srcLen ? static_cast<unsigned>(s.Parse(src, srcLen, room)) : 0;
        if (used < srcLen)
            end = false; // the end comes with the rest of the source
        if (end)
            s.Parse(nullptr, 0, 0);
    } else {
        const unsigned block = s.desc.blockAlign;
        unsigned whole = srcLen / block * block;
        bool full = false;
        if (s.pcmLike) {
            if (whole)
                s.Decode(src, whole);
        } else {
            for (unsigned at = 0; at < whole; at += block) {
                // Pending was empty when decoding began, so its size is this call's output alone.
                // The block at `at` isn't counted as used, and clearing `end` puts off the drain
                // until the rest has come.
                if (s.pending.size() >= room) {
                    whole = at;
                    full = true;
                    end = false;
                    break;
                }
                s.Decode(src + at, block);
            }
        }
        used = whole;
        // A partial block is decoded at the end of the stream or when BlockAlign isn't set;
        // otherwise it stays out of `used`, for the caller to send again. After an early stop it
        // must wait, because blocks before it are still undecoded.
        if (!full && (end || !(flags & BlockAlign))) {
            if (srcLen > whole)
                s.Decode(src + whole, srcLen - whole);
            used = srcLen;
        }
    }
    if (end)
        s.Drain();
    produced += static_cast<unsigned>(s.Emit(dst + produced, dstCap - produced));
    return true;
}

void TCodecSession::Reset()
{
    if (impl)
        impl->Restart();
}

void TCodecSession::Close()
{
    impl.reset();
}
