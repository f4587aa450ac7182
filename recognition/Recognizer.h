// One offline recognition run: the selected range of an audio source becomes notes and a spectral
// matrix. RunRecognition supplies the outputs the caller has not prepared and runs a TRecognizer,
// which hands the work to the method recognizer chosen by the settings' Pitch.Method.
//
// The engine's progress (a position 0..1000 and a maximum) and its two hooks (a comment receiver and
// a cancel check) are engine-wide. The run executes on one worker thread at a time; the progress
// window reads the position from another, so the progress values and hooks are atomic.
#pragma once

#include "foundation/AlgData.h"
#include "foundation/Ptr.h"

#include <string>

class hwav;
class HSpectralMatrix;
class TNotes;
class TFeatures;

// Receives stage texts.
using TRecognitionCommentHook = void (*)(const char* text);
// Called at every progress report; throws (cancel_error) to stop the run.
using TRecognitionCancelHook = void (*)();

// Install a hook (null removes it); each returns the hook it replaced.
TRecognitionCommentHook SetRecognitionCommentHook(TRecognitionCommentHook hook);
TRecognitionCancelHook SetRecognitionCancelHook(TRecognitionCancelHook hook);
TRecognitionCommentHook GetRecognitionCommentHook();
TRecognitionCancelHook GetRecognitionCancelHook();

// Position := trunc(fraction * 1000), then ProgressTick.
void SetProgress(float fraction);
// Hands the text to the comment hook when one is installed.
void SetProgressComment(const char* text);
void SetProgressComment(const std::string& text);
// Calls the cancel hook when one is installed.
void ProgressTick();
int GetProgressPosition();
int GetProgressMax();
void SetProgressMax(int maximum);
void SetProgressPosition(int position);

// Base of the recognizers. The audio source, matrix, notes and features are not owned; the settings
// are copied at construction, so later changes of the caller's settings do not reach a running
// recognizer.
class TGenericRecognizer {
public:
    TGenericRecognizer(hwav* source, HSpectralMatrix* matrix, TNotes* notes, const halgdat* settings,
                       TFeatures* features);
    TGenericRecognizer(const TGenericRecognizer&) = delete;
    TGenericRecognizer& operator=(const TGenericRecognizer&) = delete;

    virtual void Run() = 0;

protected:
    ~TGenericRecognizer() = default;

    hwav* Source;
    HSpectralMatrix* Matrix;
    TNotes* Notes;
    halgdat Settings;
    TFeatures* Features;
};

// The method dispatcher: Pitch.Method 3 runs Advanced Sensors, 9 drum detection, every other value
// Euclid.
class TRecognizer : public TGenericRecognizer {
public:
    using TGenericRecognizer::TGenericRecognizer;
    void Run() override;
};

// Fills each empty output with a new object (the notes from the settings' tempo, metre and key) and
// runs a TRecognizer. Exceptions derived from std::exception pass unchanged; any other becomes
// runtime_error "Unknown error processing " and the source's path. The source must be open.
void RunRecognition(TPtr<hwav>& source, TPtr<HSpectralMatrix>& matrix, TPtr<TNotes>& notes, const halgdat* settings,
                    TPtr<TFeatures>& features);

// The stage text "<stage> - <method>...".
std::string MakeStageComment(const char* stage, const char* method);
