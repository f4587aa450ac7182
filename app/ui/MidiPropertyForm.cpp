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
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using K = TCaptionKind;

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

    OKBtn->disconnect(this);
    connect(OKBtn, &QPushButton::clicked, this, &TMidiPropertyForm::OKBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TMidiPropertyForm::DefaultBtnClick);
    connect(DetectBtn, &QPushButton::clicked, this, &TMidiPropertyForm::DetectBtnClick);
    TranslateMidiPropertyForm(this);
}

TMidiPropertyValues TMidiPropertyForm::GetValues() const
{
    TMidiPropertyValues values;
    values.Copyright = CopyrightEdit->text().toStdString();
    values.KeyEntry = SMidiKey->currentIndex();
    values.Minor = SMidiMinor->isChecked();
    values.Tempo = SMidiTempo->value();
    values.MetreUp = SMidiMeterU->value();
    values.DenominatorEntry = SMidiMeterD->currentIndex();
    return values;
}

void TMidiPropertyForm::SetValues(const TMidiPropertyValues& values)
{
    CopyrightEdit->setText(QString::fromStdString(values.Copyright));
    SMidiKey->setCurrentIndex(values.KeyEntry);
    (values.Minor ? SMidiMinor : SMidiMajor)->setChecked(true);
    SMidiTempo->setValue(values.Tempo);
    SMidiMeterU->setValue(values.MetreUp);
    SMidiMeterD->setCurrentIndex(values.DenominatorEntry);
}

void TMidiPropertyForm::showEvent(QShowEvent* event)
{
    TBasicOptions::showEvent(event);
    FormShow();
}

void TMidiPropertyForm::FormShow()
{
    Changed = false;
    DetectBtn->setEnabled(static_cast<bool>(GetMidiWindowServices().ShowFeatures));
    if (Notes)
        SetValues(ReadMidiProperties(*Notes));
}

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
    if (Notes)
        SetValues(DefaultMidiProperties(*GetAlgData(), *Notes));
}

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
    static TMidiPropertyForm* form = new TMidiPropertyForm;
    return *form;
}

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
