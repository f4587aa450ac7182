// The note attribute dialogs: "New Note Properties" (TNEDefNoteAttributesForm) edits the attributes
// of newly drawn notes; "Note Properties" (TNENoteAttributesForm) edits the selected notes together,
// where an empty field or the first list item means "leave this property as it is".
#pragma once

#include "editor/model/NEDialogs.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "model/Notes.h"

#include <span>

struct TNoteAttributeFields;

class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

class TNEDefNoteAttributesForm : public TSmallDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 20100;

    explicit TNEDefNoteAttributesForm(QWidget* parent = nullptr);

    QLabel* Label9;
    ZarnSpin::TZarnSpinEdit* VelSpin;
    QLabel* Label10;
    ZarnSpin::TZarnSpinEdit* DurSpin;
    QLabel* Label11;
    ZarnSpin::TZarnSpinEdit* ChnlSpin;
    QLabel* Label12;
    ZarnSpin::TZarnSpinEdit* TrkSpin;
    QLabel* Label13;
    QComboBox* GMPatchBox;

    // Shows the attributes; on OK takes Velocity, Duration, Channel, Track and Patch from the
    // controls (Time and Key stay). Cancel changes nothing.
    bool Execute(NENoteAttributes& attributes);

protected:
    // Runs the dialog; afterwards the focus is back on OK.
    bool RunModal();

    QVBoxLayout* Column;
};

class TNENoteAttributesForm : public TNEDefNoteAttributesForm {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 20200;

    explicit TNENoteAttributesForm(QWidget* parent = nullptr);

    QWidget* TopPanel;
    QLabel* Label1;
    ZarnSpin::TZarnSpinEdit* TimeSpin;
    QLabel* Label3;
    QComboBox* KeyCBox;
    ZarnSpin::TZarnSpinEdit* OctaveSpin;

    // Shows the properties of the template whose flags are set and empties the others. On OK each
    // flag tells whether its field is set, and the template holds the fields' values.
    bool Execute(TSimpleNote& note, NENotePropertyFlags& flags);

private:
    void FillKeyList();
    TNoteAttributeFields ReadFields() const;
    // An unknown value is shown by an empty field; the user may pass through such a field without
    // filling it, but a field once typed into takes a number again when it is left.
    void ShowUnknown(ZarnSpin::TZarnSpinEdit* edit, bool unknown);
};

extern const std::span<const TCaption> NEDefNoteAttributesFormCaptions;
extern const std::span<const TCaption> NENoteAttributesFormCaptions;
void TranslateNEDefNoteAttributesForm(TNEDefNoteAttributesForm* form);
void TranslateNENoteAttributesForm(TNENoteAttributesForm* form);
