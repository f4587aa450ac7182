// Integers read from and written to bytes in a fixed byte order (files, disc tables and codec
// descriptions fix theirs whatever the machine's is), and casts that saturate instead of wrapping.
// Header only, so that every folder can use it: platform is the lowest of them.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

inline std::uint16_t Le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline std::uint64_t Le64(const unsigned char* p)
{
    return std::uint64_t{Le32(p)} | (std::uint64_t{Le32(p + 4)} << 32);
}

inline std::uint16_t Be16(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

inline void PutLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void PutBe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void PutBe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The same, appended to a growing buffer.
template <std::size_t Size, class T>
inline void AppendBytes(std::vector<unsigned char>& out, T v, void (*put)(unsigned char*, T))
{
    unsigned char bytes[Size];
    put(bytes, v);
    for (unsigned char b : bytes)
        out.push_back(b);
}

inline void AppendLe16(std::vector<unsigned char>& out, std::uint16_t v)
{
    AppendBytes<2>(out, v, PutLe16);
}
inline void AppendLe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    AppendBytes<4>(out, v, PutLe32);
}
inline void AppendBe16(std::vector<unsigned char>& out, std::uint16_t v)
{
    AppendBytes<2>(out, v, PutBe16);
}
inline void AppendBe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    AppendBytes<4>(out, v, PutBe32);
}

// `v` limited to the range of To: the nearest value To can hold.
template <std::integral To, std::integral From> constexpr To SaturateCast(From v)
{
    if (std::cmp_less(v, std::numeric_limits<To>::min()))
        return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max()))
        return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}
