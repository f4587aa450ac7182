// Shared by the audio file fuzz targets: the input becomes a file (the readers open paths, see
// FuzzFile.h), and a stream is read in uneven pieces and sought around.
#pragma once

#include "audio/AudioStreams.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline unsigned DrainAudioStream(IAudioStream& stream)
{
    static std::vector<unsigned char> buffer(1 << 16);
    const unsigned size = stream.GetSize();
    unsigned sum = 0, total = 0;
    // Bounded work per input: at most a few megabytes of decoded audio.
    for (unsigned piece = 1; total < (8u << 20); piece = piece * 3 + 1) {
        unsigned n = stream.Read(buffer.data(), piece % static_cast<unsigned>(buffer.size()) + 1);
        if (n == 0)
            break;
        total += n;
        sum += buffer[0] + buffer[n - 1];
    }
    for (unsigned p : {size / 2, size, size + 7, 0u, size / 3 + 1}) {
        if (stream.Seek(p)) {
            unsigned n = stream.Read(buffer.data(), 4099);
            if (n != 0)
                sum += buffer[n - 1];
        }
    }
    return sum;
}
