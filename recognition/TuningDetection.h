// Tuning detection: how far a recording as a whole is tuned away from equal temperament with
// A4 = 440 Hz. The audio is transcribed once with a fixed setup (the Euclid method at the default
// settings), notes that are long, loud and well placed are chosen, the exact frequency of each is
// measured in a long spectrum, and the circular mean of their deviations gives the result.
#pragma once

#include "foundation/LongTask.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/Features.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class hwav;

#include "recognition/NoteFrequencies.h"

class TAutoTune {
public:
    struct TPeak {
        TNote* Note = nullptr;
        double Weight = 0;
        double Resolution = 0;
        double Frequency = 0;
        double Detune = 0; // semitones, -0.5..0.5
        double Distance = 0;
    };
    using TPeakArray = std::vector<TPeak>;

    explicit TAutoTune(hwav* source);
    TAutoTune(const TAutoTune&) = delete;
    TAutoTune& operator=(const TAutoTune&) = delete;

    // Runs once, on the worker thread. A failure of the recognition run and a cancellation pass on;
    // any other failure of the later steps ends in State 2 with the failure's text as the comment.
    TTuningInfo Run();

    // The steps after the recognition run, for tests: candidates from the recognised notes, the
    // choice of peaks to measure (throws "Too few notes to determine tuning").
    void ChoosePeaks();
    const TPeakArray& GetPeaks() const { return Peaks; }
    std::uint32_t GetCandidateCount() const { return CandidateCount; }
    std::uint32_t GetUsedCount() const { return UsedCount; }
    TNotes& GetNotes() { return Notes; }

private:
    // The transform length n and the number of samples m <= n measured for a peak.
    void TransformSize(const TPeak& peak, int& n, int& m) const;
    void MeasurePeak(TPeak& peak);
    const std::vector<double>& Window(int length);
    void ReleaseWindow(int length);

    hwav* Source;
    HSpectralMatrix Matrix;
    TNotes Notes;
    TPeakArray Peaks;
    std::uint32_t CandidateCount = 0;
    std::uint32_t UsedCount = 0;
    TTuningInfo Info;
    std::vector<double> Samples; // the windowed samples of a transform; zero from Dirty on
    std::size_t Dirty = 0;
    std::vector<double> Half; // the half spectrum, n / 2 + 1 complex values
    std::vector<int> Source16;
    // Windows by length, each made once and kept until the last peak of that length is measured
    // (Uses counts the peaks still to come), within a bounded amount of memory.
    std::map<int, std::vector<double>> Windows;
    std::map<int, int> Uses;
    std::size_t WindowValues = 0;
    std::vector<double> OneOffWindow;
};

// Steps 4 and 5 on the measured deviations (semitones) in peak order: the circular mean, the
// spread of the closest two thirds, the quality and the comment. Deviations whose directions cancel
// exactly give State 2, "Tuning cannot be captured", Detune 0 and Quality 0.
void EstimateTuning(std::vector<double> detunes, TTuningInfo& info);

// The circular mean of values in semitones (period 1), in -0.5..0.5; false when the values cancel.
bool CircularMean(const std::vector<double>& values, std::size_t count, double& mean);

class TAutoTuneTask : public TLongTask {
public:
    explicit TAutoTuneTask(TAutoTune* detector) : Detector(detector) {}
    void Run() override;
    void Finish() override;
    int GetMax() override;
    int GetPosition() override;
    bool HasProgress() override { return true; }

    TTuningInfo Result;

private:
    TAutoTune* Detector;
};

// Runs the whole detection as a long task behind the progress window and returns its result. The
// engine's comment hook is silenced meanwhile and restored afterwards. Failures of the recognition run
// arrive as runtime_error, a cancellation as cancel_error (as every long task ends).
TTuningInfo DetectTuning(const std::string& description, hwav* source);
