// A manual clock and a recording MIDI output for the player tests, a window that records the
// messages posted to it, and a short way to write down what the device received.
#pragma once

#include "tests/support/MessageWindow.h"

#include "platform/MidiDevices.h"
#include "platform/TimerService.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace zarn::test {

// Installs the manual clock and the recording output with two system devices for its lifetime.
class TMidiTestEnvironment {
public:
    TMidiTestEnvironment()
    {
        EnsureQtApplication();
        Out.DeviceNames = {"Port One", "Port Two"};
        SetMidiOutBackend(&Out);
    }
    ~TMidiTestEnvironment() { SetMidiOutBackend(nullptr); }

    // What the devices received, one line per operation: "time: bytes" in hex for short messages,
    // "time: reset" / "open n" / "close n" / "renew n" with the manager's device index n (0: the mapper). The
    // controller messages that silence a device (121, 123) are left out unless withSilencing is set.
    std::vector<std::string> Timeline(bool withSilencing = false)
    {
        std::vector<std::string> lines;
        for (const auto& record : Out.Records()) {
            char text[64];
            switch (record.Kind) {
            case TTestMidiOutBackend::TKind::Short: {
                const uint32_t m = record.Message;
                const bool silencing = (m & 0xF0) == 0xB0 && (((m >> 8) & 0xFF) == 121 || ((m >> 8) & 0xFF) == 123);
                if (silencing && !withSilencing)
                    continue;
                if (MidiMessageLength(m) == 2)
                    std::snprintf(text, sizeof text, "%u: %02X %02X", record.Time, m & 0xFF, (m >> 8) & 0xFF);
                else
                    std::snprintf(text, sizeof text, "%u: %02X %02X %02X", record.Time, m & 0xFF, (m >> 8) & 0xFF,
                                  (m >> 16) & 0xFF);
                break;
            }
            case TTestMidiOutBackend::TKind::Reset:
                std::snprintf(text, sizeof text, "%u: reset", record.Time);
                break;
            case TTestMidiOutBackend::TKind::Open:
                std::snprintf(text, sizeof text, "%u: open %d", record.Time, record.Device + 1);
                break;
            case TTestMidiOutBackend::TKind::Close:
                std::snprintf(text, sizeof text, "%u: close %d", record.Time, record.Device + 1);
                break;
            case TTestMidiOutBackend::TKind::Renew:
                std::snprintf(text, sizeof text, "%u: renew %d", record.Time, record.Device + 1);
                break;
            }
            lines.push_back(text);
        }
        return lines;
    }

    TManualTimerScope Clock;
    TTestMidiOutBackend Out;
};

inline void Deliver()
{
    QCoreApplication::processEvents();
}

} // namespace zarn::test
