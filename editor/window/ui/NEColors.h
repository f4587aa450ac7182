// TNEColors, the colour dialog of the note editor ("Sarvel Editor Colors"): four tabs of colour grids
// over the program's colour scheme (the "General Scheme" sheet with its contrast, the "MIDI Only
// Scheme" sheet, the stave, the twelve default track colours), the presets of colour schemes, and
// two buttons that pass track colours between the scheme and the document of the editor the dialog
// was opened for. Every change goes into the scheme at once and every open editor repaints; Cancel
// (the button, Esc or the title bar) puts back the scheme and the document's track colours as they
// were when the dialog opened.
#pragma once

#include "editor/window/NEColorsEditing.h"
#include "settings/ui/DialogParts.h"

#include <QPointer>

#include <span>

class QColorDialog;
class QSlider;
class QTableWidget;
class TColorCombo;
class TNoteEditor;

class TNEColors : public TGenOptions {
    Q_OBJECT
public:
    static constexpr int NEColorsHelpContext = 20300;

    explicit TNEColors(QWidget* parent = nullptr);

    // Opens on the "General Scheme" tab (generalPage) or the "MIDI Only Scheme" tab, for the editor
    // (may be null); 1 for OK, 2 for Cancel.
    int Execute(bool generalPage, TNoteEditor* editor);

    QTabWidget* PageControl1;
    QWidget* TabSheetGS;
    QWidget* TabSheetMIDI;
    QWidget* TabSheetStave;
    QWidget* TabSheetTrk;
    QTableWidget* ColorGridGS;
    QTableWidget* ColorGridMIDI;
    QTableWidget* ColorGridStave;
    QTableWidget* ColorGridTrk;
    TColorCombo* ColorComboGS;
    TColorCombo* ColorComboMIDI;
    TColorCombo* ColorComboStave;
    TColorCombo* ColorComboTrk;
    QGroupBox* ContrastGBox;
    QSlider* ContrastBar;
    QPushButton* ButtonApplyToCurrent;
    QPushButton* ButtonUseCurrentHere;
    QColorDialog* ColorDialog; // shared by the four combos

    // The combos and the track bar take the scheme's values; every grid repaints.
    void RefreshControls();
    // A colour chosen in a grid's combo goes into the scheme value of the current row (or track).
    void ColorComboSelect(QTableWidget* grid);
    void ContrastBarChange(int position);
    void ButtonApplyToCurrentClick();
    void ButtonUseCurrentHereClick();
    void DefaultBtnClick();

    // The scheme value a cell stands for (null for a caption cell of the single-colour grids).
    int32_t* CellColor(QTableWidget* grid, int row, int column) const;

protected:
    void reject() override; // Cancel
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TColorCombo* ComboOf(QTableWidget* grid) const;
    TNEProperties* DocumentProperties() const;
    void SchemeChanged();
    void FitColumns();
    void PlaceCombo(QTableWidget* grid);
    void FillCaptions();

    QPointer<TNoteEditor> Editor;
    TNEColorsCancelCopy CancelCopy;
    bool Refreshing = false;
};

// 0x00BBGGRR colour references and QColor.
QColor NEColorToQColor(int32_t color);
int32_t QColorToNEColor(const QColor& color);

extern const std::span<const TCaption> NEColorsCaptions;
void TranslateNEColors(TNEColors* form);
