// JPEG pictures decoded with libjpeg into 8-bit RGB pixels. The input is untrusted: damaged data,
// data the decoder only warns about (a cut file, a corrupt entropy segment) and pictures larger than
// the limits below are refused with a reason; nothing is printed and nothing escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Height rows of Width * 3 bytes (R, G, B), top row first
};

// Limits of a decoded picture (a tip picture is a few hundred pixels wide).
inline constexpr int MaxJpegSide = 8192;
inline constexpr std::size_t MaxJpegPixels = std::size_t(16) * 1024 * 1024;

// True when the data starts like a JPEG file (FF D8 FF).
bool LooksLikeJpeg(const void* data, std::size_t size);

// Decodes the whole picture. False, with the image emptied and the reason in errorText, on any
// failure.
bool DecodeJpeg(const void* data, std::size_t size, TRgbImage& image, std::string* errorText = nullptr);
