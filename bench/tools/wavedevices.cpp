// Lists the wave output and input devices the program sees (index 0 is the system's default).
// With a file argument it also plays the file through the default output:
//   wavedevices [file.wav]
#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    std::printf("Wave output devices:\n");
    for (unsigned i = 0, n = GetWaveOutDeviceCount(); i < n; ++i)
        std::printf("  %u  %s\n", i, GetWaveOutDeviceName(i).c_str());
    std::printf("Wave input devices:\n");
    for (unsigned i = 0, n = GetWaveInDeviceCount(); i < n; ++i)
        std::printf("  %u  %s\n", i, GetWaveInDeviceName(i).c_str());
    if (argc < 2)
        return 0;

    TWavePlayer player;
    if (!player.Open(argv[1]) || !player.Play()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], player.GetErrorText().c_str());
        return 1;
    }
    const auto format = player.GetOutputFormat();
    std::printf("Playing %u ms at %u Hz, %u channels, %u bits\n", player.GetLength(), format.Rate,
                unsigned(format.Channels), unsigned(format.Bits));
    while (player.GetState() == TWavePlayer::Playing)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
