// Small JPEG pictures made with libjpeg for the tests: a picture of four coloured quarters.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace zarn::test {

inline std::vector<unsigned char> MakeQuartersJpeg(int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Must be set before jpeg_create_compress, which already reports through it. The default
    // handler ends the process on an error such as a zero width.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may move it as it grows, so buffer and size are final only
    // after jpeg_finish_compress. The caller has to free the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        const bool top = info.next_scanline < info.image_height / 2;
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // Red marks the top half, green the left half, and blue is set where just one of them
            // holds, giving yellow and magenta above cyan and black.
            const unsigned char r = top ? 255 : 0, g = left ? 255 : 0, b = (top == left) ? 0 : 255;
            row[x * 3] = r;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<unsigned char> data(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return data;
}

// The offset of the frame header's height field (SOF0: FF C0, length, precision, height, width).
inline size_t FrameSizeOffset(const std::vector<unsigned char>& jpeg)
{
    // The bound keeps the width's last byte, at i + 8, inside the data. A match gives at least 5,
    // so 0 can stand for no header found.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            return i + 5;
    return 0;
}

} // namespace zarn::test
