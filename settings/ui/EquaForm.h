// The equalizer window: the gain curve over a seven-octave piano ("Pitch") and the scale mask over
// the degrees of a key ("Scale Mask"), editing the equalizer plug-in's working copy. Modeless and on
// top by default; OK and the close box keep the edits, Cancel restores the values of the moment the
// window was shown. The edits reach the recognition settings through the plug-in's DialogToState.
#pragma once

#include "settings/Equalizer.h"
#include "settings/ui/DialogParts.h"

#include <QPointer>

#include <span>

class QAction;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QTimer;
class TEqualizerPicture;

class TEquaForm : public TGenOptions, public TEqualizerView {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 10670;
    // Binds itself to the plug-in as its window (the program's plug-in unless a test gives one).
    explicit TEquaForm(TEqualizerPlugin& plugin = GetEqualizerPlugin(), QWidget* parent = nullptr);
    ~TEquaForm() override;

    // TEqualizerView
    void RefreshFromSettings() override;
    void SetOnTop(bool onTop) override;
    bool IsOnTop() const override;
    void ShowView(bool modal) override;
    void HideView() override;
    void SetSmallPicture(TEqualizerPicture* picture) override;

    QTabWidget* PageControl1;
    QWidget *PitchTab, *ScaleMaskTab;
    TBitmapArea *EQArea, *PianoImage, *ScaleMaskArea;
    QLabel* NoteShape;
    QLabel *Label2, *NoteNameLbl, *NoteOctaveLbl, *NoteFreqLbl, *NoteHzLbl, *NotePercentLbl;
    QPushButton *AT100Btn, *AT50Btn, *AT0Btn;
    QAction *doAllTo100, *doAllTo50, *doAllTo0;
    QWidget *MajorScalePanel, *MinorScalePanel;
    QLabel* KeyLbl[12];
    QLabel* Label13;
    QComboBox* KeyCBox;
    QRadioButton *SMidiMajor, *SMidiMinor;
    QCheckBox* UseAutoKeyCBox;
    QGroupBox* GroupBox1;
    QListWidget* ScalesListBox;
    QPushButton* ApplyScaleMaskBtn;
    QCheckBox* Ontop;
    QTimer* Timer1;

    TEqualizerEditor& Editor() { return Plugin.GetEditor(); }
    int GetSelectedBand() const { return SelectedBand; }
    int GetTickCount() const { return TickCount; }

    // Mouse handlers in the areas' pixel coordinates.
    void EQAreaMouseDown(Qt::MouseButtons buttons, int x, int y);
    void EQAreaMouseMove(Qt::MouseButtons buttons, int x, int y);
    void ScaleMaskAreaMouseDown(Qt::MouseButtons buttons, int x, int y);
    void ScaleMaskAreaMouseMove(Qt::MouseButtons buttons, int x, int y);
    void PianoImageMouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void PianoImageMouseMove(Qt::MouseButtons buttons, int x, int y);
    void PianoImageDblClick();
    void Timer1Timer() { ++TickCount; }

    void ShowNoteInfo(int band);
    void PlaceNoteMarker(int band);
    void PreviewNote(int band);
    void DrawBand(int band);
    void DrawMaskColumn(int degree);
    void RelabelKeyColumns();
    void RefreshAndBroadcast();
    void KeyControlsChanged();
    void ApplyScaleMaskBtnClick();
    void AllTo(int value);
    void DefaultBtnClick();
    void CancelBtnClick();
    void HideBtnClick();
    void OntopClick();

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void hideEvent(QHideEvent* event) override; // FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPitchTab();
    void BuildScaleMaskTab();
    void DrawPiano();
    void Drag(TBitmapArea* area, int columns, Qt::MouseButtons buttons, int x, int y);
    void ApplyFormStyle(bool onTop);

    TEqualizerPlugin& Plugin;
    QPointer<TEqualizerPicture> SmallPicture;
    int SelectedBand = -1;
    bool Dragging = false;
    int TickCount = 0;
    int LastStepTick = -100;
    int LastX = 0, LastY = 0;
    bool RefreshGuard = true;
};

extern const std::span<const TCaption> EquaFormCaptions;
void TranslateEquaForm(TEquaForm* form);

// The program's equalizer window, made on first use and bound to GetEqualizerPlugin. The main
// window makes it at start-up, then attaches the plug-in with GetAlgData and its small picture.
TEquaForm& GetEquaForm();
