/*
 * Turns JPEG bytes in memory into tightly packed RGB rows through libjpeg. DecodeJpeg owns the
 * decompressor and the error manager, and Decode runs the library calls in their required order. A
 * fatal error or a data warning ends in Fail, which jumps back into Decode, so success, refusal
 * and error all return to DecodeJpeg for the same cleanup.
 */
#include "foundation/Jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors (and, here, warnings about damaged data) through these handlers;
// they jump back to Decode, past libjpeg's own C frames only.
struct TErrorManager {
    // Must stay the first member: Fail casts the library's pointer to Base back to the whole
    // TErrorManager.
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void Fail(j_common_ptr info)
{
    auto* manager = reinterpret_cast<TErrorManager*>(info->err);
    info->err->format_message(info, manager->Message);
    std::longjmp(manager->Jump, 1);
}

void Warn(j_common_ptr info, int level)
{
    if (level < 0) // a warning: the data is damaged
        Fail(info);
}

void Silent(j_common_ptr) {}

// Everything that may be jumped over is plain data; the pixel buffer is sized before decoding starts.
bool Decode(jpeg_decompress_struct& info, TErrorManager& errors, const unsigned char* data, std::size_t size,
            TRgbImage& image, const char*& reason)
{
    // Set before the first library call, since any of them may fail; a jump from Fail arrives here
    // with 1.
    if (setjmp(errors.Jump)) {
        reason = errors.Message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output format, so this must follow it and precede
    // jpeg_start_decompress.
    info.out_color_space = JCS_RGB;
    const JDIMENSION width = info.image_width;
    const JDIMENSION height = info.image_height;
    // 8192 x 2048 is exactly 16777216 pixels and passes; 8192 x 2049 is refused.
    if (width == 0 || height == 0 || width > MaxJpegSide || height > MaxJpegSide ||
        std::size_t(width) * height > MaxJpegPixels) {
        reason = "The picture is too large";
        return false;
    }
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Pixels.assign(std::size_t(width) * height * 3, 0);
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != width || info.output_height != height) {
        reason = "Unsupported picture format";
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // The library advances output_scanline itself; at width 100, row 2 starts at byte 600.
        JSAMPROW row = image.Pixels.data() + std::size_t(info.output_scanline) * width * 3;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            reason = "The picture data ends early";
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool LooksLikeJpeg(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool DecodeJpeg(const void* data, std::size_t size, TRgbImage& image, std::string* errorText)
{
    image = TRgbImage();
    std::string reason = "Not a JPEG picture";
    bool ok = false;
    if (data && size > 0 && size <= 0xFFFFFFFFu) {
        // Zeroed so that jpeg_destroy_decompress is valid even if creation failed.
        jpeg_decompress_struct info{};
        TErrorManager errors{};
        info.err = jpeg_std_error(&errors.Base);
        errors.Base.error_exit = Fail;
        errors.Base.emit_message = Warn;
        errors.Base.output_message = Silent;
        const char* why = "";
        ok = Decode(info, errors, static_cast<const unsigned char*>(data), size, image, why);
        reason = why; // may point into the error manager: copied while it lives
        jpeg_destroy_decompress(&info);
    }
    if (!ok) {
        // Drops rows decoded before the failure.
        image = TRgbImage();
        if (errorText)
            *errorText = reason;
    } else if (errorText)
        errorText->clear();
    return ok;
}
