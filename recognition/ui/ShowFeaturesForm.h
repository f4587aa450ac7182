// The modal dialog "Composition Analysis": the detected tuning and up to four probable keys with a
// bar each; the user accepts a key for the notes or analyses the notes again. A thin window over
// TFeaturesView (recognition/FeaturesView.h).
#pragma once

#include "foundation/ui/DialogBases.h"
#include "recognition/FeaturesView.h"

#include <span>

class QGroupBox;
class QLabel;
class QTableWidget;
class QWidget;

extern const std::span<const TCaption> ShowFeaturesFormCaptions;
void TranslateShowFeaturesForm(QWidget& form);

class TShowFeaturesForm : public TSmallDialog {
    Q_OBJECT
public:
    explicit TShowFeaturesForm(QWidget* parent = nullptr);

    // Shows the dialog modally on the features (copied; the caller's receive the copy when it closes)
    // and the notes (their key may change). changed is written unless the dialog could not be shown.
    void Execute(TFeatures* features, TNotes* notes, bool& changed);

    void AcceptBtnClick();
    void RedeterminateBtnClick();
    void ShowFeatures();
    void ShowTuning();
    void ShowTonalities();

    const TFeaturesView& View() const { return FeaturesView; }

    QGroupBox* TuningGBox;
    QWidget* TuningDetailsPanel;
    QLabel* Label1;
    QLabel* TuningLbl;
    QWidget* Panel1;
    QLabel* CommentLbl;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QTableWidget* KeyGrid;
    QPushButton* AcceptBtn;
    QPushButton* RedeterminateBtn;
    QLabel* CurrentTonalityDescLbl;
    QLabel* CurrentTonalityLbl;

private:
    TFeaturesView FeaturesView;
};

// The program's one dialog (made on first use; the main window is its parent when there is one).
TShowFeaturesForm& GetShowFeaturesForm();
