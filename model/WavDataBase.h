// The stored part of an audio document: the fields and the record of TWavData. The audio document
// itself (audio/WavData.h) derives from this class and adds what needs the audio layer (opening the
// source, expansion, saving as WAV); the model holds audio documents through TPtr<TWavDataBase>
// (spectral data's AudioSource) and makes them through the registered maker of kind 1.
//
// All positions and lengths are sample counts at 22050 Hz.
#pragma once

#include "model/ObjectRecords.h"
#include "model/WinData.h"

#include <cstdint>
#include <string>

class hwav; // the audio source (audio/Hwav.h); only held here

class TWavDataBase : public TWinData {
public:
    TWavDataBase() = default;
    // Deletes SourcePath when SourceIsTemporary (a failure to delete is ignored), except a recording
    // once the session is ending (SessionEnding): it is the user's and stays, as a kill would leave
    // it; an expanded copy is the program's own and goes. The source is not closed here: it closes
    // with its last share, so a task still reading it is not cut off.
    ~TWavDataBase() override;

    int GetDataType() const override { return WINDATA_AUDIO; }
    const char* GetDefaultExtension() const override { return "wav"; }

    // The "TWavData" record, version 0: the document record, the rate (22050 when written),
    // OriginalLength, BegPos, EndPos. Reading rescales the three to 22050 Hz and sets SourceLength
    // to OriginalLength; the source, its path and its temporary flag are not stored, so a document
    // read from a record has no source. Throws "Invalid data format" for a rate of 0 (or below) and
    // for a negative length or position; the document keeps its numbers then.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;

    // The description part of TWavData::Create: OriginalLength, BegPos and EndPos from values stored
    // at `rate` (rescaled like the record), SourceLength = OriginalLength, the settings shared when
    // given, SourcePath = path, SetFileName (path), not temporary. Opens nothing. Throws "Invalid
    // data format" for a rate of 0 or below or values that do not fit.
    void Describe(const std::string& path, int rate, int originalLength, int begin, int end,
                  const TPtr<halgdat>& settings);

    TPtr<hwav> Source;
    std::string SourcePath;
    bool SourceIsTemporary = false;
    // The temporary source is a recording not yet saved (not an expanded copy of a file).
    bool SourceIsRecording = false;
    std::int32_t EndPos = 0;
    std::int32_t BegPos = 0;
    std::int32_t SourceLength = 0;
    std::int32_t OriginalLength = 0;
};

// Audio documents read from records are made by the maker registered for kind 1 (the audio layer's
// TWavData); "Unknown data type" when none is registered.
template <> struct TRecordMaker<TWavDataBase> {
    static TPtr<TWavDataBase> Make();
};
