#include "recognition/Recognizer.h"

#include "audio/Hwav.h"
#include "foundation/Msgs.h"
#include "model/Notes.h"
#include "model/SpectralMatrix.h"
#include "recognition/AdvSensRecognizer.h"
#include "recognition/DetectorHolders.h"
#include "recognition/DrumRecognizer.h"
#include "recognition/EuclidRecognizer.h"
#include "recognition/Features.h"
#include "recognition/FloatMode.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace {

std::atomic<int> ProgressPosition{0};
std::atomic<int> ProgressMax{1000};
std::atomic<TRecognitionCommentHook> CommentHook{nullptr};
std::atomic<TRecognitionCancelHook> CancelHook{nullptr};

} // namespace

TRecognitionCommentHook SetRecognitionCommentHook(TRecognitionCommentHook hook)
{
    return CommentHook.exchange(hook);
}

TRecognitionCancelHook SetRecognitionCancelHook(TRecognitionCancelHook hook)
{
    return CancelHook.exchange(hook);
}

TRecognitionCommentHook GetRecognitionCommentHook()
{
    return CommentHook.load();
}

TRecognitionCancelHook GetRecognitionCancelHook()
{
    return CancelHook.load();
}

void SetProgress(float fraction)
{
    ProgressPosition.store(int(fraction * 1000));
    ProgressTick();
}

void SetProgressComment(const char* text)
{
    if (TRecognitionCommentHook hook = CommentHook.load())
        hook(text);
}

void SetProgressComment(const std::string& text)
{
    SetProgressComment(text.c_str());
}

void ProgressTick()
{
    if (TRecognitionCancelHook hook = CancelHook.load())
        hook();
}

int GetProgressPosition()
{
    return ProgressPosition.load();
}

int GetProgressMax()
{
    return ProgressMax.load();
}

void SetProgressMax(int maximum)
{
    ProgressMax.store(maximum);
}

void SetProgressPosition(int position)
{
    ProgressPosition.store(position);
}

std::string MakeStageComment(const char* stage, const char* method)
{
    return std::string(stage) + " - " + method + "...";
}

double RecognitionTuningCents(const halgdat& settings, const TFeatures* features)
{
    if (features && features->Tuning.State == TTuningInfo::Detected)
        return features->Tuning.Detune;
    return settings.TuningManualTuning.GetValue();
}

int SelectionLength(const hwav& source)
{
    const int end = source.GetSelEnd() < 0 ? source.GetLength() : source.GetSelEnd();
    return end - source.GetSelStart();
}

void FeedSensorsFrame(hwav& source, TSensorsIface& sensors, double step, int frame, std::vector<int>& buffer)
{
    const int begin = source.GetSelStart();
    const int first = int(std::trunc(begin + frame * step));
    const int last = int(std::trunc(begin + (frame + 1) * step));
    source.GetSamples(buffer, first, last - first);
    const TFlushDenormals flush;
    for (int s : buffer)
        sensors.ProcessSample(s);
}

TGenericRecognizer::TGenericRecognizer(hwav* source, HSpectralMatrix* matrix, TNotes* notes, const halgdat* settings,
                                       TFeatures* features)
    : Source(source), Matrix(matrix), Notes(notes), Settings(*settings), Features(features)
{
}

void TRecognizer::Run()
{
    SetProgressPosition(0);
    SetProgressMax(1000);
    switch (Settings.PitchMethod.GetValue()) {
    case 3: {
        TAdvSensRecognizer method(Source, Matrix, Notes, &Settings, Features);
        method.Run();
        break;
    }
    case 9: {
        TDrumRecognizer method(Source, Matrix, Notes, &Settings, Features);
        method.Run();
        break;
    }
    default: {
        TEuclidRecognizer method(Source, Matrix, Notes, &Settings, Features);
        method.Run();
        break;
    }
    }
}

void RunRecognition(TPtr<hwav>& source, TPtr<HSpectralMatrix>& matrix, TPtr<TNotes>& notes, const halgdat* settings,
                    TPtr<TFeatures>& features)
{
    if (!matrix)
        matrix = MakeHSpectralMatrix();
    if (!notes)
        CreateNotesFromSettings(*settings, notes);
    if (!features)
        features = MakeFeatures();
    try {
        TRecognizer recognizer(source.Get(), matrix.Get(), notes.Get(), settings, features.Get());
        recognizer.Run();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::runtime_error(std::string(TranslateText("Unknown error processing ", 10136)) +
                                 source->GetFileName());
    }
}
