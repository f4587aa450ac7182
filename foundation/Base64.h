// Hbase64IOStream: arrays of 16-bit values (low byte first) carried as base64 text in XML attributes.
#pragma once

#include <string>
#include <vector>

class Hbase64IOStream {
public:
    // Appends the low byte, then the high byte.
    void WriteShort(short value);
    // Reads the next two bytes as low and high byte. With no byte left the end flag is set and the
    // value is 0; with one byte left the end flag is set and the value is that byte.
    void ReadShort(short& value);
    bool AtEnd() const { return EndFlag; }

    // The base64 text (RFC 4648, with "=" padding, no line breaks) of the bytes from the read position
    // to the end; they count as read afterwards. The line size has no effect.
    std::string EncodeToString(int lineSize = 0);
    // Appends the bytes the text encodes; characters outside the alphabet ("=" included) are skipped.
    void DecodeFromString(const std::string& text);

    const std::vector<unsigned char>& GetBytes() const { return Bytes; }
    void Reserve(std::size_t bytes) { Bytes.reserve(bytes); }

private:
    std::vector<unsigned char> Bytes;
    std::size_t Position = 0;
    bool EndFlag = false;
};
