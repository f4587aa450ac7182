// The built libAmbrel.so, loaded with dlopen and resolved by name as the program's loader does, and
// small signal helpers for the detector tests.
#pragma once

#include "detector/DetectorIface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <dlfcn.h>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace zarn::test {

class AmbrelLibrary {
public:
    static AmbrelLibrary& Get()
    {
        static AmbrelLibrary library;
        return library;
    }

    void* Handle() const { return FHandle; }
    TGetSensorsObjectFn GetSensors = nullptr;
    TDeleteSensorsObjectFn DeleteSensors = nullptr;
    TGetAdvancedSensorsObjectFn GetAdvanced = nullptr;
    TDeleteAdvancedSensorsObjectFn DeleteAdvanced = nullptr;

    // Owning handles that give the objects back to the library.
    struct SensorsDeleter {
        void operator()(TSensorsIface* s) const { Get().DeleteSensors(s); }
    };
    struct AdvancedDeleter {
        void operator()(TAdvancedSensorsIface* s) const { Get().DeleteAdvanced(s); }
    };
    using SensorsPtr = std::unique_ptr<TSensorsIface, SensorsDeleter>;
    using AdvancedPtr = std::unique_ptr<TAdvancedSensorsIface, AdvancedDeleter>;

    SensorsPtr MakeSensors(int rate, int a4Band, int bands) { return SensorsPtr(GetSensors(rate, a4Band, bands)); }
    AdvancedPtr MakeAdvanced(int rate = 22050, int a4Band = 45, int bands = 84)
    {
        return AdvancedPtr(GetAdvanced(rate, a4Band, bands));
    }

private:
    AmbrelLibrary()
    {
        FHandle = dlopen(AMBREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!FHandle)
            throw std::runtime_error(dlerror());
        GetSensors = reinterpret_cast<TGetSensorsObjectFn>(dlsym(FHandle, "getSensorsObject"));
        DeleteSensors = reinterpret_cast<TDeleteSensorsObjectFn>(dlsym(FHandle, "deleteSensorsObject"));
        GetAdvanced = reinterpret_cast<TGetAdvancedSensorsObjectFn>(dlsym(FHandle, "getAdvancedSensorsObject"));
        DeleteAdvanced =
            reinterpret_cast<TDeleteAdvancedSensorsObjectFn>(dlsym(FHandle, "deleteAdvancedSensorsObject"));
    }
    // Kept loaded for the whole test run.
    void* FHandle = nullptr;
};

// A sum of sines: (frequency Hz, amplitude) pairs, as 16-bit samples.
inline std::vector<std::int16_t> Tone(std::vector<std::pair<double, double>> partials, double seconds, int rate = 22050)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double v = 0;
        for (auto [f, a] : partials)
            v += a * std::sin(2 * std::numbers::pi * f * double(i) / rate);
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return out;
}

// Centre frequency of a band: 440 * 2^((band - a4Band) / 12).
inline double BandFrequency(int band, int a4Band = 45)
{
    return 440.0 * std::pow(2.0, (band - a4Band) / 12.0);
}

} // namespace zarn::test
