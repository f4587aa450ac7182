/*
 * Decodes JPEG bytes into packed RGB and copies them into a QImage; failure at either step gives a
 * null image.
 */
#include "foundation/ui/JpegImage.h"

#include "foundation/Jpeg.h"

#include <cstring>

QImage DecodeJpegImage(const QByteArray& data, std::string* errorText)
{
    TRgbImage decoded;
    if (!DecodeJpeg(data.constData(), static_cast<std::size_t>(data.size()), decoded, errorText))
        return QImage();
    QImage image(decoded.Width, decoded.Height, QImage::Format_RGB888);
    if (image.isNull()) {
        if (errorText)
            *errorText = "Not enough memory for the picture";
        return QImage();
    }
    // Decoded rows are packed, but QImage aligns lines to 4 bytes: width 5 means 15 bytes in a
    // 16-byte line, hence the row-by-row copy.
    const std::size_t rowBytes = std::size_t(decoded.Width) * 3;
    for (int y = 0; y < decoded.Height; ++y)
        std::memcpy(image.scanLine(y), decoded.Pixels.data() + rowBytes * y, rowBytes);
    return image;
}
