// JPEG pictures from untrusted resources (tip pictures): the decoder must refuse damaged data
// without crashing, printing or allocating beyond its size limits.
#include "foundation/Jpeg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    TRgbImage image;
    std::string error;
    if (DecodeJpeg(data, size, image, &error)) {
        if (image.Width <= 0 || image.Height <= 0 || image.Width > MaxJpegSide || image.Height > MaxJpegSide ||
            image.Pixels.size() != size_t(image.Width) * image.Height * 3)
            std::abort();
    } else if (!image.Pixels.empty() || error.empty())
        std::abort();
    return 0;
}
