/*
 * Runs the equalizer window, where the user draws a gain for each band over a piano keyboard and,
 * on a second tab, a mask for the twelve scale degrees. Edits go at once into the plugin's editor,
 * and the form then redraws the affected columns from Editor().Work, so the bitmaps are only a
 * picture of that state. Changes that can touch many bands end in RefreshAndBroadcast. A backup is
 * taken when the window is shown; Cancel restores it, while OK merely closes. Drag, shared by both
 * drawing areas, depends on the mouse-down handlers having set Dragging and LastStepTick first.
 */
#include "settings/ui/EquaForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/WindowOwner.h"
#include "model/MusicNames.h"
#include "settings/Seams.h"
#include "settings/ui/EqualizerPicture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Names must match the object names given while the tabs are built. The last number of the
// ScalesListBox entries is the row, so these five have to stay in step with ScaleItems.
constexpr TCaption Table[] = {
    {"ApplyScaleMaskBtn", TCaptionKind::Caption, 77, "Apply"},
    {"", TCaptionKind::Caption, 114, "Equalizer"},
    {"PitchTab", TCaptionKind::Caption, 115, "Pitch"},
    {"AT50Btn", TCaptionKind::Hint, 116, "Set all to 50%"},
    {"AT0Btn", TCaptionKind::Hint, 117, "Set all to 0"},
    {"AT100Btn", TCaptionKind::Hint, 118, "Set all to 100%"},
    {"Label2", TCaptionKind::Caption, 119, "Note :"},
    {"NoteHzLbl", TCaptionKind::Caption, 121, "Hz"},
    {"ScaleMaskTab", TCaptionKind::Caption, 122, "Scale Mask"},
    {"Label13", TCaptionKind::Caption, 135, "Key:"},
    {"SMidiMajor", TCaptionKind::Caption, 141, "Major (M)"},
    {"SMidiMinor", TCaptionKind::Caption, 142, "Minor (m)"},
    {"UseAutoKeyCBox", TCaptionKind::Caption, 149, "Use recognized Key (if detected)"},
    {"Ontop", TCaptionKind::Hint, 166, "Keep Equalizer on the Top"},
    {"Ontop", TCaptionKind::Caption, 167, "On Top"},
    {"doAllTo100", TCaptionKind::Caption, 168, "All to 100%"},
    {"doAllTo50", TCaptionKind::Caption, 169, "All to 50%"},
    {"doAllTo0", TCaptionKind::Caption, 170, "All to 0%"},
    {"GroupBox1", TCaptionKind::Caption, 924, "Apply Scale Mask"},
    {"ScalesListBox", TCaptionKind::Item, 144, "Chromatic", 0},
    {"ScalesListBox", TCaptionKind::Item, 145, "Natural Major", 1},
    {"ScalesListBox", TCaptionKind::Item, 146, "Natural Minor", 2},
    {"ScalesListBox", TCaptionKind::Item, 147, "Harmonic Minor", 3},
    {"ScalesListBox", TCaptionKind::Item, 148, "Melodic Minor", 4},
};

struct TScaleItem {
    int Id;
    const char* Text;
};
// The position is the scale number that ApplyScaleMaskBtnClick passes to the editor. It also
// relies on row 0 belonging to no mode, row 1 being major and the rest minor.
constexpr TScaleItem ScaleItems[ScaleCount] = {{144, "Chromatic"},
                                               {145, "Natural Major"},
                                               {146, "Natural Minor"},
                                               {147, "Harmonic Minor"},
                                               {148, "Melodic Minor"}};

// Twelve semitones upward from C; the row chosen in the list is stored as the tonality, so the
// order is fixed.
constexpr const char* KeyNames[12] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/A", "A", "A#/B", "H"};
constexpr const char* MajorDegrees[12] = {"I", "I#", "II", "II#", "III", "IV", "IV#", "V", "V#", "VI", "VI#", "VII"};
constexpr const char* MinorDegrees[12] = {"III", "III#", "IV", "IV#", "V", "VI", "VI#", "VII", "VII#", "I", "I#", "II"};

// In the curve, medium blue is the gain after weighting, light blue the part of the band's own
// coefficient above it, and white the rest.
const QRgb MediumBlue = qRgb(122, 169, 223);
const QRgb LightBlue = qRgb(165, 219, 255);
const QRgb White = qRgb(255, 255, 255);

// Builds one caption row above the mask. The mode label is 24 pixels wide, the same as the gap
// left of the mask area and of the key labels, and the degrees share the remaining width equally;
// together this lines the texts up with the twelve columns. Change the 24 in all three places or
// in none.
QWidget* DegreeRow(QWidget* parent, const char* name, const char* mode, const char* const (&degrees)[12])
{
    auto* row = NewNamed<QWidget>(parent, name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* modeLabel = new QLabel(mode, row);
    modeLabel->setFixedWidth(24);
    layout->addWidget(modeLabel);
    for (const char* degree : degrees) {
        auto* label = new QLabel(degree, row);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 1);
    }
    return row;
}

// The font is set on the row alone; its labels have no font of their own and inherit it.
void SetRowBold(QWidget* row, bool bold)
{
    QFont font = row->font();
    font.setBold(bold);
    row->setFont(font);
}

} // namespace

const std::span<const TCaption> EquaFormCaptions(Table);

void TranslateEquaForm(TEquaForm* form)
{
    ApplyCaptions(form, EquaFormCaptions);
}

// Creates the controls, links the preset frame to the editor's working settings and registers the
// form as the plugin's view. RefreshFromSettings comes last, when every control it writes to
// exists.
TEquaForm::TEquaForm(TEqualizerPlugin& plugin, QWidget* parent) : TGenOptions(parent), Plugin(plugin)
{
    HelpContext = HelpContextId;
    // The stay-on-top flag has to agree with the Ontop box, which is ticked below; IsOnTop reads
    // the flag and not the box.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    resize(640, 560);

    auto* outer = new QVBoxLayout(ClientArea);
    PageControl1 = NewNamed<QTabWidget>(ClientArea, "PageControl1");
    outer->addWidget(PageControl1);
    BuildPitchTab();
    BuildScaleMaskTab();
    Ontop = NewCheck(ClientArea, "Ontop");
    Ontop->setChecked(true);
    outer->addWidget(Ontop);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TEquaForm::Timer1Timer);

    // The presets work on the editor's own Work object. Loading one changes the settings behind
    // the controls, hence the load callback that redraws the form and broadcasts.
    Presets->SetSerial(&Editor().Work);
    Presets->SetXMLSerial(&Editor().Work);
    Presets->SetKind(EqualizerPresets);
    Presets->SetOnLoad([this] { RefreshAndBroadcast(); });

    // Earlier connections of both buttons to this dialog are removed, since Cancel must put the
    // backup back before the window closes and should not be closed by another handler first.
    disconnect(OKBtn, nullptr, this, nullptr);
    disconnect(CancelBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TEquaForm::HideBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEquaForm::CancelBtnClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TEquaForm::DefaultBtnClick);
    connect(Ontop, &QCheckBox::clicked, this, &TEquaForm::OntopClick);
    BottomPanel->installEventFilter(this);

    TranslateEquaForm(this);
    // Gives the Apply button a selected scale from the start.
    ScalesListBox->setCurrentRow(0);
    ShowNoteInfo(0);
    Plugin.SetView(this);
    RefreshFromSettings();
}

TEquaForm::~TEquaForm()
{
    // The view is cleared only if it is still this form, so that destroying an old form does not
    // unhook another one registered since.
    if (Plugin.GetView() == this)
        Plugin.SetView(nullptr);
}

void TEquaForm::BuildPitchTab()
{
    PitchTab = NewPage(PageControl1, "PitchTab");
    auto* layout = new QGridLayout(PitchTab);

    // One bitmap column per band and 101 rows, one for each percent from 0 to 100; the area
    // stretches this to its own size.
    EQArea = new TBitmapArea(PitchTab, "EQArea", BandCount, 101);
    EQArea->setMinimumSize(588, 213);
    // The right-click menu consists of the actions added to the area further down.
    EQArea->setContextMenuPolicy(Qt::ActionsContextMenu);
    EQArea->OnMouseDown = [this](QMouseEvent* e) {
        EQAreaMouseDown(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    EQArea->OnMouseMove = [this](QMouseEvent* e) {
        EQAreaMouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    // 672 units are seven octaves of 96, the same grid that DrawPiano uses.
    PianoImage = new TBitmapArea(PitchTab, "PianoImage", 672, 40);
    PianoImage->setMinimumSize(588, 48);
    PianoImage->OnMouseDown = [this](QMouseEvent* e) {
        PianoImageMouseDown(e->buttons(), e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    PianoImage->OnMouseMove = [this](QMouseEvent* e) {
        PianoImageMouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    PianoImage->OnDoubleClick = [this](QMouseEvent*) { PianoImageDblClick(); };
    DrawPiano();

    NoteShape = NewLabel(PianoImage, "NoteShape");
    QPixmap dot(10, 10);
    // A new pixmap holds undefined pixels, so it is cleared before the dot is drawn.
    dot.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::darkRed);
        painter.drawEllipse(1, 1, 8, 8);
    }
    NoteShape->setPixmap(dot);
    NoteShape->setFixedSize(10, 10);
    // The dot lies on top of the keys. Without this attribute it would catch clicks meant for the
    // key beneath it.
    NoteShape->setAttribute(Qt::WA_TransparentForMouseEvents);
    NoteShape->hide();

    auto* info = new QHBoxLayout;
    Label2 = NewLabel(PitchTab, "Label2");
    NoteNameLbl = NewLabel(PitchTab, "NoteNameLbl");
    NoteOctaveLbl = NewLabel(PitchTab, "NoteOctaveLbl");
    NoteFreqLbl = NewLabel(PitchTab, "NoteFreqLbl");
    NoteHzLbl = NewLabel(PitchTab, "NoteHzLbl");
    NotePercentLbl = NewLabel(PitchTab, "NotePercentLbl");
    info->addWidget(Label2);
    info->addWidget(NoteNameLbl);
    info->addWidget(NewLabel(PitchTab, "NoteDashLbl", "-"));
    info->addWidget(NoteOctaveLbl);
    info->addSpacing(16);
    info->addWidget(NoteFreqLbl);
    info->addWidget(NoteHzLbl);
    info->addSpacing(16);
    info->addWidget(NotePercentLbl);
    info->addWidget(NewLabel(PitchTab, "NotePercentSignLbl", "%"));
    info->addStretch();

    // Values are tenths of a percent, so 1000 is 100%. The value is captured by copy, because the
    // lambda outlives this call.
    auto makeAction = [this](QAction*& action, const char* name, int value) {
        action = new QAction(this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, value] { AllTo(value); });
        EQArea->addAction(action);
    };
    makeAction(doAllTo100, "doAllTo100", 1000);
    makeAction(doAllTo50, "doAllTo50", 500);
    makeAction(doAllTo0, "doAllTo0", 0);
    AT100Btn = NewButton(PitchTab, "AT100Btn");
    AT50Btn = NewButton(PitchTab, "AT50Btn");
    AT0Btn = NewButton(PitchTab, "AT0Btn");
    AT100Btn->setText("100%");
    AT50Btn->setText("50%");
    AT0Btn->setText("0%");
    // The buttons trigger the actions rather than call AllTo, so button and context menu share one
    // path.
    connect(AT100Btn, &QPushButton::clicked, doAllTo100, &QAction::trigger);
    connect(AT50Btn, &QPushButton::clicked, doAllTo50, &QAction::trigger);
    connect(AT0Btn, &QPushButton::clicked, doAllTo0, &QAction::trigger);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AT100Btn);
    buttons->addStretch();
    buttons->addWidget(AT50Btn);
    buttons->addStretch();
    buttons->addWidget(AT0Btn);

    layout->addWidget(EQArea, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->addWidget(PianoImage, 1, 0);
    layout->addLayout(info, 2, 0, 1, 2);
    layout->setRowStretch(0, 1);
}

void TEquaForm::BuildScaleMaskTab()
{
    ScaleMaskTab = NewPage(PageControl1, "ScaleMaskTab");
    auto* layout = new QGridLayout(ScaleMaskTab);

    MajorScalePanel = DegreeRow(ScaleMaskTab, "MajorScalePanel", "M", MajorDegrees);
    MinorScalePanel = DegreeRow(ScaleMaskTab, "MinorScalePanel", "m", MinorDegrees);
    ScaleMaskArea = new TBitmapArea(ScaleMaskTab, "ScaleMaskArea", 12, 101);
    ScaleMaskArea->setMinimumSize(360, 180);
    // One dotted line at half height marks 50%.
    ScaleMaskArea->Guides = {{0.5, true}};
    ScaleMaskArea->OnMouseDown = [this](QMouseEvent* e) {
        ScaleMaskAreaMouseDown(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    ScaleMaskArea->OnMouseMove = [this](QMouseEvent* e) {
        ScaleMaskAreaMouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
    };
    auto* keyRow = new QWidget(ScaleMaskTab);
    auto* keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(24, 0, 0, 0);
    keyLayout->setSpacing(0);
    // The labels stay empty here; RelabelKeyColumns fills them, as their notes depend on the key.
    for (int i = 0; i < 12; ++i) {
        KeyLbl[i] = NewLabel(keyRow, ("KeyLbl" + std::to_string(i)).c_str());
        KeyLbl[i]->setAlignment(Qt::AlignCenter);
        keyLayout->addWidget(KeyLbl[i], 1);
    }
    auto* maskColumn = new QVBoxLayout;
    maskColumn->addWidget(MajorScalePanel);
    maskColumn->addWidget(MinorScalePanel);
    auto* areaRow = new QHBoxLayout;
    areaRow->addSpacing(24);
    areaRow->addWidget(ScaleMaskArea, 1);
    maskColumn->addLayout(areaRow, 1);
    maskColumn->addWidget(keyRow);

    auto* side = new QVBoxLayout;
    Label13 = NewLabel(ScaleMaskTab, "Label13");
    KeyCBox = NewList(ScaleMaskTab, "KeyCBox");
    for (const char* name : KeyNames)
        KeyCBox->addItem(name);
    // The two radio buttons have the same parent, which makes Qt untick one when the other is
    // ticked. ApplyScaleMaskBtnClick counts on that.
    SMidiMajor = NewRadio(ScaleMaskTab, "SMidiMajor");
    SMidiMinor = NewRadio(ScaleMaskTab, "SMidiMinor");
    UseAutoKeyCBox = NewCheck(ScaleMaskTab, "UseAutoKeyCBox");
    GroupBox1 = NewGroup(ScaleMaskTab, "GroupBox1");
    auto* group = new QVBoxLayout(GroupBox1);
    ScalesListBox = NewNamed<QListWidget>(GroupBox1, "ScalesListBox");
    for (const TScaleItem& item : ScaleItems)
        ScalesListBox->addItem(item.Text);
    ApplyScaleMaskBtn = NewButton(GroupBox1, "ApplyScaleMaskBtn");
    group->addWidget(ScalesListBox);
    group->addWidget(ApplyScaleMaskBtn);
    auto* keyLine = new QHBoxLayout;
    keyLine->addWidget(Label13);
    keyLine->addWidget(KeyCBox, 1);
    side->addLayout(keyLine);
    side->addWidget(SMidiMajor);
    side->addWidget(SMidiMinor);
    side->addWidget(UseAutoKeyCBox);
    side->addWidget(GroupBox1, 1);

    layout->addLayout(maskColumn, 0, 0);
    layout->addLayout(side, 0, 1);
    layout->setColumnStretch(0, 1);

    // These signals come from user action and not from setCurrentIndex or setChecked, so
    // refreshing the controls does not store the key again.
    connect(KeyCBox, &QComboBox::activated, this, &TEquaForm::KeyControlsChanged);
    connect(SMidiMajor, &QRadioButton::clicked, this, &TEquaForm::KeyControlsChanged);
    connect(SMidiMinor, &QRadioButton::clicked, this, &TEquaForm::KeyControlsChanged);
    connect(UseAutoKeyCBox, &QCheckBox::clicked, this, &TEquaForm::KeyControlsChanged);
    connect(ApplyScaleMaskBtn, &QPushButton::clicked, this, &TEquaForm::ApplyScaleMaskBtnClick);
    connect(ScalesListBox, &QListWidget::itemDoubleClicked, this, [this] { ApplyScaleMaskBtnClick(); });
}

// Seven octaves from C in the hit test's units: 96 per octave, 40 high, black keys down to 21.
void TEquaForm::DrawPiano()
{
    QImage& image = PianoImage->Bitmap;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // Left edges of the seven white keys within an octave, and below them the first and last
    // column of each black key, both inclusive: 8 to 15 is eight columns wide.
    constexpr int whiteEdges[] = {0, 13, 27, 40, 53, 68, 83};
    constexpr int blackKeys[][2] = {{8, 15}, {24, 32}, {48, 55}, {64, 71}, {80, 87}};
    for (int octave = 0; octave < 7; ++octave) {
        // Octave 2 starts at 192, so its third black key covers columns 240 to 247.
        const int base = octave * 96;
        for (int edge : whiteEdges)
            painter.drawLine(base + edge, 0, base + edge, 39);
        for (const auto& key : blackKeys)
            painter.fillRect(base + key[0], 0, key[1] - key[0] + 1, 22, Qt::black);
    }
    // The loop draws left edges only; these two lines close the keyboard on the right and at the
    // bottom.
    painter.drawLine(671, 0, 671, 39);
    painter.drawLine(0, 39, 671, 39);
}

// ---- TEqualizerView --------------------------------------------------------------------------

void TEquaForm::RefreshFromSettings()
{
    // While the guard is set, KeyControlsChanged returns at once, so values being shown are not
    // written back half updated.
    RefreshGuard = true;
    for (int band = 0; band < BandCount; ++band)
        DrawBand(band);
    ShowNoteInfo(SelectedBand);
    for (int degree = 0; degree < 12; ++degree)
        DrawMaskColumn(degree);
    const auto& work = Editor().Work;
    KeyCBox->setCurrentIndex(work.Tonality.GetValue());
    const bool major = work.Major.GetValue() == 1;
    (major ? SMidiMajor : SMidiMinor)->setChecked(true);
    UseAutoKeyCBox->setChecked(work.UseRecognizedKey.GetValue() == 1);
    SetRowBold(MajorScalePanel, major);
    SetRowBold(MinorScalePanel, !major);
    RelabelKeyColumns();
    RefreshGuard = false;
}

void TEquaForm::ApplyFormStyle(bool onTop)
{
    // Changing the flag hides and rebuilds the window, so nothing is done when it already has the
    // wanted state.
    if (IsOnTop() == onTop)
        return;
    // Must be read before the flag changes, since the window no longer counts as visible
    // afterwards.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop); // hides a shown window, to make it anew
    // Made anew, it keeps the front and the keyboard: the window manager would give them elsewhere.
    if (visible) {
        show();
        raise();
        activateWindow();
    }
}

void TEquaForm::SetOnTop(bool onTop)
{
    // Ticking the box from code emits no clicked signal, so the window style has to be applied
    // separately.
    Ontop->setChecked(onTop);
    ApplyFormStyle(onTop);
}

bool TEquaForm::IsOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TEquaForm::OntopClick()
{
    ApplyFormStyle(Ontop->isChecked());
}

void TEquaForm::ShowView(bool modal)
{
    // A window shown beside a modal dialog must take input: it becomes the dialog's child while shown.
    QWidget* active = QApplication::activeModalWidget();
    if (active && active != this && parentWidget() != active) {
        // The flags are saved and passed on because setParent without them would turn the form
        // into a plain child widget inside the dialog.
        const Qt::WindowFlags flags = windowFlags();
        setParent(active, flags);
    }
    if (modal) {
        // A minimized window would otherwise run its modal loop without being seen, blocking the
        // program.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        exec();
    } else {
        ShowAsAsked(this);
    }
}

void TEquaForm::HideView()
{
    hide();
}

void TEquaForm::SetSmallPicture(TEqualizerPicture* picture)
{
    // A newly attached picture is blank until each band has been drawn. DrawBand skips the picture
    // when the pointer is null.
    SmallPicture = picture;
    for (int band = 0; band < BandCount; ++band)
        DrawBand(band);
}

// ---- drawing ---------------------------------------------------------------------------------

void TEquaForm::DrawBand(int band)
{
    // Bands outside the curve are ignored, as setPixel needs a valid column.
    if (band < 0 || band >= BandCount)
        return;
    // The factor 0.8 keeps the weighted bar below the light one even if the mask takes nothing
    // away. With coefficient and weighted gain both 500, a is 400: rows 60 to 100 are medium blue,
    // rows 50 to 59 light blue and the rest white. Row 0 is the top.
    const int a = static_cast<int>(0.8 * Editor().GetWeightedGain(band));
    const int c = Editor().Work.PitchCoefficients[band];
    QImage& curve = EQArea->Bitmap;
    for (int y = 0; y <= 100; ++y)
        curve.setPixel(band, y, y >= 100 - a / 10 ? MediumBlue : y >= 100 - c / 10 ? LightBlue : White);
    EQArea->update();
    if (SmallPicture) {
        QImage& small = SmallPicture->Bitmap;
        // The same bars at half height, tested from the top down. For the values above, rows 0 to
        // 24 are white, 25 to 29 light blue and those from 30 on medium blue.
        for (int y = 0; y < small.height(); ++y)
            small.setPixel(band, y, y < 50 - c / 20 ? White : y < 50 - a / 20 ? LightBlue : MediumBlue);
        SmallPicture->update();
    }
}

void TEquaForm::DrawMaskColumn(int degree)
{
    if (degree < 0 || degree >= 12)
        return;
    const int mask = Editor().Work.ScaleMask[degree];
    // A mask of 500 colours rows 50 to 100. Row 100 is coloured even for 0, so an empty column
    // still shows its base.
    for (int y = 0; y <= 100; ++y)
        ScaleMaskArea->Bitmap.setPixel(degree, y, y >= 100 - mask / 10 ? MediumBlue : White);
    ScaleMaskArea->update();
    // The mask enters the weighted gain, so each band of this degree has to be redrawn on the
    // pitch tab as well.
    for (int band : Editor().DegreeBands(degree))
        DrawBand(band);
}

void TEquaForm::RelabelKeyColumns()
{
    // The offset moves the note names under fixed columns: with offset 2, column 0 shows note 2
    // and column 11 shows note 13. Must run again after each change of key.
    const int offset = Editor().GetMaskOffset();
    for (int i = 0; i < 12; ++i)
        KeyLbl[i]->setText(QString::fromUtf8(GetNoteName(i + offset, true)));
}

void TEquaForm::PlaceNoteMarker(int band)
{
    // Stored even when negative, so that a double click with no key selected does nothing.
    SelectedBand = band;
    if (band < 0) {
        NoteShape->hide();
        return;
    }
    int left = 0, top = 0;
    PianoMarkerPosition(band, PianoImage->width(), PianoImage->height(), left, top);
    NoteShape->move(left, top);
    NoteShape->show();
}

void TEquaForm::ShowNoteInfo(int band)
{
    // For a band out of range the texts keep their last values and only the marker disappears.
    // Integer division gives the octave, 45 / 12 = 3, and whole percents, 505 / 10 = 50.
    if (band >= 0 && band < BandCount) {
        NoteNameLbl->setText(QString::fromUtf8(GetNoteName(band, true)));
        NoteOctaveLbl->setText(QString::number(band / 12));
        NoteFreqLbl->setText(QString::number(BandFrequency(band), 'f', 1));
        NotePercentLbl->setText(QString::number(Editor().Work.PitchCoefficients[band] / 10));
    }
    PlaceNoteMarker(band >= 0 && band < BandCount ? band : -1);
}

void TEquaForm::PreviewNote(int band)
{
    // Rejects a point that hit no key before the band is narrowed to a byte.
    if (band < 0 || band >= BandCount)
        return;
    PlayPreviewNote(TSimpleNote(0, 44100, static_cast<uint8_t>(band), -1086, 0, 1, 1));
}

// ---- mouse -----------------------------------------------------------------------------------

void TEquaForm::Drag(TBitmapArea* area, int columns, Qt::MouseButtons buttons, int x, int y)
{
    // Unless a drag that began in an area is going on with the left button down, only the position
    // is remembered. Releasing the button therefore ends the drag at the next move.
    if (!buttons.testFlag(Qt::LeftButton) || !Dragging) {
        Dragging = false;
        LastX = x;
        LastY = y;
        return;
    }
    // A step counts as fast when it follows the last one by no more than two ticks. DragStep is
    // told so together with the last and the current position, and returns the columns to set with
    // their values.
    const bool fast = TickCount - LastStepTick <= 2;
    for (const TColumnValue& cv : DragStep(LastX, LastY, x, y, area->width(), area->height(), columns, fast)) {
        // The number of columns tells the two areas apart, so BandCount must differ from 12.
        if (columns == BandCount) {
            Editor().SetCoefficient(cv.Column, cv.Value);
            DrawBand(cv.Column);
        } else {
            Editor().SetMaskValue(cv.Column, cv.Value);
            DrawMaskColumn(cv.Column);
        }
    }
    LastStepTick = TickCount;
    // The width test prevents a division by zero. An x past the right edge would give a band
    // beyond the last, which ShowNoteInfo answers by hiding the marker.
    if (columns == BandCount && area->width() > 0)
        ShowNoteInfo(LastX * BandCount / area->width());
    // The drawn values no longer match the preset whose name is shown.
    Presets->ClearPresetName();
}

void TEquaForm::EQAreaMouseDown(Qt::MouseButtons buttons, int x, int y)
{
    // Setting the last step 100 ticks back makes the first step of a press a slow one, whatever
    // happened before. Dragging must be set before the move handler is called, or Drag would only
    // note the position.
    LastStepTick = TickCount - 100;
    Dragging = true;
    EQAreaMouseMove(buttons, x, y);
}

void TEquaForm::EQAreaMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    Drag(EQArea, BandCount, buttons, x, y);
}

void TEquaForm::ScaleMaskAreaMouseDown(Qt::MouseButtons buttons, int x, int y)
{
    // Same preparation as for the curve; both areas share the drag state, since only one can be
    // dragged at a time.
    LastStepTick = TickCount - 100;
    Dragging = true;
    ScaleMaskAreaMouseMove(buttons, x, y);
}

void TEquaForm::ScaleMaskAreaMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    Drag(ScaleMaskArea, 12, buttons, x, y);
}

void TEquaForm::PianoImageMouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)
{
    const int band = NoteAtPianoPoint(x, y, PianoImage->width(), PianoImage->height());
    // Any button selects the key; only Shift with the left button also plays it.
    ShowNoteInfo(band);
    if (buttons.testFlag(Qt::LeftButton) && modifiers.testFlag(Qt::ShiftModifier))
        PreviewNote(band);
}

void TEquaForm::PianoImageMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    // Dragging along the keys moves the selection but plays nothing.
    if (buttons.testFlag(Qt::LeftButton))
        ShowNoteInfo(NoteAtPianoPoint(x, y, PianoImage->width(), PianoImage->height()));
}

void TEquaForm::PianoImageDblClick()
{
    // The first press of a double click has already selected the key under the pointer, so
    // SelectedBand is the key meant. It is negative if that press missed the keys.
    if (SelectedBand < 0)
        return;
    Editor().ToggleCoefficient(SelectedBand);
    DrawBand(SelectedBand);
    ShowNoteInfo(SelectedBand);
}

// ---- commands --------------------------------------------------------------------------------

void TEquaForm::RefreshAndBroadcast()
{
    // Shared last step of preset loading, key changes, Default, Cancel and the set-all commands:
    // show the new state, pass it on, then drop the preset name.
    RefreshFromSettings();
    Editor().BroadcastAll();
    Presets->ClearPresetName();
}

void TEquaForm::KeyControlsChanged()
{
    if (RefreshGuard)
        return;
    // Sends all three key settings together, whichever control was used. The refresh that follows
    // is needed because a new key changes the column labels and the bold row too.
    Editor().SetKey(KeyCBox->currentIndex(), SMidiMajor->isChecked(), UseAutoKeyCBox->isChecked());
    RefreshAndBroadcast();
}

void TEquaForm::ApplyScaleMaskBtnClick()
{
    // The row is -1 when nothing is selected.
    const int scale = ScalesListBox->currentRow();
    if (scale < 0 || scale >= ScaleCount)
        return;
    Editor().ApplyScaleMask(scale);
    for (int degree = 0; degree < 12; ++degree)
        DrawMaskColumn(degree);
    // The chromatic scale fits major and minor alike, so the mode is left as it is.
    if (scale == 0)
        return;
    // Harmonic Minor, row 3, chosen while Major is ticked: SMidiMinor gets the tick, Major loses
    // it, and KeyControlsChanged stores the new mode. The explicit call is needed because
    // setChecked emits no clicked signal.
    QRadioButton* mode = scale == 1 ? SMidiMajor : SMidiMinor;
    if (!mode->isChecked()) {
        mode->setChecked(true);
        KeyControlsChanged();
    }
}

void TEquaForm::AllTo(int value)
{
    Editor().SetAllCoefficients(value);
    RefreshAndBroadcast();
}

void TEquaForm::DefaultBtnClick()
{
    Editor().SetDefaults();
    RefreshAndBroadcast();
}

void TEquaForm::CancelBtnClick()
{
    // The old values are restored, shown and broadcast before the window closes, so that receivers
    // of the edits made meanwhile go back as well.
    Editor().RestoreBackup();
    RefreshAndBroadcast();
    reject();
}

void TEquaForm::HideBtnClick()
{
    // Nothing has to be stored here, because each edit is already in the editor's settings.
    accept();
}

void TEquaForm::showEvent(QShowEvent* event)
{
    TGenOptions::showEvent(event);
    // Started before the early return, since hideEvent stops the timer for every kind of hiding,
    // including minimizing.
    Timer1->start();
    // The window system's bringing the window back (from the task bar) is no new opening: Cancel
    // still goes back to the values of the opening.
    if (event->spontaneous())
        return;
    TickCount = 0;
    // With TickCount at 0 this makes the first step after opening a slow one.
    LastStepTick = -100;
    Dragging = false;
    LastX = LastY = 0;
    ShowNoteInfo(0);
    Editor().TakeBackup();
    // Dotted lines at 25% and 75% and a solid one at 50%.
    EQArea->Guides = {{0.25, true}, {0.5, false}, {0.75, true}};
}

void TEquaForm::hideEvent(QHideEvent* event)
{
    Timer1->stop();
    TGenOptions::hideEvent(event);
    // Back to a window of its own once the dialog it was shown beside is done with.
    if (parentWidget() && !isVisible()) {
        const Qt::WindowFlags flags = windowFlags();
        // Postponed until the hiding is finished and checked again then, because ApplyFormStyle
        // and ShowView can hide the window and show it again straight away; in that case the
        // parent stays. Leaving the parent matters since Qt deletes children along with it.
        // Passing this as context cancels the call if the form is destroyed first.
        QTimer::singleShot(0, this, [this, flags] {
            if (!isVisible() && parentWidget())
                setParent(nullptr, flags);
        });
    }
}

bool TEquaForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == BottomPanel && event->type() == QEvent::MouseButtonPress)
        Presets->ClearPresetName(); // BottomPanelClick
    // The click is only observed; the base class still decides what happens to the event.
    return TGenOptions::eventFilter(watched, event);
}

// The form is built on the first call and belongs to ProgramForm, so callers must not delete it.
TEquaForm& GetEquaForm()
{
    return ProgramForm<TEquaForm>();
}
