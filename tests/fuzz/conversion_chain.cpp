// Builds conversion chains for arbitrary pairs of formats over arbitrary PCM, reads and seeks them,
// and checks that a read split in two gives the same bytes as one read.
#include "audio/MemAudioStream.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Layout: in rate (4), in channels (2), in bits (1), out rate (4), out channels (2), out bits (1),
// eight operation bytes, then the PCM.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t head = 22;
    if (size < head)
        return 0;
    const unsigned inRate = Le32(data), outRate = Le32(data + 7);
    const unsigned short inChannels = Le16(data + 4), outChannels = Le16(data + 11);
    const short inBits = data[6] & 1 ? 8 : 16;
    const short outBits = data[13] % 3 == 0 ? 8 : data[13] % 3 == 1 ? 16 : 32;
    const uint8_t* ops = data + 14;

    TMemAudioStream stream(std::vector<unsigned char>(data + head, data + size));
    stream.maxReadBytes = ops[0] % 7;
    auto chain = CreateWaveConverter(&stream, inRate, inChannels, inBits, outRate, outChannels, outBits);
    if (!chain)
        return 0;

    const size_t frameBytes = size_t(outChannels) * (outBits == 8 ? 1 : outBits == 16 ? 2 : 4);
    const unsigned maxFrames = static_cast<unsigned>(std::max<size_t>(1, (size_t(1) << 16) / frameBytes));
    std::vector<unsigned char> one(size_t(maxFrames) * frameBytes), two(one.size());

    const unsigned length = chain->GetLength();
    const unsigned want = std::min(maxFrames, 1u + ops[1] * 16u);
    const unsigned got = chain->Read(one.data(), want);
    if (got > want)
        __builtin_trap();

    if (chain->Seek(0)) {
        const unsigned first = std::min(got, unsigned(ops[2]) * 17u);
        const unsigned a = chain->Read(two.data(), first);
        const unsigned b = chain->Read(two.data() + size_t(a) * frameBytes, want - a);
        if (a + b != got || std::memcmp(one.data(), two.data(), size_t(got) * frameBytes) != 0)
            __builtin_trap();
    }

    for (int i = 3; i < 8; ++i) {
        const unsigned target = length == 0 ? ops[i] : unsigned(uint64_t(length) * ops[i] / 255);
        if (chain->Seek(target))
            chain->Read(one.data(), std::min(maxFrames, 1u + ops[i] * 8u));
    }
    return 0;
}
