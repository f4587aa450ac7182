/*
 * Carries 16-bit values as base64 text through one byte buffer. WriteShort and DecodeFromString
 * append at its end, while ReadShort and EncodeToString take bytes from the read position onward.
 * A round trip therefore writes the values and encodes them, then decodes the text into another
 * stream and reads until the end flag is set. That flag rises only when a read comes up short or
 * the rest is encoded, not when the last full value is read.
 */
#include "foundation/Base64.h"

#include <array>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> DecodeTable()
{
    std::array<signed char, 256> table{};
    // Zero is the digit value of "A", so characters outside the alphabet need a negative mark.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> Decoding = DecodeTable();

} // namespace

void Hbase64IOStream::WriteShort(short value)
{
    const auto bits = static_cast<unsigned short>(value);
    Bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
    Bytes.push_back(static_cast<unsigned char>(bits >> 8));
}

void Hbase64IOStream::ReadShort(short& value)
{
    const std::size_t left = Bytes.size() - Position;
    if (left < 2) {
        EndFlag = true;
        value = left == 1 ? static_cast<short>(Bytes[Position]) : 0;
        Position = Bytes.size();
        return;
    }
    value = static_cast<short>(Bytes[Position] | (Bytes[Position + 1] << 8));
    Position += 2;
}

std::string Hbase64IOStream::EncodeToString(int /*lineSize*/)
{
    std::string text;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, padding
    // included.
    text.reserve((Bytes.size() - Position + 2) / 3 * 4);
    std::size_t i = Position;
    for (; i + 3 <= Bytes.size(); i += 3) {
        const unsigned group = (Bytes[i] << 16) | (Bytes[i + 1] << 8) | Bytes[i + 2];
        text += Alphabet[(group >> 18) & 63];
        text += Alphabet[(group >> 12) & 63];
        text += Alphabet[(group >> 6) & 63];
        text += Alphabet[group & 63];
    }
    const std::size_t rest = Bytes.size() - i;
    if (rest > 0) {
        const unsigned group = (Bytes[i] << 16) | (rest == 2 ? Bytes[i + 1] << 8 : 0);
        text += Alphabet[(group >> 18) & 63];
        text += Alphabet[(group >> 12) & 63];
        text += rest == 2 ? Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    Position = Bytes.size();
    EndFlag = true;
    return text;
}

void Hbase64IOStream::DecodeFromString(const std::string& text)
{
    Bytes.reserve(Bytes.size() + text.size() / 4 * 3 + 3);
    unsigned group = 0;
    int count = 0;
    for (char c : text) {
        const int digit = Decoding[static_cast<unsigned char>(c)];
        if (digit < 0)
            continue;
        group = (group << 6) | static_cast<unsigned>(digit);
        if (++count == 4) {
            Bytes.push_back(static_cast<unsigned char>(group >> 16));
            Bytes.push_back(static_cast<unsigned char>(group >> 8));
            Bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            count = 0;
        }
    }
    // Two leftover digits hold 12 bits, one byte and 4 filler bits; three hold 18, two bytes and 2
    // filler bits. A single leftover digit has too few bits for a byte and is dropped.
    if (count == 2) {
        Bytes.push_back(static_cast<unsigned char>(group >> 4));
    } else if (count == 3) {
        Bytes.push_back(static_cast<unsigned char>(group >> 10));
        Bytes.push_back(static_cast<unsigned char>(group >> 2));
    }
}
