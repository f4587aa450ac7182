// Accessor tables of note fields: the editor state's IntFields (Time, Duration, Level) and ByteFields
// (Key, Channel, Track, Patch). The dialog operations copy the fields a user set in a template note
// into every snapshot of the selection, and ask which fields all snapshots share.
#pragma once

#include "model/Notes.h"

#include <cstdint>
#include <functional>
#include <vector>

template <class T> struct set_get_pair {
    std::function<void(TSimpleNote&, T)> Set;
    std::function<T(const TSimpleNote&)> Get;
};

template <class T> class generalizator {
public:
    std::vector<set_get_pair<T>> Pairs;
    const TSimpleNote* Source = nullptr;
    std::vector<unsigned> Active;

    // Bit i of mask selects accessor i. Every note gets, accessor by accessor in ascending order,
    // the template's value.
    template <class Notes> void Apply(const std::vector<bool>& mask, const TSimpleNote& source, const Notes& notes)
    {
        Active.clear();
        for (unsigned i = 0; i < Pairs.size(); ++i)
            if (i < mask.size() && mask[i])
                Active.push_back(i);
        if (Active.empty())
            return;
        Source = &source;
        for (TSimpleNote* note : notes)
            for (unsigned i : Active)
                Pairs[i].Set(*note, Pairs[i].Get(source));
    }

    // For each accessor: whether every note has the first note's value.
    template <class Notes> std::vector<bool> GetUniform(const Notes& notes) const
    {
        std::vector<bool> uniform(Pairs.size(), true);
        if (notes.empty())
            return uniform;
        const TSimpleNote& first = **notes.begin();
        for (const TSimpleNote* note : notes)
            for (std::size_t i = 0; i < Pairs.size(); ++i)
                if (Pairs[i].Get(*note) != Pairs[i].Get(first))
                    uniform[i] = false;
        return uniform;
    }
};

// Time (GetTime / SetTime), Duration (GetDuration / end = start + value), Level.
inline generalizator<uint32_t> MakeIntFields()
{
    generalizator<uint32_t> g;
    g.Pairs = {
        {[](TSimpleNote& n, uint32_t v) { n.SetTime(v); }, [](const TSimpleNote& n) { return n.GetTime(); }},
        {[](TSimpleNote& n, uint32_t v) { n.SetEnd(n.GetTime() + v); },
         [](const TSimpleNote& n) { return n.GetDuration(); }},
        {[](TSimpleNote& n, uint32_t v) { n.Level = int32_t(v); },
         [](const TSimpleNote& n) { return uint32_t(n.Level); }},
    };
    return g;
}

// Key (pitch), Channel, Track, Patch.
inline generalizator<uint8_t> MakeByteFields()
{
    generalizator<uint8_t> g;
    g.Pairs = {
        {[](TSimpleNote& n, uint8_t v) { n.SetPitch(v); }, [](const TSimpleNote& n) { return n.GetPitch(); }},
        {[](TSimpleNote& n, uint8_t v) { n.Channel = v; }, [](const TSimpleNote& n) { return n.Channel; }},
        {[](TSimpleNote& n, uint8_t v) { n.SetTrack(v); }, [](const TSimpleNote& n) { return n.GetTrack(); }},
        {[](TSimpleNote& n, uint8_t v) { n.Patch = v; }, [](const TSimpleNote& n) { return n.Patch; }},
    };
    return g;
}
