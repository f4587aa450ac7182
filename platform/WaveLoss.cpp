#include "platform/WaveLoss.h"

#include <algorithm>
#include <cctype>

// ---- loss --------------------------------------------------------------------------------------------

bool IsDeviceLostWarning(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&](const char* sign) { return lower.find(sign) != std::string::npos; };
    // An underrun or overrun that could not be recovered from ("error preparing device after underrun, ..."), or a
    // device found in a state it cannot run in ("error, current state is DISCONNECTED, ...").
    if (has("error preparing") || has("current state is"))
        return true;
    // One that was recovered from: the device was prepared again and the stream goes on.
    if (has("error, underrun") || has("error, overrun"))
        return false;
    for (const char* sign : {"read error", "write error", "connection terminated", "connection refused",
                             "no such device", "disconnected", "server is shutting down"})
        if (has(sign))
            return true;
    return false;
}

// ---- a stream that runs ahead -----------------------------------------------------------------------

void TStreamWatch::Restart()
{
    started = false;
    frames = 0;
    largest = 0;
}

bool TStreamWatch::Pass(unsigned count, TClock::time_point now)
{
    if (!started) {
        started = true;
        start = now;
    }
    frames += count;
    largest = std::max(largest, count);
    if (rate == 0)
        return true;
    // A device's clock may run 2 % fast, and a source may hand over seconds at once (a sound server's virtual
    // sources post two seconds at a time): five seconds, or four of its buffers, ahead is allowed. A stream
    // that lost its server runs thousands of times faster than real time and is beyond that within
    // milliseconds.
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double allowed = seconds * rate * 1.02 + std::max(5.0 * rate, 4.0 * largest);
    return static_cast<double>(frames) <= allowed;
}

// ---- reach -------------------------------------------------------------------------------------------

bool IsUnreachableDeviceError(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* sign :
         {"error connecting", "unable to connect", "connection refused", "connection terminated", "no such entity",
          "no such device", "device parameter value is invalid", "device id is invalid"})
        if (lower.find(sign) != std::string::npos)
            return true;
    return false;
}
