// JPEG pictures as QImage, decoded with libjpeg (foundation/Jpeg.h).
#pragma once

#include <QByteArray>
#include <QImage>

#include <string>

// A null image (and the reason in errorText) when the data is not a whole, sound JPEG picture
// within the size limits.
QImage DecodeJpegImage(const QByteArray& data, std::string* errorText = nullptr);
