/*
 * Builds the MIDI properties dialog and moves one set of property values between its controls and
 * a notes collection. Opening the dialog reads the notes into the controls through FormShow and
 * SetValues; OK collects the result with GetValues, has it checked and then writes it. Between the
 * two, Given holds the values last set and Touched marks the fields edited since, so a value that
 * a control can only approximate survives an opening in which nobody changes it.
 * ExecuteMidiPropertiesDialog is the modal entry point and has to hand over the notes before the
 * dialog is shown.
 */
#include "app/ui/MidiPropertyForm.h"

#include "app/ui/MidiWindowServices.h"
#include "foundation/AlgData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using K = TCaptionKind;

// The first column matches the object names that the constructor gives through Named; a name
// changed on one side only leaves its row without a widget. The "/" label has no name and no row,
// so it stays as it is in every language.
const TCaption MidiPropertyFormCaptions[] = {
    {"GroupBox4", K::Caption, 288, "Meter"},    {"Label1", K::Caption, 289, "Meter  ="},
    {"GroupBox5", K::Caption, 290, "Tempo"},    {"Label3", K::Caption, 291, "Quaters per minute"},
    {"SMidiMajor", K::Caption, 308, "Major"},   {"SMidiMinor", K::Caption, 309, "Minor"},
    {"DetectBtn", K::Caption, 310, "Analyse"},  {"GroupBox1", K::Caption, 311, "Copyright String"},
    {"GroupBox3", K::Caption, 935, "Tonality"},
};

template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

std::span<const TCaption> GetMidiPropertyFormCaptions()
{
    return MidiPropertyFormCaptions;
}

void TranslateMidiPropertyForm(TMidiPropertyForm* form)
{
    ApplyCaptions(form, MidiPropertyFormCaptions);
}

// Widgets are created and given their starting values before the signals are connected, and the
// captions are applied last, when the named widgets exist.
TMidiPropertyForm::TMidiPropertyForm(QWidget* parent) : TBasicOptions(parent)
{
    setObjectName(QStringLiteral("MidiPropertyForm"));
    HelpContext = 20400;
    resize(440, 330);

    auto* layout = new QVBoxLayout(ClientArea);
    auto* copyright = Named(new QGroupBox(ClientArea), "GroupBox1");
    auto* copyrightLayout = new QVBoxLayout(copyright);
    CopyrightEdit = Named(new QLineEdit(copyright), "CopyrightEdit");
    copyrightLayout->addWidget(CopyrightEdit);
    layout->addWidget(copyright);

    auto* tonality = Named(new QGroupBox(ClientArea), "GroupBox3");
    auto* tonalityLayout = new QGridLayout(tonality);
    SMidiKey = Named(new QComboBox(tonality), "SMidiKey");
    for (const std::string& text : MidiKeyListTexts())
        SMidiKey->addItem(QString::fromStdString(text));
    SMidiMajor = Named(new QRadioButton(tonality), "SMidiMajor");
    SMidiMinor = Named(new QRadioButton(tonality), "SMidiMinor");
    SMidiMajor->setChecked(true);
    DetectBtn = Named(new QPushButton(tonality), "DetectBtn");
    tonalityLayout->addWidget(SMidiKey, 0, 0);
    tonalityLayout->addWidget(DetectBtn, 0, 1);
    auto* modes = new QHBoxLayout;
    modes->addWidget(SMidiMajor);
    modes->addWidget(SMidiMinor);
    modes->addStretch(1);
    tonalityLayout->addLayout(modes, 1, 0, 1, 2);
    tonalityLayout->setColumnStretch(0, 1);
    layout->addWidget(tonality);

    auto* row = new QHBoxLayout;
    auto* meter = Named(new QGroupBox(ClientArea), "GroupBox4");
    auto* meterLayout = new QHBoxLayout(meter);
    meterLayout->addWidget(Named(new QLabel(meter), "Label1"));
    SMidiMeterU = Named(new QSpinBox(meter), "SMidiMeterU");
    SMidiMeterU->setRange(1, 32);
    SMidiMeterU->setValue(4);
    SMidiMeterD = Named(new QComboBox(meter), "SMidiMeterD");
    for (const char* text : {"1", "2", "4", "8", "16"})
        SMidiMeterD->addItem(QString::fromLatin1(text));
    // Entry 2 is "4", so together with the upper value of 4 the dialog starts at 4/4.
    SMidiMeterD->setCurrentIndex(2);
    meterLayout->addWidget(SMidiMeterU);
    meterLayout->addWidget(new QLabel(QStringLiteral("/"), meter));
    meterLayout->addWidget(SMidiMeterD);
    meterLayout->addStretch(1);
    row->addWidget(meter);
    auto* tempo = Named(new QGroupBox(ClientArea), "GroupBox5");
    auto* tempoLayout = new QHBoxLayout(tempo);
    SMidiTempo = Named(new QSpinBox(tempo), "SMidiTempo");
    SMidiTempo->setRange(30, 250);
    SMidiTempo->setValue(120);
    tempoLayout->addWidget(SMidiTempo);
    tempoLayout->addWidget(Named(new QLabel(tempo), "Label3"));
    tempoLayout->addStretch(1);
    row->addWidget(tempo);
    layout->addLayout(row);
    layout->addStretch(1);

    // A control counts as changed when its value changes other than through SetValues, and a list
    // also when the user picks an entry, even the one it shows.
    connect(CopyrightEdit, &QLineEdit::textChanged, this, [this] { Touch(fCopyright); });
    connect(SMidiKey, &QComboBox::currentIndexChanged, this, [this] { Touch(fKey); });
    connect(SMidiKey, &QComboBox::activated, this, [this] { Touch(fKey); });
    // The two radio buttons share a parent and exclude each other, so choosing Major also toggles
    // Minor; this one connection sees both choices.
    connect(SMidiMinor, &QRadioButton::toggled, this, [this] { Touch(fMinor); });
    connect(SMidiTempo, &QSpinBox::valueChanged, this, [this] { Touch(fTempo); });
    connect(SMidiMeterU, &QSpinBox::valueChanged, this, [this] { Touch(fMetreUp); });
    connect(SMidiMeterD, &QComboBox::currentIndexChanged, this, [this] { Touch(fDenominator); });
    connect(SMidiMeterD, &QComboBox::activated, this, [this] { Touch(fDenominator); });
    // Until values are set, every control gives its own.
    std::fill(std::begin(Touched), std::end(Touched), true);

    // Drops whatever the base constructor connected from the button to this form, leaving the
    // click to OKBtnClick, which may refuse to close. It has to precede the connect below, which
    // it would otherwise undo.
    OKBtn->disconnect(this);
    connect(OKBtn, &QPushButton::clicked, this, &TMidiPropertyForm::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TMidiPropertyForm::DefaultBtnClick);
    connect(DetectBtn, &QPushButton::clicked, this, &TMidiPropertyForm::DetectBtnClick);
    TranslateMidiPropertyForm(this);
}

// Qt's change signals also fire when code sets a value, so Filling tells such a change from the
// user's.
void TMidiPropertyForm::Touch(TField field)
{
    if (!Filling)
        Touched[field] = true;
}

// Starts from the values last set and replaces just the touched fields. With a tempo of 300 set,
// the spin box shows 250; left alone, the result is still 300, but one step down makes it 249.
TMidiPropertyValues TMidiPropertyForm::GetValues() const
{
    TMidiPropertyValues values = Given;
    if (Touched[fCopyright])
        values.Copyright = CopyrightEdit->text().toStdString();
    if (Touched[fKey])
        values.KeyEntry = SMidiKey->currentIndex();
    if (Touched[fMinor])
        values.Minor = SMidiMinor->isChecked();
    if (Touched[fTempo])
        values.Tempo = SMidiTempo->value();
    if (Touched[fMetreUp])
        values.MetreUp = SMidiMeterU->value();
    if (Touched[fDenominator])
        values.DenominatorEntry = SMidiMeterD->currentIndex();
    return values;
}

// Filling must be on while the controls change, as their signals arrive during these calls. Given
// takes the values as passed, not as shown: a denominator entry of 7 selects the last of the five
// entries, index 4, while Given keeps 7. The touched marks are cleared last, so GetValues then
// returns exactly what was passed in.
void TMidiPropertyForm::SetValues(const TMidiPropertyValues& values)
{
    Filling = true;
    CopyrightEdit->setText(QString::fromStdString(values.Copyright));
    SMidiKey->setCurrentIndex(std::clamp(values.KeyEntry, 0, SMidiKey->count() - 1));
    (values.Minor ? SMidiMinor : SMidiMajor)->setChecked(true);
    SMidiTempo->setValue(values.Tempo);
    SMidiMeterU->setValue(values.MetreUp);
    SMidiMeterD->setCurrentIndex(std::clamp(values.DenominatorEntry, 0, SMidiMeterD->count() - 1));
    Filling = false;
    Given = values;
    std::fill(std::begin(Touched), std::end(Touched), false);
}

void TMidiPropertyForm::showEvent(QShowEvent* event)
{
    TBasicOptions::showEvent(event);
    // The window system's bringing the dialog back (from the task bar) is no new opening: what the
    // user changed stays.
    if (!event->spontaneous())
        FormShow();
}

void TMidiPropertyForm::FormShow()
{
    Changed = false;
    // The key list speaks the message table's language as it is when the dialog opens, as its
    // captions do: the one dialog lives as long as the program.
    const std::vector<std::string> keys = MidiKeyListTexts();
    // Texts are replaced in place, which keeps the entries and their indexes, since an index is
    // what KeyEntry stores. The loop stops at the shorter of the two lists.
    for (int i = 0; i < SMidiKey->count() && i < static_cast<int>(keys.size()); ++i)
        SMidiKey->setItemText(i, QString::fromStdString(keys[static_cast<std::size_t>(i)]));
    // Analyse is available only while a ShowFeatures service is installed; this is looked up again
    // at each opening.
    DetectBtn->setEnabled(static_cast<bool>(GetMidiWindowServices().ShowFeatures));
    if (Notes)
        SetValues(ReadMidiProperties(*Notes));
}

// The check comes before the write, so refused values leave the notes as they were. Changed is
// only ever raised here, never cleared, so a change already made by Analyse still counts when the
// write reports none.
void TMidiPropertyForm::OKBtnClick()
{
    if (Notes) {
        // Values the saved file cannot hold are not written: the dialog says why and stays open with
        // them, so that they can be mended or cancelled.
        const TMidiPropertyValues values = GetValues();
        const std::string problem = MidiPropertiesProblem(*Notes, values);
        if (!problem.empty()) {
            ShowError(problem);
            return;
        }
        if (WriteMidiProperties(*Notes, values))
            Changed = true;
    }
    accept();
}

void TMidiPropertyForm::DefaultBtnClick()
{
    // Only the controls and Given change here; the notes get the defaults when OK is pressed, and
    // Cancel drops them.
    if (Notes)
        SetValues(DefaultMidiProperties(*GetAlgData(), *Notes));
}

// A true result from the analysis counts as a change to the notes at once, even if the dialog is
// cancelled afterwards. The controls are then read afresh from the notes, which replaces edits not
// yet written.
void TMidiPropertyForm::DetectBtnClick()
{
    const auto& show = GetMidiWindowServices().ShowFeatures;
    if (!Notes || !show || !show(TPtr<TFeatures>(), Notes))
        return;
    Changed = true;
    SetValues(ReadMidiProperties(*Notes));
}

TMidiPropertyForm& MidiPropertyForm()
{
    // Created at the first call, which therefore needs a running QApplication, and not deleted
    // here.
    static TMidiPropertyForm* form = new TMidiPropertyForm;
    return *form;
}

// The notes are set before exec, because the show event it causes reads them, and released once it
// returns. Changed outlives the closing until the next FormShow, so it can be returned last; it is
// used instead of exec's result because a cancelled dialog may still have analysed the notes.
bool ExecuteMidiPropertiesDialog(const TPtr<TNotes>& notes, const std::string& name)
{
    TMidiPropertyForm& form = MidiPropertyForm();
    form.setWindowTitle(QString::fromStdString(name + " " + TranslateText("properties", 10169)));
    form.Notes = notes;
    form.exec();
    form.Notes.Release();
    form.setWindowTitle(QString());
    return form.Changed;
}
