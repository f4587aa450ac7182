// TFormRealTime: the modal "RealTime Recognition" window. It embeds the real-time engine, selects
// the algorithm, sets the noise gate and the algorithm's threshold with sliders, switches
// recognition and MIDI playback, records manually or automatically, shows the input level, the
// recording time and a scrolling picture of the band levels, and on "Done" keeps the recorded notes
// (modal result 5). What it shows is computed in realtime/RealTimeDisplay.h.
//
// TRealTimePlugin ("Real Time Converter") keeps the window's settings (TRealTimeState) in the
// plug-in store, runs the window and hears the equalizer's band changes. StartRealTimeRecognition
// is the main window's command.
#pragma once

#include "foundation/Plugins.h"
#include "foundation/Ptr.h"
#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"
#include "realtime/RealTimeDisplay.h"
#include "realtime/RealTimeState.h"
#include "realtime/RealTimeZarn.h"
#include "settings/Equalizer.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QToolBar;
class TMidData;
class TNotes;

// The modal result of "Done" with recorded notes.
constexpr int RealTimeResultNotes = 5;

class TFormRealTime : public TPlacedDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 40000;

    explicit TFormRealTime(QWidget* parent = nullptr);
    ~TFormRealTime() override;

    void StateToDialog(const TRealTimeState& state);
    void DialogToState(TRealTimeState& state) const;
    void SetBandGain(int band, int weight);

    TRealTimeZarn& GetEngine() { return Engine; }
    const TPtr<TNotes>& GetNotes() const { return Notes; }
    const TRealTimePicture& GetPicture() const { return Picture; }
    // The selected algorithm row (0 when none).
    int SelectedRow() const;

    // Sets the engine up for an algorithm row; replaceable so that tests count the set-ups.
    std::function<bool(TRealTimeZarn&, int row, const TRealTimeSliders&, const int* weights)> SetupEngine =
        &SetupRealTimeAlgorithm;

    QListWidget* AlgorithmListBox;
    QLabel* LabelRecordingPos;
    QCheckBox* CheckBoxWaveIn;
    QCheckBox* CheckBoxMidiOut;
    QWidget *GBPanel1, *GBPanel2, *GBPanel3;
    QSlider *TrackBarRelGate1, *TrackBarRelGate2, *TrackBar1, *TrackBarAbsGate;
    QProgressBar* LeftPBar;
    QPushButton* ExpandBtn;
    QWidget* ExpandPanel;
    QWidget* VisualizationImage;
    QPushButton *HelpBtn, *DoneBtn, *CancelBtn;
    QToolBar* ToolBar;
    QAction *doRecord, *doAutoRecord, *doStop, *doOptions, *doSettings, *doEqualizer, *doMixer, *doShowVisualization;
    QTimer* Timer1;

public slots:
    void ComboBoxAlgorithmChange();
    void TrackBarAbsGateChange();
    void TrackBarRelGate1Change();
    void TrackBarRelGate2Change();
    void CheckBoxWaveInClick();
    void CheckBoxMidiOutClick();
    void Timer1Timer();
    void doRecordExecute();
    void doAutoRecordExecute();
    void doStopExecute();
    void doOptionsExecute();
    void doSettingsExecute();
    void doEqualizerExecute();
    void doMixerExecute();
    void DoneBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void ExpandBtnClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void BeginRecording(bool autoStart);
    void FinishRecording();
    void RefreshTime();
    void RefreshLevel();
    void RefreshControls();
    void CaptureFailed();
    void MidiOutLost();
    // Handles the record keys A and R; false for any other key.
    bool RecordKey(QKeyEvent* event);
    void DrawVisualization();
    void ClearPicture();
    void ShowEngineError(const char* caption, int id);
    TRealTimeSliders Sliders() const;

    TRealTimeZarn Engine;
    TPtr<TNotes> Notes;
    TRealTimePicture Picture;
    QImage PictureImage;
    std::vector<std::string> Rows;
    bool Expanded = true;
    bool Updating = false;
    // What the user chose for "Recognize now" and "Play MIDI notes" (the state keeps it): a device that fails to start
    // or goes away unchecks an option, not the choice.
    bool ChosenRecognize = true;
    bool ChosenPlayMidi = true;
};

// The plug-in's base: the state, the window and the equalizer's listener.
class TRealTimeIface : public TGenPlugin<TRealTimeState>, public TEqualizerListener {
public:
    using TGenPlugin<TRealTimeState>::TGenPlugin;
    virtual void Attach(TFormRealTime* form) = 0;
    virtual int Show() = 0;
    virtual TPtr<TNotes> GetNotes() = 0;
};

class TRealTimePlugin : public TRealTimeIface {
public:
    TRealTimePlugin() : TRealTimeIface("Real Time Converter") {}

    void StateToDialog() override;
    void DialogToState() override;
    TRealTimeState& GetRealTimeState() { return FState; }
    // The window (not owned; forgotten when it is destroyed).
    void Attach(TFormRealTime* form) override { Form = form; }
    TFormRealTime* GetForm() const { return Form; }
    // StateToDialog, the window modally, DialogToState; the window's result (5: notes recorded).
    int Show() override;
    TPtr<TNotes> GetNotes() override;
    void OnGainChanged(int band, int gain) override;

private:
    QPointer<TFormRealTime> Form;
};

// The one plug-in (made on first use, living until the program ends) and its store entry.
TRealTimePlugin& GetRealTimePlugin();
TPluginEntry RealTimePluginEntry();
// The program's real-time window, made on first use with the given parent.
TFormRealTime& RealTimeForm(QWidget* parent = nullptr);

// The main window's command: hides the equalizer, runs the plug-in and, with notes, hands a MIDI
// document named "RealTime" to `open`. Failures are shown under "MIDI Window Error".
void StartRealTimeRecognition(const std::function<void(const TPtr<TMidData>&)>& open);

std::span<const TCaption> GetFormRealTimeCaptions();
void TranslateFormRealTime(TFormRealTime* form);
