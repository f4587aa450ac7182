// Lists the wave output and input devices the program sees (index 0 is the system's default).
// With a file argument it also plays the file through the default output; with --record it records
// that many seconds from the default input into the file (44100 Hz, stereo, 16 bits):
//   wavedevices [file.wav]
//   wavedevices --record seconds file.wav
#include "audio/WaveFileRecorder.h"
#include "audio/WavePlayer.h"

#include <cstdlib>
#include <cstring>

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

    if (argc == 4 && std::strcmp(argv[1], "--record") == 0) {
        TWaveFileRecorder recorder;
        recorder.GetSignalLevel().SetEnabled(true);
        if (!recorder.Open(argv[3], 44100, 2, 16) || !recorder.Record()) {
            std::fprintf(stderr, "%s: %s\n", argv[3], recorder.GetErrorText().c_str());
            return 1;
        }
        for (int tenth = 0; tenth < std::atoi(argv[2]) * 10 && recorder.GetState() == TWaveFileRecorder::Recording;
             ++tenth) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::printf("\rlevel %6.1f dB %6.1f dB", recorder.GetSignalLevel().GetLevel(0),
                        recorder.GetSignalLevel().GetLevel(1));
            std::fflush(stdout);
        }
        const bool failed = recorder.HasWriteFailed();
        const std::string error = recorder.GetErrorText();
        recorder.Finish(true);
        std::printf("\n%s\n", failed ? error.c_str() : "recorded");
        return failed ? 1 : 0;
    }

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
