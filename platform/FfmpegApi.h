// FFmpeg, loaded when a file first needs it. Most files the program reads (plain PCM WAV, AIFF, MP3)
// never touch it, and linking it would load about 120 shared libraries into every start of the
// program and of the command-line tools; the codec session and the Windows Media reader call it
// through this table instead, which is filled on first use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <string>

// The FFmpeg functions the program calls.
#define ZARN_FFMPEG_FUNCTIONS(X)                                                                                       \
    X(av_channel_layout_check)                                                                                         \
    X(av_channel_layout_compare)                                                                                       \
    X(av_channel_layout_copy)                                                                                          \
    X(av_channel_layout_default)                                                                                       \
    X(av_channel_layout_uninit)                                                                                        \
    X(av_codec_get_id)                                                                                                 \
    X(av_find_input_format)                                                                                            \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_unref)                                                                                                  \
    X(av_get_exact_bits_per_sample)                                                                                    \
    X(av_mallocz)                                                                                                      \
    X(av_new_packet)                                                                                                   \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_parser_close)                                                                                                 \
    X(av_parser_init)                                                                                                  \
    X(av_parser_parse2)                                                                                                \
    X(av_read_frame)                                                                                                   \
    X(av_rescale_q)                                                                                                    \
    X(av_seek_frame)                                                                                                   \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_close_input)                                                                                            \
    X(avformat_get_riff_audio_tags)                                                                                    \
    X(avformat_open_input)                                                                                             \
    X(avformat_seek_file)                                                                                              \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)

struct TFfmpegApi {
#define ZARN_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    ZARN_FFMPEG_FUNCTIONS(ZARN_FFMPEG_POINTER)
#undef ZARN_FFMPEG_POINTER
};

// The table, loaded on the first call (thread-safe); null when the libraries or one of the functions
// are missing. The first failure is reported once on standard error with the loader's reason, and
// the readers then treat compressed WAV and Windows Media files as formats they cannot decode.
const TFfmpegApi* LoadFfmpeg();
// Why the last load failed (empty after a successful one).
const std::string& FfmpegLoadError();

// The loaded table; only valid once LoadFfmpeg() has returned it.
const TFfmpegApi& Ffmpeg();
