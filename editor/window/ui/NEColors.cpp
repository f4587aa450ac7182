/*
 * Edits the program's colour scheme in place through four grids, with one combo per grid laid over
 * the colour cell of the current row. The scheme is the source of the values: CellColor turns a
 * cell into a pointer into it, ColorComboSelect writes through that pointer, and RefreshControls
 * copies the values back into the cells, where the delegate paints them. Execute has to set the
 * editor and take the cancel copy before the dialog runs, because reject puts that copy back.
 * Geometry has its own path: FitColumns sets the column widths, then PlaceCombo moves the combos.
 */
#include "editor/window/ui/NEColors.h"

#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/Msgs.h"
#include "foundation/ui/ColorCombo.h"
#include "platform/SettingsStore.h"

#include <QColorDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using K = TCaptionKind;
constexpr TCaption Table[] = {
    {"TabSheetStave", K::Caption, 674, "Stave"},
    {"", K::Caption, 703, "Note Editor Colors"},
    {"TabSheetGS", K::Caption, 704, "General Scheme"},
    {"ContrastGBox", K::Caption, 705, "Contrast "},
    {"TabSheetMIDI", K::Caption, 708, "MIDI Only Scheme"},
    {"TabSheetTrk", K::Caption, 711, "Default Track Coloring"},
    {"ButtonApplyToCurrent", K::Caption, 712, "Apply to Current Window"},
    {"ButtonUseCurrentHere", K::Caption, 713, "Take from Current Window"},
};

// LoadCustomColors and SaveCustomColors must open the same key; with a changed text, colours
// stored earlier are no longer found.
const char* const StorageKey = "\\Software\\Orvalen\\ZARN 4.10 Kes\\NE Colors Dialog";

// Colour cells hold their 0x00BBGGRR value; they show a rectangle inset by 4 pixels, with a black
// pen and the colour as brush (the current cell is covered by the grid's combo).
constexpr int ColorRole = Qt::UserRole + 1;

class TColorCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Caption cells never get a ColorRole value, so an invalid variant means plain text
        // painting by the base class.
        const QVariant color = index.data(ColorRole);
        if (!color.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->setPen(Qt::black);
        painter->setBrush(NEColorToQColor(color.toInt()));
        // The one-pixel pen reaches one pixel past the rectangle at the right and bottom, hence 5
        // there against 4. In a cell 150 wide the outline runs from pixel 4 to 145, which leaves 4
        // pixels free on both sides.
        painter->drawRect(option.rect.adjusted(4, 4, -5, -5));
        painter->restore();
    }
};

// Every cell gets its item here, because FillCaptions and RefreshControls use item(r, c) without a
// null check.
QTableWidget* NewGrid(QWidget* parent, const char* name, int rows, int columns)
{
    auto* grid = NewNamed<QTableWidget>(parent, name);
    grid->setRowCount(rows);
    grid->setColumnCount(columns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not own its delegate, so the grid is also made its parent, which deletes it.
    grid->setItemDelegate(new TColorCellDelegate(grid));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid->setItem(r, c, new QTableWidgetItem());
    return grid;
}

// The combo is a child of the viewport, not of the grid, so the rectangle from visualRect can be
// used as its geometry unchanged. It stays hidden until PlaceCombo finds a visible cell for it.
TColorCombo* NewCombo(QTableWidget* grid, const char* name, QColorDialog* dialog)
{
    auto* combo = new TColorCombo(grid->viewport());
    combo->setObjectName(name);
    combo->SetColorDialog(dialog);
    combo->hide();
    return combo;
}

// Reads a comma-separated list of hexadecimal 0xRRGGBB values, the reverse byte order of the
// scheme's colours. An unreadable entry is skipped but keeps its slot: "ff0000,zz,ff" sets slot 0
// to red and slot 2 to blue and leaves slot 1 alone. Entries past the dialog's slot count are
// ignored.
void LoadCustomColors()
{
    try {
        const std::unique_ptr<TSettingsStore> store = MakeSettingsStore();
        if (!store->OpenKey(StorageKey, false) || !store->ValueExists("CustomColors"))
            return;
        const QStringList colors = QString::fromStdString(store->ReadString("CustomColors")).split(',');
        for (int i = 0; i < colors.size() && i < QColorDialog::customCount(); ++i) {
            bool ok = false;
            const uint value = colors[i].toUInt(&ok, 16);
            if (ok)
                QColorDialog::setCustomColor(i, QColor::fromRgb(value & 0xFFFFFF));
        }
    } catch (const std::exception&) {
        // A damaged value leaves the standard custom colours.
    }
}

// Writes every slot in order, as LoadCustomColors finds a colour's slot by its place in the list.
// The numbers are not padded: blue is stored as "ff" and black as "0".
void SaveCustomColors()
{
    QStringList colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors << QString::number(QColorDialog::customColor(i).rgb() & 0xFFFFFF, 16);
    try {
        const std::unique_ptr<TSettingsStore> store = MakeSettingsStore();
        if (store->OpenKey(StorageKey, true))
            store->WriteString("CustomColors", colors.join(',').toStdString());
    } catch (const std::exception&) {
        // The custom colours are a convenience; an unwritable store keeps them for this run only.
    }
}

} // namespace

const std::span<const TCaption> NEColorsCaptions(Table);

void TranslateNEColors(TNEColors* form)
{
    ApplyCaptions(form, NEColorsCaptions);
}

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored,
// and the unsigned copy keeps a negative value from shifting in sign bits.
QColor NEColorToQColor(int32_t color)
{
    const auto c = uint32_t(color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The reverse of NEColorToQColor: red 255, green 128, blue 0 becomes 0x000080FF. Alpha is dropped
// and the top byte is always 0.
int32_t QColorToNEColor(const QColor& color)
{
    return int32_t(uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16);
}

// The order matters: the combos need their grids and the shared ColorDialog, ComboOf needs the
// combos, and FillCaptions comes last because it ends in FitColumns, which places all four combos.
TNEColors::TNEColors(QWidget* parent) : TGenOptions(parent)
{
    HelpContext = NEColorsHelpContext;
    resize(560, 470);
    ColorDialog = NewNamed<QColorDialog>(this, "ColorDialog");
    // QColorDialog keeps its custom colours in static storage, so loading them once here serves
    // every colour dialog of the process.
    LoadCustomColors();

    auto* outer = new QVBoxLayout(ClientArea);
    PageControl1 = NewNamed<QTabWidget>(ClientArea, "PageControl1");
    // Every page's name stays in view: in languages with longer names the dialog grows to them.
    PageControl1->tabBar()->setUsesScrollButtons(false);
    outer->addWidget(PageControl1);

    TabSheetGS = NewPage(PageControl1, "TabSheetGS");
    ColorGridGS = NewGrid(TabSheetGS, "ColorGridGS", NEColorGridRows(TNEColorGrid::General), 2);
    ContrastGBox = NewGroup(TabSheetGS, "ContrastGBox");
    ContrastBar = new QSlider(Qt::Vertical, ContrastGBox);
    ContrastBar->setObjectName("ContrastBar");
    // The range is set before valueChanged is connected, so a value moved by the new limits does
    // not reach the scheme.
    ContrastBar->setRange(NEColorSheet::MinContrast, NEColorSheet::MaxContrast);
    ContrastBar->setPageStep(4);
    ContrastBar->setTickInterval(2);
    ContrastBar->setTickPosition(QSlider::TicksBothSides);
    auto* contrast = new QVBoxLayout(ContrastGBox);
    contrast->addWidget(ContrastBar, 0, Qt::AlignHCenter);
    auto* gs = new QHBoxLayout(TabSheetGS);
    gs->addWidget(ColorGridGS, 1);
    gs->addWidget(ContrastGBox);

    TabSheetMIDI = NewPage(PageControl1, "TabSheetMIDI");
    ColorGridMIDI = NewGrid(TabSheetMIDI, "ColorGridMIDI", NEColorGridRows(TNEColorGrid::MIDI), 2);
    (new QVBoxLayout(TabSheetMIDI))->addWidget(ColorGridMIDI);

    TabSheetStave = NewPage(PageControl1, "TabSheetStave");
    ColorGridStave = NewGrid(TabSheetStave, "ColorGridStave", NEColorGridRows(TNEColorGrid::Stave), 2);
    (new QVBoxLayout(TabSheetStave))->addWidget(ColorGridStave);

    TabSheetTrk = NewPage(PageControl1, "TabSheetTrk");
    ColorGridTrk = NewGrid(TabSheetTrk, "ColorGridTrk", NETrackGridRows, 4);
    ButtonApplyToCurrent = NewButton(TabSheetTrk, "ButtonApplyToCurrent");
    ButtonUseCurrentHere = NewButton(TabSheetTrk, "ButtonUseCurrentHere");
    auto* trk = new QVBoxLayout(TabSheetTrk);
    trk->addWidget(ColorGridTrk, 1);
    auto* trkButtons = new QHBoxLayout();
    trkButtons->addWidget(ButtonApplyToCurrent);
    trkButtons->addWidget(ButtonUseCurrentHere);
    trkButtons->addStretch();
    trk->addLayout(trkButtons);

    ColorComboGS = NewCombo(ColorGridGS, "ColorComboGS", ColorDialog);
    ColorComboMIDI = NewCombo(ColorGridMIDI, "ColorComboMIDI", ColorDialog);
    ColorComboStave = NewCombo(ColorGridStave, "ColorComboStave", ColorDialog);
    ColorComboTrk = NewCombo(ColorGridTrk, "ColorComboTrk", ColorDialog);

    // Rows are as high as the combo wants to be, so a combo laid over a cell fills it without
    // being cut.
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave, ColorGridTrk}) {
        TColorCombo* combo = ComboOf(grid);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowHeight(r, combo->sizeHint().height());
        // The filter watches both objects: mouse events arrive at the viewport, while a resize is
        // taken from either.
        grid->viewport()->installEventFilter(this);
        grid->installEventFilter(this);
        connect(grid, &QTableWidget::currentCellChanged, this, [this, grid] { PlaceCombo(grid); });
        connect(combo, &TColorCombo::OnSelect, this, [this, grid] { ColorComboSelect(grid); });
    }
    connect(ContrastBar, &QSlider::valueChanged, this, &TNEColors::ContrastBarChange);
    connect(ButtonApplyToCurrent, &QPushButton::clicked, this, &TNEColors::ButtonApplyToCurrentClick);
    connect(ButtonUseCurrentHere, &QPushButton::clicked, this, &TNEColors::ButtonUseCurrentHereClick);
    connect(DefaultBtn, &QPushButton::clicked, this, &TNEColors::DefaultBtnClick);
    // QDialog emits finished after OK and after Cancel alike, so newly mixed custom colours are
    // kept even when the scheme is put back.
    connect(this, &QDialog::finished, this, [] { SaveCustomColors(); });

    // Presets of whole schemes: the plug-in's scheme in its binary and XML forms.
    Presets->SetSerial(GetNEColorScheme());
    Presets->SetXMLSerial(GetNEColorScheme());
    Presets->SetKind(ColorSchemePresets);
    // A loaded preset has already changed the scheme, so the callback just shows it. It does not
    // go through SchemeChanged, which would clear the name of the preset just chosen.
    Presets->SetOnLoad([this] {
        RefreshControls();
        UpdateAllNoteEditorColors();
    });

    TranslateNEColors(this);
    FillCaptions();
}

// The dialog object is reused between calls, so everything that depends on the editor or the
// current scheme is set anew before exec.
int TNEColors::Execute(bool generalPage, TNoteEditor* editor)
{
    Editor = editor;
    // Must follow the assignment of Editor, since DocumentProperties reads it to find the track
    // colours to copy.
    CancelCopy.Take(*GetNEColorScheme(), DocumentProperties());
    PageControl1->setCurrentWidget(generalPage ? TabSheetGS : TabSheetMIDI);
    setWindowTitle(QString::fromUtf8(TNEPlugin::PluginName) + ' ' + Tr(10305, "Colors"));
    FillCaptions();
    // The track grid starts at track caption (0, 0) each time; the other three keep the row of the
    // last call and get row 0 only when they have none.
    ColorGridTrk->setCurrentCell(0, 0);
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave})
        if (grid->currentRow() < 0)
            grid->setCurrentCell(0, 1);
    Presets->ClearPresetName();
    RefreshControls();
    const int result = exec() == QDialog::Accepted ? 1 : 2;
    // Cleared only after exec has returned, because reject still needs the editor's document.
    Editor = nullptr;
    return result;
}

// Null when the dialog has no editor, when the editor was destroyed meanwhile (the QPointer then
// reads null) or when it holds no document. A non-null result therefore also means that Editor can
// be used.
TNEProperties* TNEColors::DocumentProperties() const
{
    if (!Editor || Editor->GetDocument().IsEmpty())
        return nullptr;
    return Editor->GetDocument()->Properties.Get();
}

TColorCombo* TNEColors::ComboOf(QTableWidget* grid) const
{
    if (grid == ColorGridGS)
        return ColorComboGS;
    if (grid == ColorGridMIDI)
        return ColorComboMIDI;
    if (grid == ColorGridStave)
        return ColorComboStave;
    return ColorComboTrk;
}

// The pointer leads into the live scheme, so writing through it changes the scheme at once. In the
// track grid a caption cell is accepted as well as a colour cell; in the others only column 1 is.
// The row must lie within the grid, as the single-colour grids check just its lower end.
int32_t* TNEColors::CellColor(QTableWidget* grid, int row, int column) const
{
    NEColorStructure& scheme = *GetNEColorScheme();
    if (grid == ColorGridTrk) {
        if (row < 0 || row >= NETrackGridRows || column < 0 || column > 3)
            return nullptr;
        // Track numbers start at 1 and the array at 0.
        return &scheme.TrackColors[size_t(NETrackOfCell(row, column) - 1)];
    }
    if (column != 1 || row < 0)
        return nullptr;
    const TNEColorGrid kind = grid == ColorGridGS ? TNEColorGrid::General
        : grid == ColorGridMIDI                   ? TNEColorGrid::MIDI
                                                  : TNEColorGrid::Stave;
    return &NEColorGridValue(scheme, kind, row);
}

// Also runs at each Execute, so the texts are fetched again for every opening. New texts leave the
// colour cells alone: captions go to column 0, and in the track grid to columns 0 and 2.
void TNEColors::FillCaptions()
{
    const std::pair<QTableWidget*, TNEColorGrid> grids[] = {{ColorGridGS, TNEColorGrid::General},
                                                            {ColorGridMIDI, TNEColorGrid::MIDI},
                                                            {ColorGridStave, TNEColorGrid::Stave}};
    for (const auto& [grid, kind] : grids)
        for (int r = 0; r < grid->rowCount(); ++r) {
            const TNEColorRow row = NEColorGridRow(kind, r);
            grid->item(r, 0)->setText(Tr(row.Id, row.Caption));
        }
    const QString track = Tr(10294, "Track ");
    for (int r = 0; r < NETrackGridRows; ++r) {
        ColorGridTrk->item(r, 0)->setText(track + QString::number(NETrackOfCell(r, 0)));
        ColorGridTrk->item(r, 2)->setText(track + QString::number(NETrackOfCell(r, 2)));
    }
    FitColumns();
}

// The colour column has a fixed width and the caption takes the rest: a viewport of 400 gives 250
// and 150. Below 150 the caption column shrinks to 0 instead of going negative.
void TNEColors::FitColumns()
{
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave}) {
        const int colorWidth = 150;
        grid->setColumnWidth(1, colorWidth);
        grid->setColumnWidth(0, std::max(0, grid->viewport()->width() - colorWidth));
    }
    // One pixel less than a quarter keeps the four columns inside the viewport, which has no
    // horizontal scroll bar: 402 gives 99 each, 396 together.
    const int quarter = std::max(0, ColorGridTrk->viewport()->width() / 4 - 1);
    for (int c = 0; c < 4; ++c)
        ColorGridTrk->setColumnWidth(c, quarter);
    // Changed widths move the cells but not the combos, which are separate widgets, so they are
    // placed again.
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave, ColorGridTrk})
        PlaceCombo(grid);
}

void TNEColors::resizeEvent(QResizeEvent* event)
{
    TGenOptions::resizeEvent(event);
    FitColumns();
}

// Setting the low bit of the column leads from a track caption to its colour: 0 and 1 give 1, 2
// and 3 give 3. Without a current row there is nothing to cover and the combo is hidden.
void TNEColors::PlaceCombo(QTableWidget* grid)
{
    TColorCombo* combo = ComboOf(grid);
    const int row = grid->currentRow();
    // In the track grid the combo covers the colour cell of the current track.
    const int column = grid == ColorGridTrk ? (grid->currentColumn() | 1) : 1;
    if (row < 0) {
        combo->hide();
        return;
    }
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    // A cell cut off at the lower edge counts as out of view: with a viewport 200 high, a cell
    // whose bottom is at 203 gets no combo.
    if (cell.isEmpty() || cell.bottom() > grid->viewport()->height()) {
        combo->hide();
        return;
    }
    if (const int32_t* color = CellColor(grid, row, column)) {
        // Marks the selection as shown, not chosen, so that ColorComboSelect does not write it
        // back as an edit.
        Refreshing = true;
        combo->SetSelectedColor(NEColorToQColor(*color));
        Refreshing = false;
    }
    combo->setGeometry(cell);
    combo->show();
}

void TNEColors::RefreshControls()
{
    Refreshing = true;
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave, ColorGridTrk}) {
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                const bool colorCell = grid == ColorGridTrk ? (c % 2 == 1) : c == 1;
                // Dereferencing is valid here because CellColor returns null only for cells that
                // colorCell has already ruled out.
                if (colorCell)
                    grid->item(r, c)->setData(ColorRole, *CellColor(grid, r, c));
            }
        PlaceCombo(grid);
        grid->viewport()->update();
    }
    ContrastBar->setValue(GetNEColorScheme()->GSSheet.Contrast);
    Refreshing = false;
}

// For edits that make the scheme differ from the loaded preset, so the preset's name is cleared as
// well.
void TNEColors::SchemeChanged()
{
    RefreshControls();
    UpdateAllNoteEditorColors();
    Presets->ClearPresetName();
}

void TNEColors::ColorComboSelect(QTableWidget* grid)
{
    if (Refreshing)
        return;
    const int row = grid->currentRow();
    const int column = grid == ColorGridTrk ? (grid->currentColumn() | 1) : 1;
    // Null when the grid has no current row; the choice then has no target and is dropped.
    int32_t* color = CellColor(grid, row, column);
    if (!color)
        return;
    *color = QColorToNEColor(ComboOf(grid)->GetSelectedColor());
    SchemeChanged();
}

// The refresh sets the slider to the value it already has, for which Qt emits no second
// valueChanged, so this does not call itself again.
void TNEColors::ContrastBarChange(int position)
{
    if (Refreshing)
        return;
    GetNEColorScheme()->GSSheet.Contrast = position;
    RefreshControls();
    UpdateAllNoteEditorColors();
}

// Copies from the scheme to the document, so the document is marked unsaved, and only the editor
// the dialog was opened for takes the colours. Without a document the click does nothing.
void TNEColors::ButtonApplyToCurrentClick()
{
    TNEProperties* properties = DocumentProperties();
    if (!properties)
        return;
    Editor->GetDocument()->MarkUnsaved();
    ApplySchemeTrackColors(*GetNEColorScheme(), *properties);
    Editor->ApplyColors();
}

// The opposite direction: the document's track colours replace the scheme's, and the document
// stays as it is. Only the track grid's colour columns, 1 and 3, are reloaded, then its combo.
void TNEColors::ButtonUseCurrentHereClick()
{
    const TNEProperties* properties = DocumentProperties();
    if (!properties)
        return;
    TakeSchemeTrackColors(*GetNEColorScheme(), *properties);
    Refreshing = true;
    for (int r = 0; r < NETrackGridRows; ++r)
        for (int c : {1, 3})
            ColorGridTrk->item(r, c)->setData(ColorRole, *CellColor(ColorGridTrk, r, c));
    Refreshing = false;
    PlaceCombo(ColorGridTrk);
    ColorGridTrk->viewport()->update();
}

// Replaces the whole scheme, contrast and track colours included. The defaults are assigned into
// the existing object, so the pointers given to Presets stay valid.
void TNEColors::DefaultBtnClick()
{
    *GetNEColorScheme() = GetDefaultNEColorScheme();
    SchemeChanged();
}

// The scheme and the document are restored while Editor is still set, and the editors are updated
// from the restored values before the dialog closes.
void TNEColors::reject()
{
    CancelCopy.Restore(*GetNEColorScheme(), DocumentProperties());
    UpdateAllNoteEditorColors();
    TGenOptions::reject();
}

// Only observes: the event still goes to the base class. The work is put off with a zero timer
// until the grid has handled the event itself, as its current cell is not yet the clicked one.
// With this as the context, a pending timer is dropped when the dialog is destroyed.
bool TNEColors::eventFilter(QObject* watched, QEvent* event)
{
    for (QTableWidget* grid : {ColorGridGS, ColorGridMIDI, ColorGridStave, ColorGridTrk}) {
        if (watched != grid->viewport() && watched != grid)
            continue;
        const QEvent::Type type = event->type();
        if (watched == grid->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
            // Clicking a grid hands the focus to its combo; in the track grid a colour cell first
            // gives the current cell to the caption left of it.
            QTimer::singleShot(0, this, [this, grid] {
                // A click in column 3 makes column 2 current, and PlaceCombo then covers column 3
                // again.
                if (grid == ColorGridTrk && grid->currentColumn() % 2 == 1)
                    grid->setCurrentCell(grid->currentRow(), grid->currentColumn() - 1);
                PlaceCombo(grid);
                // PlaceCombo may have hidden the combo; the focus then stays where it is.
                if (ComboOf(grid)->isVisible())
                    ComboOf(grid)->setFocus();
            });
        } else if (type == QEvent::Resize) {
            QTimer::singleShot(0, this, [this] { FitColumns(); });
        }
        break;
    }
    return TGenOptions::eventFilter(watched, event);
}
