// "Calibrate Device Latency": measures the wave or MIDI output latency by ear. The form plays a click
// every 700 ms through the device to be measured (the wave player with "tapping.wav", or the MIDI
// clicks through the clicks player), the user taps any key on each click, and at the end of playback
// the mean offset of the taps from the beats is shown; OK returns it.
#pragma once

#include "audio/Latency.h"
#include "audio/WavePlayer.h"
#include "foundation/ui/Captions.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

class TNELatencyForm : public QDialog {
    Q_OBJECT
public:
    enum TMode { NoMode = 0, MidiMode = 1, WaveMode = 2 };
    static constexpr int HelpContext = 20810;

    explicit TNELatencyForm(QWidget* parent = nullptr);
    ~TNELatencyForm() override;

    // Run the calibration modally; true with the latency in ms when the user accepts a result.
    // A click track that cannot be found or opened, and a device lost or no longer answering while
    // the clicks play, are shown in a box titled "Calibration Error"; playback that cannot start,
    // under "Playback Error"; taps too few or too uneven, under "Error calculating latency".
    bool CalibrateWave(int& latency);
    bool CalibrateMidi(int& latency);

    // Prepares a calibration (CalibrateWave and CalibrateMidi do this before showing the form).
    bool SetMode(TMode mode);
    TMode GetMode() const { return mode; }
    bool IsRunning() const { return running; }
    const std::vector<int>& GetTaps() const { return taps; }
    const TLatencyResult& GetResult() const { return latencyResult; }
    TWavePlayer& GetWavePlayer() { return player; }
    // Where the click track is looked for: the program folder's "tapping.wav".
    static std::string ClickFilePath();

    QToolButton* AddBarBtn = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LabelLatency = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

public slots:
    void AddBarBtnClick();
    void StartBtnClick();
    void StopBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    // Keys are seen by the form before its controls (Windows virtual-key codes).
    bool FormKeyDown(int key);
    bool FormKeyUp(int key);
    void FormClose();
    void SetRunning(bool on);
    void Stop();
    void Tap();
    void EndOfPlayback();
    void ShowLatency(int ms);

    TMode mode = NoMode;
    bool running = false;
    bool keyReleased = true;
    std::vector<int> taps;
    TLatencyResult latencyResult;
    TPtr<TNotes> clickNotes;
    TWavePlayer player;
};

// Sets the form's captions through the message table.
extern const std::span<const TCaption> LatencyFormCaptions;
void TranslateNELatencyForm(TNELatencyForm& form);

// The Windows virtual-key code of a Qt key (0 for keys without one).
int VirtualKeyOf(int qtKey, bool keypad);
