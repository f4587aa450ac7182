// The conversion chain builder (CreateWaveConverter, declared in audio/AudioStreams.h) and a
// description of a built chain for diagnostics.
#pragma once

#include "audio/AudioStreams.h"

#include <string>
#include <vector>

// Class names of the chain's stages from the output stage down to the first stage,
// e.g. {"TFinalFilterMono_16bits", "TAverageReader_Avrg4", "TLongStream_16bits"}.
std::vector<std::string> DescribeChain(const IAudioReader& reader);
