// Sound outputs for the built-in synthesizer that a test holds in its hands (platform/Synth.h, SetSynthDriver): each
// output is a thread that renders 64 frames about every millisecond until it is stopped, or until the test ends it as
// a sound server that goes away ends the writes of a real one. Installed for the object's lifetime; the synthesizer's
// outputs must have stopped before it goes.
#pragma once

#include "platform/Synth.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

namespace zarn::test {

class TTestSynthOutputs {
public:
    TTestSynthOutputs()
    {
        Driver.Start = [this](TSynthDriver::TRender render, void* data) -> void* {
            if (Unreachable.load())
                return nullptr;
            std::lock_guard lock(Mutex);
            TOutput& output = Outputs.emplace_back();
            output.Thread = std::thread([this, &output, render, data] {
                float left[64], right[64];
                float* out[2] = {left, right};
                while (!output.Stop.load() && !output.Lose.load()) {
                    render(data, 64, 0, nullptr, 2, out);
                    Frames += 64;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            ++Starts;
            return &output;
        };
        Driver.Stop = [this](void* handle) {
            auto* output = static_cast<TOutput*>(handle);
            output->Stop = true;
            std::lock_guard lock(Mutex);
            if (output->Thread.joinable())
                output->Thread.join();
            Outputs.remove_if([output](const TOutput& o) { return &o == output; });
        };
        SetSynthDriver(&Driver);
    }
    ~TTestSynthOutputs() { SetSynthDriver(nullptr); }
    TTestSynthOutputs(const TTestSynthOutputs&) = delete;
    TTestSynthOutputs& operator=(const TTestSynthOutputs&) = delete;

    // Every output running now ends by itself, as one whose sound server went away; returns once their threads have
    // ended (the synthesizer has heard of it then).
    void LoseAll()
    {
        std::lock_guard lock(Mutex);
        for (TOutput& output : Outputs) {
            output.Lose = true;
            if (output.Thread.joinable())
                output.Thread.join();
        }
    }
    // Whether the outputs render frames beyond those rendered so far, within 20 s.
    bool RenderOnward()
    {
        const uint64_t from = Frames.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Frames.load() < from + 64 * 20) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Outputs started so far, and running now.
    int Started() const { return Starts.load(); }
    int Running()
    {
        std::lock_guard lock(Mutex);
        int running = 0;
        for (const TOutput& output : Outputs)
            running += output.Thread.joinable() ? 1 : 0;
        return running;
    }

    // Set: no output can be reached (as with no sound server at all).
    std::atomic<bool> Unreachable{false};

private:
    struct TOutput {
        std::thread Thread;
        std::atomic<bool> Stop{false};
        std::atomic<bool> Lose{false};
    };

    TSynthDriver Driver;
    std::mutex Mutex;
    std::list<TOutput> Outputs;
    std::atomic<int> Starts{0};
    std::atomic<uint64_t> Frames{0};
};

} // namespace zarn::test
