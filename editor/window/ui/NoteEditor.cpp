/*
 * Builds the note editor's window and connects its widgets with the model, the view geometry, the
 * mouse tools and playback. The constructor creates the parts in a fixed order and restores stored
 * layouts; Initialize then sets the starting state, applies the options and starts the repaint
 * timer. Until that has set the Initialized flag, resizing, refreshing and the Note Map do little
 * or nothing. Zooming, scrolling and repaint requests are passed on to Geometry. Options travel
 * from the global data into members and widgets through ApplyViewOptions and return through
 * StoreViewOptions, while bar and dock layouts are kept as Qt window states.
 */
#include "editor/window/ui/NoteEditor.h"

#include "audio/NotesPlayer.h"
#include "editor/model/MidiRecording.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/NEWindowStore.h"
#include "editor/window/PianoRollRules.h"
#include "editor/window/ui/NEActionBinder.h"
#include "editor/window/ui/NEImages.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NEToolIcons.h"
#include "editor/window/ui/NETrackPanel.h"
#include "foundation/Drawing.h"
#include "foundation/FileInfo.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/AdvancedScrollBar.h"
#include "foundation/ui/Drawing.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/WindowPlace.h"
#include "model/ZarnState.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Used for the keyboard's width and for the left margins of the time ruler and the horizontal
// scroll bar, so that both line up with the note area.
constexpr int PianoWidth = 50;
// The seconds scale's height; bar numbers, when shown, get a band of their own below it.
constexpr int TimeRulerHeight = 24;
// Added to the ruler's 24 pixels when bar numbers are shown, which makes it 42 high.
constexpr int TimeRulerBarBand = 18;
// Qt's restoreState refuses a state saved under another version. Raising this number therefore
// makes the editor ignore layouts stored before.
constexpr int LayoutVersion = 1;

QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

QWidget* Panel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// Actions start disabled unless the caller says otherwise. The zoom commands and view options pass
// true; the tool and edit commands wait until something enables them.
QAction* MakeAction(QObject* owner, const char* name, const char* text, int id, bool enabled = false)
{
    auto* action = new QAction(Text(text, id), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

QToolButton* ZoomButton(QWidget* parent, QAction* action, const char* glyph)
{
    auto* button = new QToolButton(parent);
    // The button shows the glyph, kept by the action whenever the action changes; its caption
    // stays the action's tool tip.
    action->setIconText(QString::fromLatin1(glyph));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFixedSize(18, 18);
    return button;
}

std::vector<uint8_t> ToBytes(const QByteArray& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// This QByteArray constructor copies the bytes, so the vector may be a temporary, as it is when a
// layout is loaded.
QByteArray FromBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

namespace {

// One palette serves every editor window; rebuilt whenever a window takes the spectral sheet.
TSpectrumPalette& SharedPalette()
{
    static TSpectrumPalette palette{};
    return palette;
}

} // namespace

const TSpectrumPalette& TNoteEditor::GetSpectrumPalette()
{
    return SharedPalette();
}

TNoteEditor::TNoteEditor(const TPtr<TNEData>& document, INoteEditorHost* host, QWidget* parent)
    : QMainWindow(parent), Host(host), Document(document), Model(this, document), Geometry(Model, this)
{
    // A document without notes stops the construction here. The rest of the body reads the notes
    // and their tracks without asking again.
    if (!Document || !Document->Notes)
        throw std::runtime_error("Internal error. No data.");
    setObjectName(QStringLiteral("NoteEditor"));
    setWindowTitle(QStringLiteral("NoteEditor"));
    // A QMainWindow is a top-level window by default; this flag lets it sit inside its parent like
    // any other widget.
    setWindowFlags(Qt::Widget);
    setMinimumSize(250, 120);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    // The order matters. The toolbars use the zoom actions and panels made by BuildControls, the
    // docks hand the stave panel and splitter made there to the stave's places, and SetToolIcons
    // finds finished actions by name.
    BuildControls();
    BuildToolbars();
    BuildDocks();
    ShowPartsAsAsked(this);
    BuildStatusBar();
    BuildMouseAndPlayback();
    BuildCommands();
    SetToolIcons();

    // The toolbar layout the last editor left, then the window's texts.
    restoreState(FromBytes(LoadNELayout(NEToolbarKey)), LayoutVersion);
    TranslateNoteEditor();
    // Both stored states come from saveState, so each can describe bars and docks alike. The dock
    // layout is read last and decides where both are present.
    LoadDockLayout();

    CursorBox = MainPaintBox;
    Model.State.CursorReader = &CursorReader;
    Geometry.SetPaintBoxSize(MainPaintBox->width(), MainPaintBox->height());
    if (Document->GSData)
        SourceOffset = Document->GSData->From;
    TakeSpectrum();
    // A matrix without bars counts as no spectrum. The flag decides whether the spectral options
    // can be used and whether StoreViewOptions writes them back.
    SpectrumPresent = Spectrum && Spectrum->BarCount > 0 && !Spectrum->Bars.empty();

    // The audio play modes only for a document with a source recording.
    const bool hasSource = bool(Document->GSData);
    doPlaySourceMode->setVisible(hasSource);
    doPlayBothMode->setVisible(hasSource);

    Document->Properties->SetTrackCount(unsigned(Document->Notes->Tracks.size()));

    SaveDlgDefaultExt = "zne";
    SaveDlgFilter = FileFilterEntry(TranslateText("Sarvel Editor files", 12990), "*.zne", "*.zne") + "|" +
        FileFilterEntry(TranslateText("MIDI files", 12991), "*.mid", "*.mid") + "|" +
        FileFilterEntry(TranslateText("All files", 12993), "*.*", "*.*");
    SaveDlgTitle = TranslateText("Save Sarvel Editor File", 10276);

    // Sheet points into the shared colour scheme and is read without a null check when backgrounds
    // are made, so it is chosen before the window can be shown.
    SelectColorSheet();
    RestoreFormStorage();
    // Floating panels and bars of a stored layout open on the screen there is now.
    FitMainWindowOnScreen(this);
}

void TNoteEditor::TakeSpectrum()
{
    // Without source data or a matrix, Spectrum keeps what it had.
    if (!Document->GSData || !Document->GSData->Matrix)
        return;
    Spectrum = Document->GSData->Matrix;
    // The palette runs up to the loudest cell, which the matrix caches.
    Spectrum->UpdateMaxLevel();
}

void TNoteEditor::DocumentLengthChanged(bool shortened)
{
    (void)shortened;
    // Growing and shortening are treated alike: the stave's units are reset, the matrix is taken
    // from the document again and the Note Map is refilled.
    Stave.Units.ResetAll();
    TakeSpectrum();
    // The Note Map shows the whole piece: its picture is made again from the cut spectrum.
    FillOverview();
}

TNoteEditor::~TNoteEditor()
{
    // Stops the periodic repaints first, so that none starts while the parts below are being shut
    // down.
    RepaintTimer->stop();
    // Nothing may sound on after the window: the play tool's notes, the notes player.
    Mouse->StopPlayTool();
    Playback->SetPlayState(7);
    SaveNELayout(NEToolbarKey, ToBytes(saveState(LayoutVersion)));
    // The callback captures this window. Qt deletes child widgets in the base class, after the
    // members of this class are gone, so a late height change must find no callback.
    StavePanel->FloatingHeightChanged = {};
    WriteFormStorage();
}

void TNoteEditor::BuildControls()
{
    MainEditorPanel = Panel("MainEditorPanel", this);
    MainEditorPanel->setWindowTitle(QStringLiteral("Edit Area"));
    auto* editorLayout = new QVBoxLayout(MainEditorPanel);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);

    // The stave above or below the piano roll shares its height with it through one splitter.
    auto* splitter = new QSplitter(Qt::Vertical, MainEditorPanel);
    splitter->setObjectName(QStringLiteral("MainStaveSplitter"));
    editorLayout->addWidget(splitter, 1);
    // A QSplitter takes its children in the order they are created: upper stave 0, piano roll 1,
    // lower stave 2. The stretch factors below rely on these numbers, although one or both staves
    // may be hidden.
    StaveTopPanel = Panel("StaveTopPanel", splitter);
    StaveTopPanel->hide();

    MainClientPanel = Panel("MainClientPanel", splitter);
    auto* grid = new QGridLayout(MainClientPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    TopPanel = Panel("TopPanel", MainClientPanel);
    TopPanel->setFixedHeight(TimeRulerHeight);
    auto* topLayout = new QHBoxLayout(TopPanel);
    // The margin leaves out the width of the keyboard, so a time on the ruler stands above the
    // same time in the note area.
    topLayout->setContentsMargins(PianoWidth, 0, 0, 0);
    TimeLinePaintBox = new TNEPaintBox("TimeLinePaintBox", TopPanel);
    topLayout->addWidget(TimeLinePaintBox);
    PianoPanel = Panel("PianoPanel", MainClientPanel);
    PianoPanel->setFixedWidth(PianoWidth);
    auto* pianoLayout = new QVBoxLayout(PianoPanel);
    pianoLayout->setContentsMargins(0, 0, 0, 0);
    PianoPaintBox = new TNEPaintBox("PianoPaintBox", PianoPanel);
    pianoLayout->addWidget(PianoPaintBox);
    EditPanel = Panel("EditPanel", MainClientPanel);
    EditPanel->setFocusPolicy(Qt::StrongFocus);
    auto* editLayout = new QVBoxLayout(EditPanel);
    editLayout->setContentsMargins(0, 0, 0, 0);
    MainPaintBox = new TNEPaintBox("MainPaintBox", EditPanel);
    MainPaintBox->setMinimumSize(20, 20);
    editLayout->addWidget(MainPaintBox);
    RightPanel = Panel("RightPanel", MainClientPanel);
    auto* rightLayout = new QVBoxLayout(RightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ScrollBarY = new QScrollBar(Qt::Vertical, RightPanel);
    ScrollBarY->setObjectName(QStringLiteral("ScrollBarY"));
    rightLayout->addWidget(ScrollBarY, 1);
    // The ruler spans the keyboard and note columns, and the right panel spans both rows. Only the
    // cell of the note area stretches, so it alone gains from a larger window.
    grid->addWidget(TopPanel, 0, 0, 1, 2);
    grid->addWidget(PianoPanel, 1, 0);
    grid->addWidget(EditPanel, 1, 1);
    grid->addWidget(RightPanel, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    StaveBottomPanel = Panel("StaveBottomPanel", splitter);
    StaveBottomPanel->hide();
    StavePanel = new TNEStavePanel(Stave, StaveBottomPanel);
    StavePanel->PlayCursorSource = [this] { return GetPlayCursorTime(); };
    StavePanel->FloatingHeightChanged = [this](int height) { FloatingStaveResized(height); };
    // The stave keeps the height it was given; the piano roll takes what the window gains.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    // Keeps the user from dragging the piano roll or a stave down to nothing with the splitter
    // handle.
    splitter->setChildrenCollapsible(false);

    BottomPanel = Panel("BottomPanel", MainEditorPanel);
    auto* bottomLayout = new QHBoxLayout(BottomPanel);
    bottomLayout->setContentsMargins(PianoWidth, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto* scrollX = new TAdvancedScrollBar(Qt::Horizontal, BottomPanel);
    ScrollBarX = scrollX;
    ScrollBarX->setObjectName(QStringLiteral("ScrollBarX"));
    // Holding the end arrow at the end of the piece grows it second by second; letting go of the bar
    // fits the length to what the view, the notes and the source need.
    connect(scrollX, &QAbstractSlider::actionTriggered, this, [this, scrollX] {
        if (scrollX->IsOnEndArrow())
            Geometry.ScrollXEndArrow();
    });
    connect(scrollX, &TAdvancedScrollBar::OnMouseUp, this, [this] {
        TNECurrentState& s = Model.State;
        // The length is unsigned, so a negative view end is raised to 0 first; converted as it is,
        // it would become an enormous length.
        s.UpdateTotalLength(uint32_t(std::max(0, s.GetViewEnd())));
    });
    bottomLayout->addWidget(ScrollBarX, 1);
    editorLayout->addWidget(BottomPanel);
    setCentralWidget(MainEditorPanel);

    doZoomIn = MakeAction(this, "doZoomIn", "Zoom &In", 523, true);
    doZoomOut = MakeAction(this, "doZoomOut", "Zoom &Out", 525, true);
    doZoomNormal = MakeAction(this, "doZoomNormal", "Default &Zoom", 569, true);
    doZoomXIn = MakeAction(this, "doZoomXIn", "Zoom &In", 523, true);
    doZoomXOut = MakeAction(this, "doZoomXOut", "Zoom &Out", 525, true);
    doZoomYIn = MakeAction(this, "doZoomYIn", "Zoom &In", 523, true);
    doZoomYOut = MakeAction(this, "doZoomYOut", "Zoom &Out", 525, true);
    // A second action for the same zoom step, because ZoomButton writes a glyph into the action's
    // icon text. The toolbar's own action keeps its text that way.
    doZoomNormalNoCaption = MakeAction(this, "doZoomNormalNoCaption", "Default &Zoom", 569, true);
    // Makes a slot from a zoom step of the geometry. The actions are updated after each step, so
    // the commands can follow the new zoom.
    const auto zoom = [this](void (TNEViewGeometry::*step)()) {
        return [this, step] {
            (Geometry.*step)();
            UpdateActions();
        };
    };
    connect(doZoomIn, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomIn));
    connect(doZoomOut, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomOut));
    connect(doZoomXIn, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomXIn));
    connect(doZoomXOut, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomXOut));
    connect(doZoomYIn, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomYIn));
    connect(doZoomYOut, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomYOut));
    connect(doZoomNormal, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomNormal));
    connect(doZoomNormalNoCaption, &QAction::triggered, this, zoom(&TNEViewGeometry::ZoomNormal));
    bottomLayout->addWidget(ZoomButton(BottomPanel, doZoomXIn, "+"));
    bottomLayout->addWidget(ZoomButton(BottomPanel, doZoomXOut, "-"));
    bottomLayout->addWidget(ZoomButton(BottomPanel, doZoomNormalNoCaption, "="));
    rightLayout->addWidget(ZoomButton(RightPanel, doZoomYIn, "+"));
    rightLayout->addWidget(ZoomButton(RightPanel, doZoomYOut, "-"));
    // At least as wide as the 18 pixel zoom buttons, even where the platform's scroll bars are
    // narrower.
    RightPanel->setFixedWidth(std::max(ScrollBarY->sizeHint().width(), 18));

    MainPaintBox->OnPaint = [this](QPainter& canvas, const QRect& clip) { MainPaintBoxPaint(canvas, clip); };
    PianoPaintBox->OnPaint = [this](QPainter& canvas, const QRect& clip) { PianoPaintBoxPaint(canvas, clip); };
    TimeLinePaintBox->OnPaint = [this](QPainter& canvas, const QRect& clip) { TimeLinePaintBoxPaint(canvas, clip); };
    // Through the filter this window sees the boxes' events before they do; eventFilter takes the
    // mouse and wheel from them and notes the size of the main one.
    for (QWidget* box : {static_cast<QWidget*>(MainPaintBox), static_cast<QWidget*>(PianoPaintBox),
                         static_cast<QWidget*>(TimeLinePaintBox)})
        box->installEventFilter(this);
    connect(ScrollBarX, &QScrollBar::valueChanged, this,
            [this](int position) { Geometry.ScrollBarXChanged(position); });
    connect(ScrollBarY, &QScrollBar::valueChanged, this,
            [this](int position) { Geometry.ScrollBarYChanged(position); });

    AutoScrollTimer = new QTimer(this);
    AutoScrollTimer->setObjectName(QStringLiteral("AutoScrollTimer"));
    AutoScrollTimer->setInterval(100);
    RepaintTimer = new QTimer(this);
    RepaintTimer->setObjectName(QStringLiteral("RepaintTimer"));
    // Repaint requests are carried out by this timer, at most about 20 times a second, however
    // many arrive in between. Initialize starts it, so nothing is flushed by it before then.
    RepaintTimer->setInterval(50);
    connect(RepaintTimer, &QTimer::timeout, this, &TNoteEditor::FlushRepaint);
    connect(AutoScrollTimer, &QTimer::timeout, this,
            [this] { Geometry.AutoScrollStep(Geometry.GetAutoScrollDirection()); });
    PlayPosTimer = new QTimer(this);
    PlayPosTimer->setObjectName(QStringLiteral("PlayPosTimer"));
    PlayPosTimer->setInterval(50);
}

void TNoteEditor::BuildToolbars()
{
    const auto bar = [this](const char* name, const char* caption, Qt::ToolBarArea area) {
        auto* toolbar = new QToolBar(QString::fromLatin1(caption), this);
        toolbar->setObjectName(QString::fromLatin1(name));
        toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Bars for the top area are only created here. They are added further down, once all
        // exist, so that their order and rows can be set in one place.
        if (area != Qt::TopToolBarArea)
            addToolBar(area, toolbar);
        return toolbar;
    };
    MainMenuBar = bar("Main Menu", "NE Main Menu", Qt::TopToolBarArea);
    MainMenuBar->hide();
    // The bars the user cannot close are not offered in the menu of bars and panels.
    MainMenuBar->toggleViewAction()->setVisible(false);
    ToolsBar = bar("Main", "Tools", Qt::TopToolBarArea);
    // The action names are keys: SetToolIcons looks each one up among the names of the pictures.
    // Renaming an action, even to correct its spelling, would cost it its icon unless the table
    // changes too.
    ToolsBar->addAction(MakeAction(this, "doEditMode", "Edit Tool", 503));
    ToolsBar->addAction(MakeAction(this, "doDeleteMode", "Delete Tool", 506));
    ToolsBar->addAction(MakeAction(this, "doNewNoteMode", "&New Note Tool", 512));
    ToolsBar->addAction(MakeAction(this, "doPlayToolMode", "Play Tool", 603));
    ToolsBar->addSeparator();
    ToolsBar->addAction(MakeAction(this, "doGlueMode", "&Glue Note Mode", 508));
    EditBar = bar("Edit", "Edit", Qt::TopToolBarArea);
    EditBar->addAction(MakeAction(this, "doBufCut", "Cu&t", 532));
    EditBar->addAction(MakeAction(this, "doBufCopy", "&Copy", 529));
    EditBar->addAction(MakeAction(this, "doBufPaste", "&Paste", 535));
    EditBar->addSeparator();
    EditBar->addAction(MakeAction(this, "doUndo", "&Undo", 489));
    EditBar->addAction(MakeAction(this, "doRedo", "&Redo", 493));
    SelectionBar = bar("Selection", "Selection", Qt::TopToolBarArea);
    SelectionBar->addAction(MakeAction(this, "doFilterSelectionSel", "&Select\xE2\x80\xA6", 540));
    SelectionBar->addSeparator();
    SelectionBar->addAction(MakeAction(this, "doFocusOnFirstInSelecion", "View &first selected note", 548));
    SelectionBar->addAction(MakeAction(this, "doFocusOnLastInSelecion", "View &last selected note", 550));
    SelectionBar->addSeparator();
    SelectionBar->addAction(MakeAction(this, "doToggleSelectionMode", "Add to Selection Mode", 568));
    MiscBar = bar("Misc", "Misc", Qt::TopToolBarArea);
    MiscBar->addAction(MakeAction(this, "doEditNote", "Not&e Properties", 520));
    MiscBar->addAction(MakeAction(this, "doEditNAttr", "&New Note Properties...", 518));
    MiscBar->addAction(MakeAction(this, "doGenerateMIDI", "Create &MIDI File", 514));
    MiscBar->addAction(MakeAction(this, "doSourseOpen", "&Open Associated Audio", 594));
    MiscBar->addAction(MakeAction(this, "doTappingMode", "&Tapping Tool\xE2\x80\xA6", 562));
    MiscBar->addAction(MakeAction(this, "doShowFeatures", "Composition Analysis", 69));
    ZoomBar = bar("Zoom", "View", Qt::TopToolBarArea);
    ZoomBar->addAction(doZoomIn);
    ZoomBar->addAction(doZoomOut);
    ZoomBar->addAction(doZoomNormal);

    NoteMapBar = bar("Note Map", "Note Map", Qt::BottomToolBarArea);
    NoteMapBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    PositionBarPanel = Panel("PositionBarPanel", NoteMapBar);
    auto* mapLayout = new QVBoxLayout(PositionBarPanel);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    PositionBarImage = new TNEPaintBox("PositionBarImage", PositionBarPanel);
    PositionBarImage->OnPaint = [this](QPainter& canvas, const QRect& clip) { PositionBarPaint(canvas, clip); };
    mapLayout->addWidget(PositionBarImage);
    PositionBarPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // addWidget returns the toolbar's action for the panel. It gets a name because
    // TranslateNoteEditor later finds it by that name and copies its tip to the panel.
    NoteMapBar->addWidget(PositionBarPanel)->setObjectName(QStringLiteral("dxBarPositionBarControlContainer"));
    // While the bar is hidden FillOverview only marks the picture invalid, so it has to be filled
    // when the bar appears, whichever way that happens.
    connect(NoteMapBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (visible && Initialized)
            FillOverview();
    });

    PlayCtrlBar = bar("PlayCtrl", "Playback", Qt::TopToolBarArea);
    PlayCtrlBar->addAction(MakeAction(this, "doStartStopPlay", "Start/Stop", 613));
    auto* playWhere = PlayWhereMenu = new QMenu(Text("Play Where", 992), this);
    playWhere->setObjectName(QStringLiteral("dxBarSubItemStartPlayMode"));
    // The first entry carries a caption of its own and runs its action.
    QAction* toEnd = MakeAction(this, "doSetStartPlayModeToEnd", "Play To End", 615);
    auto* toEndItem = new QAction(Text("Play To End", 615), playWhere);
    toEndItem->setObjectName(QStringLiteral("dxBarButtonPlayToEnd"));
    TNEActionBinder::Follow(toEndItem, toEnd);
    connect(toEndItem, &QAction::triggered, toEnd, &QAction::trigger);
    playWhere->addAction(toEndItem);
    playWhere->addAction(MakeAction(this, "doSetStartPlayModeAll", "Play All", 90));
    playWhere->addAction(MakeAction(this, "doSetStartPlayModeScreen", "Play Screen", 614));
    playWhere->addAction(MakeAction(this, "doSetStartPlayModeSelection", "Play Selection", 91));
    auto* playWhat = PlayWhatMenu = new QMenu(Text("Play What", 991), this);
    playWhat->setObjectName(QStringLiteral("dxBarSubItemPlayType"));
    doPlayMIDIMode = MakeAction(this, "doPlayMIDIMode", "&MIDI", 571);
    doPlayMIDISlowMode = MakeAction(this, "doPlayMIDISlowMode", "MIDI Slo&wly", 579);
    doPlaySourceMode = MakeAction(this, "doPlaySourceMode", "A&udio", 573);
    doPlayBothMode = MakeAction(this, "doPlayBothMode", "Au&dio + MIDI", 575);
    for (QAction* mode : {doPlayMIDIMode, doPlaySourceMode, doPlayBothMode, doPlayMIDISlowMode})
        playWhat->addAction(mode);
    PlayCtrlBar->addAction(playWhere->menuAction());
    PlayCtrlBar->addAction(playWhat->menuAction());
    PlayCtrlBar->addAction(MakeAction(this, "doMIDIRecordStart", "Record MIDI", 1057));
    ExtraBar = bar("ExtraBar", "ExtraBar", Qt::LeftToolBarArea);
    // The same two menu actions sit in the playback bar and in this one, so an icon that
    // UpdatePlayImages gives them shows in both.
    ExtraBar->addAction(playWhere->menuAction());
    ExtraBar->addAction(playWhat->menuAction());
    ExtraBar->addAction(MakeAction(this, "doLoopPlayMode", "&Loop Playback", 581));
    ExtraBar->hide();
    ExtraBar->toggleViewAction()->setVisible(false);
    // Their buttons look flat again once their menu has closed.
    LeaveMenuButtonsOnClose(playWhere);
    LeaveMenuButtonsOnClose(playWhat);

    // The categories of the bar manager's commands, named in the window's language.
    static const char* const Categories[] = {
        "Tool", "Tool_hid", "Edit", "Edit_hid", "Selection",   "Selection_hid", "Playback", "Playback_hid",
        "View", "View_hid", "Misc", "Misc_hid", "TrackEditor", "Menus",         "Default",  "Align"};
    auto* manager = new QObject(this);
    manager->setObjectName(QStringLiteral("dxChildNEBarManager"));
    // These objects carry only a name and a caption. The name ends in the index, from 0 for Tool
    // to 15 for Align, so reordering the table would give the numbers to other categories.
    for (int i = 0; i < int(std::size(Categories)); ++i) {
        auto* category = new QObject(manager);
        category->setObjectName(QStringLiteral("dxChildNEBarManagerCategory%1").arg(i));
        category->setProperty("caption", QString::fromLatin1(Categories[i]));
    }

    // A command from a toolbar gives the focus back to the note area; the buttons' tips show the
    // commands' keys.
    auto* keyHints = new TNEKeyHints(this);
    // The search covers the bars that exist at this moment; a toolbar created later would neither
    // return the focus nor show key hints unless it were connected as well.
    for (QToolBar* toolbar : findChildren<QToolBar*>()) {
        connect(toolbar, &QToolBar::actionTriggered, this, [this] { EditPanel->setFocus(); });
        keyHints->Watch(toolbar);
    }

    // The top bars in two rows, so that they fit a narrow window with large icons too.
    for (QToolBar* row : {MainMenuBar, ToolsBar, EditBar, SelectionBar, ZoomBar})
        addToolBar(Qt::TopToolBarArea, row);
    // Ends the first row. The bars added to the top area after this break begin the second one.
    addToolBarBreak(Qt::TopToolBarArea);
    for (QToolBar* row : {PlayCtrlBar, MiscBar})
        addToolBar(Qt::TopToolBarArea, row);

    // View options, switched by the editor's commands and options.
    doShowGS = MakeAction(this, "doShowGS", "Show Spectral Background", 604, true);
    doShow3D = MakeAction(this, "doShow3D", "3D Background", 1405, true);
    doShowPostitionBar = MakeAction(this, "doShowPostitionBar", "Note &Map", 595, true);
    doShowTrackEditor = MakeAction(this, "doShowTrackEditor", "&Track Editor", 584, true);
    doShowTimeRuler = MakeAction(this, "doShowTimeRuler", "Time Ruler", 606, true);
    doToggleTips = MakeAction(this, "doToggleTips", "Tips", 487, true);
    doShowAdditionalNoteInfo = MakeAction(this, "doShowAdditionalNoteInfo", "Show Additional Note Info", 505, true);
    doToggleBarsGrid = MakeAction(this, "doToggleBarsGrid", "Show Bar &Grid", 554, true);
    doCursorShowRuler = MakeAction(this, "doCursorShowRuler", "Cursor Ruler", 619, true);
    doToggleBarsOnTimeLine = MakeAction(this, "doToggleBarsOnTimeLine", "Bars on &Time Ruler", 1046, true);
    for (QAction* toggle : {doShowGS, doShow3D, doShowPostitionBar, doShowTrackEditor, doShowTimeRuler, doToggleTips,
                            doShowAdditionalNoteInfo, doToggleBarsGrid, doCursorShowRuler, doToggleBarsOnTimeLine})
        toggle->setCheckable(true);
    // The handlers hang on triggered and not on toggled, so SyncViewChecks can set the checks from
    // the current state without running them.
    connect(doShowGS, &QAction::triggered, this, [this](bool on) {
        ShowSpectrum = on;
        ApplyColors();
    });
    connect(doShow3D, &QAction::triggered, this, [this](bool on) {
        Show3D = on;
        ApplyColors();
    });
    connect(doShowPostitionBar, &QAction::triggered, this, [this](bool on) {
        NoteMapBar->setVisible(on);
        if (on)
            FillOverview();
    });
    connect(doShowTimeRuler, &QAction::triggered, this, [this](bool on) {
        TopPanel->setVisible(on);
        RequestRepaint();
    });
    connect(doShowAdditionalNoteInfo, &QAction::triggered, this, [this](bool on) {
        // Written straight into the shared options, without a member of its own. StoreViewOptions
        // therefore has nothing to copy for it, and SyncViewChecks reads it back from there.
        GetGenData()->NoteEditor.ShowNoteCaptions = on;
        RequestInvalidate();
    });
    connect(doToggleBarsGrid, &QAction::triggered, this, [this](bool on) {
        BarGrid = on;
        // A bar line under the mouse appears or goes with the grid, and the cursor with it.
        Geometry.UpdateCursor();
        RequestInvalidate();
    });
    connect(doCursorShowRuler, &QAction::triggered, this, [this](bool on) {
        CursorRuler = on;
        // When the ruler has just been switched on, this checks the pointer and repaints at once.
        // When it has been switched off, the call returns at its first test and the invalidation
        // below clears the lines.
        UpdateCursorRuler(true);
        RequestInvalidate();
    });
    connect(doToggleBarsOnTimeLine, &QAction::triggered, this, &TNoteEditor::SetBarsOnTimeRuler);
}

void TNoteEditor::BuildDocks()
{
    dxTrackEditorDockPanel = new QDockWidget(QStringLiteral("Track Editor"), this);
    // Qt stores and restores docks by object name, so a changed name would lose the panel's place
    // in stored layouts.
    dxTrackEditorDockPanel->setObjectName(QStringLiteral("dxTrackEditorDockPanel"));
    dxTrackEditorDockPanel->setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* scroll = new QScrollArea(dxTrackEditorDockPanel);
    scroll->setObjectName(QStringLiteral("TrackEditorScrollBox"));
    scroll->setWidgetResizable(true);
    TrackEditorPanel = Panel("TrackEditorPanel", scroll);
    scroll->setWidget(TrackEditorPanel);
    dxTrackEditorDockPanel->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, dxTrackEditorDockPanel);

    dxTipsDockPanel = new QDockWidget(QStringLiteral("Tips"), this);
    dxTipsDockPanel->setObjectName(QStringLiteral("dxTipsDockPanel"));
    dxTipsDockPanel->setAllowedAreas(Qt::AllDockWidgetAreas);
    // Both a missing host and a host without tips lead to an empty panel, so the dock has a widget
    // in every case.
    QWidget* tips = Host ? Host->MakeTipsPanel(dxTipsDockPanel) : nullptr;
    dxTipsDockPanel->setWidget(tips ? tips : Panel("TipsFrame", dxTipsDockPanel));
    addDockWidget(Qt::RightDockWidgetArea, dxTipsDockPanel);
    splitDockWidget(dxTrackEditorDockPanel, dxTipsDockPanel, Qt::Vertical);
    // Wide enough for the rows' names beside their six buttons.
    resizeDocks({dxTrackEditorDockPanel}, {230}, Qt::Horizontal);

    dxStaveDockPanel = new QDockWidget(QStringLiteral("Stave"), this);
    dxStaveDockPanel->setObjectName(QStringLiteral("dxStaveDockPanel"));
    dxStaveDockPanel->setAllowedAreas(Qt::NoDockWidgetArea);
    dxStaveDockPanel->setWidget(Panel("StaveAtDockPanel", dxStaveDockPanel));
    addDockWidget(Qt::BottomDockWidgetArea, dxStaveDockPanel);
    // Made a window of its own, the panel is shown at once (and hidden right after): kept off the
    // screen meanwhile, it does not flash there nor take the keyboard while the editor is built.
    dxStaveDockPanel->setAttribute(Qt::WA_DontShowOnScreen);
    dxStaveDockPanel->setFloating(true);
    dxStaveDockPanel->hide();
    dxStaveDockPanel->setAttribute(Qt::WA_DontShowOnScreen, false);
    // The floating stave comes and goes with the stave's place (options, Staff), not on its own.
    dxStaveDockPanel->toggleViewAction()->setVisible(false);
    // The splitter is looked up by the name BuildControls gave it, which is one reason why the
    // docks are built later.
    StavePanel->Places = {StaveBottomPanel,
                          StaveTopPanel,
                          dxStaveDockPanel,
                          dxStaveDockPanel->widget(),
                          MainEditorPanel->findChild<QSplitter*>(QStringLiteral("MainStaveSplitter")),
                          MainPaintBox};
}

void TNoteEditor::BuildStatusBar()
{
    dxStatusBar = new QStatusBar(this);
    dxStatusBar->setObjectName(QStringLiteral("dxStatusBar"));
    dxStatusBar->setSizeGripEnabled(false);
    static const char* const Initial[9] = {
        "Mute", "Time:", "Key: ", "Vel: ", "Dur: ", "Chnl: ", "Track: ", "Patch: ", "Selected: 0"};
    // The positions have fixed meanings: ShowSelectedCount writes to panel 8, and the note texts
    // fill the panels from 0 upwards.
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(QString::fromLatin1(Initial[i]), dxStatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(i == 0 ? 40 : 60);
        // "Time:" and "Patch: " take what the others leave.
        dxStatusBar->addWidget(panel, i == 1 || i == 7 ? 1 : 0);
        StatusPanels[i] = panel;
    }
    setStatusBar(dxStatusBar);
}

void TNoteEditor::TranslateNoteEditor()
{
    // The play toolbar's start/stop button has a hint of its own, which its command would replace.
    QAction* startStop = findChild<QAction*>(QStringLiteral("doStartStopPlay"));
    // The button was made by the toolbar itself and has no name yet. It gets one before the
    // captions are applied, so that it can have a text apart from its action.
    QWidget* startStopButton = startStop ? PlayCtrlBar->widgetForAction(startStop) : nullptr;
    if (startStopButton)
        startStopButton->setObjectName(QStringLiteral("dxBarButtonStartStopPlay"));

    ApplyCaptions(this, GetNoteEditorCaptions());
    ApplyCaptions(this, GetNoteEditorStaveCaptions());
    StavePanel->Translate();

    // The buttons keep their hints when their commands change.
    for (const auto& [action, keeper] :
         {std::pair{startStop, startStopButton},
          std::pair{doPlayMIDISlowMode, PlayCtrlBar->findChild<QWidget*>(QStringLiteral("dxBarButton43"))}}) {
        QWidget* button = keeper;
        if (!action || !button)
            continue;
        // Read only after the captions are applied, because the lambda keeps a copy: it puts back
        // this translated hint each time the action changes. With the button as context, the
        // connection ends when the button is deleted.
        const QString hint = button->toolTip();
        connect(action, &QAction::changed, button, [button, hint] {
            button->setToolTip(hint);
            button->setStatusTip(hint);
        });
    }
    if (QAction* positionBar = findChild<QAction*>(QStringLiteral("dxBarPositionBarControlContainer")))
        PositionBarPanel->setToolTip(positionBar->toolTip());
}

void TNoteEditor::LoadDockLayout()
{
    // Any layout this toolkit cannot read leaves the designed one.
    restoreState(FromBytes(LoadNELayout(NEDockKey)), LayoutVersion);
}

void TNoteEditor::SaveDockLayout()
{
    SaveNELayout(NEDockKey, ToBytes(SaveDockState()));
}

QByteArray TNoteEditor::SaveDockState()
{
    // A window state records which panels are visible. A Track Editor that is only away because
    // another window is current would be stored as closed, so that case takes the longer way
    // below.
    if (!TrackEditorAway)
        return saveState(LayoutVersion);
    // The panel away is shown for the moment of the saving, without reaching the screen.
    QDockWidget* dock = dxTrackEditorDockPanel;
    dock->setAttribute(Qt::WA_DontShowOnScreen, true);
    dock->show();
    const QByteArray state = saveState(LayoutVersion);
    dock->hide();
    dock->setAttribute(Qt::WA_DontShowOnScreen, false);
    return state;
}

void TNoteEditor::SetCurrentInWorkspace(bool current)
{
    // A closed window may still be made current on its way out.
    CurrentInWorkspace = current && !Closed;
    // Asks for the same wish again, so that it is weighed against the new state. A floating panel
    // is taken away when the window stops being current, still counts as shown through
    // TrackEditorAway, and returns when the window is current again.
    ShowTrackEditor(IsTrackEditorShown());
}

bool TNoteEditor::IsTrackEditorShown() const
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // whole window is not on the screen.
    return TrackEditorAway || !dxTrackEditorDockPanel->isHidden();
}

void TNoteEditor::ShowTrackEditor(bool shown)
{
    // A floating panel lies above the main window, over whichever window is current: it shows only
    // with its own.
    TrackEditorAway = shown && !CurrentInWorkspace && dxTrackEditorDockPanel->isFloating();
    dxTrackEditorDockPanel->setVisible(shown && !TrackEditorAway);
}

void TNoteEditor::Initialize()
{
    Geometry.SetPaintBoxSize(MainPaintBox->width(), MainPaintBox->height());
    SelectColorSheet();
    // Comes before the keyboard picture is made, because the number of keys is set when the
    // geometry is initialized from the document.
    InitTimeScale();
    BarsOnTimeRuler = false;
    BarGrid = false;
    TappingActive = false;
    CursorRuler = false;
    PianoBitmap = BuildPianoBitmap(Model.State.KeyCount);
    SelectionMode = 0;
    Playback->SetPlayState(7);
    SetPlayMode(TNEPlayback::pmMIDI);
    // Start modes count from 1, and 4 is playing to the end, as the list in UpdatePlayImages
    // shows.
    SetStartMode(4);
    Playback->SetStartPosition(0);
    Mouse->SetTool(mtEdit);
    GlueMode = false;
    // From here on FillOverview, ApplyColors and the resize handlers do their full work. The
    // tools, key count and time scale they depend on have been set above.
    Initialized = true;
    Geometry.UpdateView();
    // The stave opens as high as its panel was when the last window closed.
    const int position = GetGenData()->NoteEditor.View.StavePosition;
    const int storedHeight =
        position >= 0 && position < int(StoredStaveHeights.size()) ? StoredStaveHeights[size_t(position)] : 0;
    // Tells FitStaveAtOpen whether the height was left by the user, which allows the stave a
    // larger share. A position outside the stored list counts as no height.
    StaveHeightStored = storedHeight > 0;
    Stave.Attach(&Model.State, StavePanel->StavePaintBox->width(), storedHeight);
    // Replaces several of the plain defaults set above, such as the bar grid and the bars on the
    // ruler, with the stored options, and puts the stave in its place as well.
    ApplyViewOptions(true);
    SyncTrackFrames();
    ApplyLargeIcons();
    Geometry.Relayout();
    CenterStaveScroll();
    ShowNotesAtOpen();
    ShowNoteStatus();
    ShowSelectedCount(Model.Selection.GetCount());
    UpdateActions();
    RepaintTimer->start();
    // The window gets its final size only when the workspace shows it: look again then.
    QTimer::singleShot(0, this, [this] {
        FitStaveAtOpen();
        CenterStaveScroll();
        ShowNotesAtOpen();
    });
}

void TNoteEditor::CenterStaveScroll()
{
    QScrollBar* bar = StavePanel->StaveScrollBarY;
    // Half of the range is added to its start: a bar running from 0 to 101 is set to 50.
    bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) / 2);
}

void TNoteEditor::FitStaveAtOpen()
{
    // Beside the piano roll the stave opens at most two fifths of the height: the notes are edited
    // in the piano roll. A height the user left in the last window stays, as far as the piano roll
    // keeps a third of the height.
    auto* splitter = MainEditorPanel->findChild<QSplitter*>(QStringLiteral("MainStaveSplitter"));
    // With the stave floating or off, both panels are hidden, the result is null and there is
    // nothing to fit.
    QWidget* stave = !StaveBottomPanel->isHidden() ? StaveBottomPanel
        : !StaveTopPanel->isHidden()               ? StaveTopPanel
                                                   : nullptr;
    if (!splitter || !stave)
        return;
    QList<int> sizes = splitter->sizes();
    const int index = splitter->indexOf(stave), main = splitter->indexOf(MainClientPanel);
    const int total = sizes.value(index) + sizes.value(main);
    // Only the stave and the piano roll share this total. With 600 pixels and a stave of 400, a
    // stave without a stored height is cut to 240 and the piano roll gets 360; with a stored
    // height the limit is 400 and nothing changes. A total of 0, before any layout, is left alone.
    const int most = StaveHeightStored ? total * 2 / 3 : total * 2 / 5;
    if (total > 0 && sizes.value(index) > most) {
        sizes[index] = most;
        sizes[main] = total - most;
        splitter->setSizes(sizes);
    }
}

void TNoteEditor::ShowNotesAtOpen()
{
    // The key range is drawn from the top, where a piece seldom has notes: open on the middle of the
    // keys the notes use instead, at the start of the piece.
    const TPtr<TNotes>& notes = Document->Notes;
    if (!notes || notes->GetNoteCount() == 0)
        return;
    TNoteArray all;
    notes->GetAllNotes(all);
    // Starting from the opposite extremes lets the first note set both bounds. The early return
    // above makes sure that there is a note.
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (const TNote* note : all) {
        lowest = std::min<int32_t>(lowest, note->GetPitch());
        highest = std::max<int32_t>(highest, note->GetPitch());
    }
    // The view moves only if one of the outer keys is out of sight. For keys 40 to 75 it is
    // centred on 57, as the half of 35 is rounded down.
    if (!Geometry.IsKeyVisible(lowest) || !Geometry.IsKeyVisible(highest))
        Geometry.CenterViewOnKey(lowest + (highest - lowest) / 2);
}

void TNoteEditor::InitTimeScale()
{
    // Samples per column from the spectral matrix (220 without one), the keys of its bands.
    Geometry.Initialize(Document.Get());
    // The key count may have changed, and the Note Map is one pixel high for each key. Clearing
    // the flag makes the next FillOverview size its picture again.
    NoteMapSized = false;
    Model.State.UpdateTotalLength(0);
}

void TNoteEditor::ApplyViewOptions(bool placeStave)
{
    const TNoteEditorOptions& o = GetGenData()->NoteEditor;
    SlowPlaybackPercent = o.SlowPlaybackPercent;
    dxTempPlayMIDISpin->setValue(SlowPlaybackPercent);
    LoopPlayback = o.LoopPlayback;
    Playback->Loop = LoopPlayback;
    Playback->SlowPercent = SlowPlaybackPercent;
    Playback->Metronome = o.BarMetronome;
    // The stored mode reaches the mouse tools, the selection commands and the Track Editor too.
    SetSelectionMode(o.AddToSelection ? 1 : 0);
    SetHideEmptyTracks(o.HideEmptyTracks);
    ShowTrackEditor(o.TrackEditorVisible);
    NoteMapBar->setVisible(o.NoteMapVisible);
    BarGrid = o.ShowBarGrid;
    SetBarsOnTimeRuler(o.ShowBarsOnTimeRuler);
    ShowSpectrum = o.ShowSpectralBackground;
    Show3D = o.Background3D;
    TopPanel->setVisible(o.TimeRulerVisible);
    dxTipsDockPanel->setVisible(o.TipsVisible);
    // Callers that pass false refresh the other options and leave the stave where it is. The two
    // values are read here but used only after the colours and view flags are set.
    if (placeStave) {
        StaffShown = o.View.StaffShown;
        StavePosition = o.View.StavePosition;
    }
    // Needs ShowSpectrum and Show3D from above, since it chooses the colour sheet and sets the
    // option checks from them.
    ApplyColors();
    Stave.SetViewFlags(o.View);
    if (placeStave) {
        Stave.Shown = StaffShown;
        StavePanel->ApplyPosition(StavePosition);
    }
}

void TNoteEditor::SetBarsOnTimeRuler(bool on)
{
    BarsOnTimeRuler = on;
    // The height is fixed, so the layout gives the ruler 24 pixels without bar numbers and 42 with
    // them, and the note area the rest.
    TopPanel->setFixedHeight(TimeRulerHeight + (on ? TimeRulerBarBand : 0));
    TimeLinePaintBox->update();
}

int TNoteEditor::SecondsScaleHeight() const
{
    return TimeRulerHeight;
}

void TNoteEditor::StoreViewOptions()
{
    TNoteEditorOptions& o = GetGenData()->NoteEditor;
    o.SlowPlaybackPercent = SlowPlaybackPercent;
    // The loop flag is read from Playback and not from the member of this window, as
    // ApplyViewOptions sets both but Playback is the one that plays by it.
    o.LoopPlayback = Playback->Loop;
    o.AddToSelection = SelectionMode == 1;
    o.HideEmptyTracks = HideEmptyTracks;
    o.ShowBarGrid = BarGrid;
    o.ShowBarsOnTimeRuler = BarsOnTimeRuler;
    // ApplyLargeIcons gives one size to every bar, so the tools bar can stand for them: 24 means
    // large and 16 small.
    o.LargeIcons = ToolsBar->iconSize().width() > 16;
    o.TrackEditorVisible = IsTrackEditorShown();
    o.NoteMapVisible = IsNoteMapVisible();
    o.TimeRulerVisible = IsTimeRulerVisible();
    // A document without a spectrum has no say in these two options. Storing them regardless would
    // overwrite the choice made in a window that has one.
    if (SpectrumPresent) {
        o.ShowSpectralBackground = ShowSpectrum;
        o.Background3D = Show3D;
    }
    o.TipsVisible = !dxTipsDockPanel->isHidden();
    o.View = Stave.GetViewFlags();
}

void TNoteEditor::ApplyLargeIcons()
{
    const int size = GetGenData()->NoteEditor.LargeIcons ? NELargeIconSize : NESmallIconSize;
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setIconSize(QSize(size, size));
}

void TNoteEditor::SetToolIcons()
{
    // Goes by the names of the pictures, so a picture whose action does not exist in this window
    // is passed over.
    for (const std::string_view name : GetNEToolIconNames())
        if (QAction* action = findChild<QAction*>(QString::fromLatin1(name.data(), qsizetype(name.size()))))
            action->setIcon(GetNEToolIcon(name));
    // The pop-up menu's Paste looks like Paste.
    QAction* popupPaste = findChild<QAction*>(QStringLiteral("doBufPopupPaste"));
    const QAction* paste = findChild<QAction*>(QStringLiteral("doBufPaste"));
    if (popupPaste && paste)
        popupPaste->setIcon(paste->icon());
    // Nothing plays yet, so the start/stop command begins with the play picture.
    UpdatePlayImages(false);
}

void TNoteEditor::UpdatePlayImages(bool playing)
{
    const auto take = [this](QAction* target, const char* source) {
        const QAction* from = findChild<QAction*>(QString::fromLatin1(source));
        // An icon set again would redraw every button and menu entry of the action.
        if (target && from && target->icon().cacheKey() != from->icon().cacheKey())
            target->setIcon(from->icon());
    };
    take(findChild<QAction*>(QStringLiteral("doStartStopPlay")), playing ? "doPlayStop" : "doPlay");
    static const char* const StartModes[] = {"doSetStartPlayModeAll", "doSetStartPlayModeScreen",
                                             "doSetStartPlayModeSelection", "doSetStartPlayModeToEnd"};
    static const char* const PlayModes[] = {"doPlayMIDIMode", "doPlayMIDISlowMode", "doPlaySourceMode",
                                            "doPlayBothMode"};
    // Start modes run from 1 to 4 and play modes from 0 to 3, which is why only the first index is
    // lowered by one. A mode outside its range leaves the menu's icon as it was.
    if (const int start = GetStartMode(); start >= 1 && start <= 4)
        take(PlayWhereMenu->menuAction(), StartModes[start - 1]);
    if (const int mode = GetPlayMode(); mode >= 0 && mode <= 3)
        take(PlayWhatMenu->menuAction(), PlayModes[mode]);
}

bool TNoteEditor::IsNoteMapVisible() const
{
    return NoteMapBar && !NoteMapBar->isHidden();
}

bool TNoteEditor::IsTimeRulerVisible() const
{
    return !TopPanel->isHidden();
}

void TNoteEditor::SelectColorSheet()
{
    NEColorStructure& scheme = *GetNEColorScheme();
    // The sheet is a pointer into the shared scheme, not a copy, so a change of the scheme's
    // colours is seen here at once. The palette, by contrast, is computed from them and has to be
    // rebuilt, which happens only if the spectrum is shown.
    Sheet = IsSpectrumShown() ? &scheme.GSSheet : &scheme.MIDISheet;
    if (IsSpectrumShown())
        BuildSpectrumPalette(SharedPalette(), Sheet->Background, Sheet->Spectrum1, Sheet->Spectrum2);
}

void TNoteEditor::SyncViewChecks()
{
    doShowGS->setEnabled(SpectrumPresent);
    // The 3D option can be used only while the spectrum is visible, but it stays checked when the
    // spectrum is switched off, so the choice is still seen.
    doShow3D->setEnabled(SpectrumPresent && ShowSpectrum);
    doShowGS->setChecked(IsSpectrumShown());
    doShow3D->setChecked(SpectrumPresent && Show3D);
    doShowPostitionBar->setChecked(IsNoteMapVisible());
    doShowTrackEditor->setChecked(IsTrackEditorShown());
    doShowTimeRuler->setChecked(IsTimeRulerVisible());
    doToggleTips->setChecked(!dxTipsDockPanel->isHidden());
    doShowAdditionalNoteInfo->setChecked(GetGenData()->NoteEditor.ShowNoteCaptions);
    doToggleBarsGrid->setChecked(BarGrid);
    doCursorShowRuler->setChecked(CursorRuler);
    doToggleBarsOnTimeLine->setChecked(BarsOnTimeRuler);
}

QMenuBar* TNoteEditor::BuildMainMenu(QWidget* parent)
{
    // The menus live with the host window; they take their texts from the window's table too.
    QMenuBar* bar = Binder->BuildMenuBar(parent);
    ApplyCaptions(bar, GetNoteEditorCaptions());
    return bar;
}

void TNoteEditor::ApplyColors()
{
    SelectColorSheet();
    SyncViewChecks();
    // The derived stave colours are computed before the next line passes the set to the stave
    // panel.
    GetNEColorScheme()->StaveColors.DeriveColors();
    StavePanel->ApplyColours(GetNEColorScheme()->StaveColors, Sheet ? Sheet->PlayPosition : 0xFF);
    // Before Initialize there is no view or Note Map to make again; only the sheet, checks and
    // stave colours are set.
    if (Initialized) {
        Geometry.UpdateView();
        FillOverview();
    }
    RequestRepaint();
    // The rows' colour swatches show the track colours as they are now.
    if (TrackEditor)
        TrackEditor->ArrangeTrackFrames();
}

void TNoteEditor::RebuildBackground(int32_t firstColumn, int32_t columnCount)
{
    const TNECurrentState& s = Model.State;
    TSpectrumView view;
    view.Matrix = Spectrum.Get();
    view.KeyCount = s.KeyCount;
    view.GSShift = Document->GSShift;
    view.SamplesPerColumn = s.SamplesPerColumn;
    view.PixelsPerColumn = s.PixelsPerColumn;
    view.PaintWidth = s.ViewWidth;
    view.SpectrumShown = IsSpectrumShown();
    view.Anaglyph = Show3D;
    view.Contrast = Sheet->Contrast;
    view.Background = Sheet->Background;
    FillSpectrumBackground(Background, view, {firstColumn, columnCount}, GetSpectrumPalette(), Anaglyph);
    // A picture of no size would be a null QImage that cannot be filled or painted, so each side
    // is at least one pixel.
    BackgroundImage = QImage(std::max(1, Background.Width), std::max(1, Background.Height), QImage::Format_RGB32);
    BackgroundImage.fill(Qt::black);
    for (int r = 0; r < Background.Height; ++r) {
        auto* line = reinterpret_cast<uint32_t*>(BackgroundImage.scanLine(r));
        // Format_RGB32 expects the top byte to be 0xFF, while the computed pixels use only the
        // lower three: 0x00123456 is stored as 0xFF123456.
        const uint32_t* source = Background.Row(r);
        for (int c = 0; c < Background.Width; ++c)
            line[c] = 0xFF000000u | (source[c] & 0xFFFFFFu);
    }
}

namespace {

// What a window takes whatever its screen and document: its widgets, actions, menus and toolbars
// with their icons, the stave panel, the status bar and the note captions' pictures. Measured in an
// optimised build between the reading of a document and its first save: about 1.4 MB beside the
// pictures counted below; counted twice.
constexpr std::uint64_t WidgetMemory = std::uint64_t{3} << 20;
// A row of the Track Editor (its frame, labels, six buttons and their actions): about 49 KB
// measured; counted twice.
constexpr std::uint64_t TrackRowMemory = std::uint64_t{96} << 10;
constexpr std::uint64_t PixelBytes = sizeof(uint32_t);

} // namespace

std::uint64_t TNoteEditor::WindowMemory(const TNEWindowContent& content)
{
    // The largest screen the window may show on (the Note Map is as wide as the primary one).
    std::uint64_t width = 1024, height = 768;
    if (const QList<QScreen*> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        // Once there are screens, the fallback size must not count, so the search starts again
        // from 1. Width and height are taken separately: a screen of 1920 by 1080 beside one of
        // 1080 by 1920 gives 1920 by 1920.
        width = height = 1;
        for (const QScreen* screen : screens) {
            width = std::max<std::uint64_t>(width, std::max(1, screen->geometry().width()));
            height = std::max<std::uint64_t>(height, std::max(1, screen->geometry().height()));
        }
    }
    const bool spectrum = content.SpectralBands > 0;
    const std::uint64_t keys = spectrum ? std::uint64_t(content.SpectralBands) : TNEViewGeometry::DefaultKeyCount;
    // The background and its image (RebuildBackground) for the most columns a view shows: a pixel
    // each over the screen's width, and two more; with spectral data, the 3D background's colours
    // and palette indices while it is made, and its three planes (TAnaglyphCreator).
    const std::uint64_t columns = width / TNEViewGeometry::MinPixelsPerColumn + 2;
    // The factor counts buffers of four bytes a cell. For 1000 columns and 100 keys that makes
    // 800,000 bytes with two buffers and 2,800,000 with the seven of a spectral document.
    const std::uint64_t background = columns * keys * PixelBytes * (spectrum ? 2 + 5 : 2);
    // The Note Map's picture (PreparePositionBarBitmaps) and the keyboard's (BuildPianoBitmap).
    const QImage& octave = GetPianoOctaveImage();
    // The keys are multiplied in before the division by 12, so that a part of an octave still
    // counts; dividing the keys first would drop it.
    const std::uint64_t pictures = width * keys * PixelBytes +
        std::uint64_t(octave.width()) * std::uint64_t(octave.height()) * keys / 12 * PixelBytes;
    // A floating panel (the Track Editor, the Tips or the stave) is a window of its own, painted in
    // a picture of its size; together they cover no more than the screen.
    const std::uint64_t floating = width * height * PixelBytes;
    // The highest track number stands for the number of rows, and a negative one counts as none.
    // Sixteen tracks come to 1.5 MB.
    const std::uint64_t rows = std::uint64_t(std::max(0, content.HighestTrack)) * TrackRowMemory;
    return WidgetMemory + rows + background + pictures + floating;
}

void TNoteEditor::PreparePositionBarBitmaps()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = std::max(1, screen ? screen->geometry().width() : 1024);
    // The picture is as wide as the primary screen and one pixel high for each key, and the widget
    // and its panel get the same fixed height, so keys are not scaled.
    Overview.Resize(width, Model.State.KeyCount);
    PositionBarImage->setFixedHeight(Model.State.KeyCount);
    PositionBarPanel->setFixedHeight(Model.State.KeyCount);
    NoteMapSized = true;
}

void TNoteEditor::FillOverview()
{
    if (!Initialized)
        return;
    // Filling a picture nobody sees is saved. It is marked invalid instead, and the bar's
    // visibilityChanged signal brings the call that fills it.
    if (!IsNoteMapVisible()) {
        OverviewValid = false;
        return;
    }
    if (!NoteMapSized)
        PreparePositionBarBitmaps();
    // The sheet's colours have red in the low byte and the pixels have it in the high one, so
    // 0x00112233 is written as 0x00332211.
    std::fill(Overview.Pixels.begin(), Overview.Pixels.end(),
              static_cast<uint32_t>(SwapRedBlue(Sheet->Background)) & 0xFFFFFF);
    TSpectrumView view;
    view.Matrix = Spectrum.Get();
    view.KeyCount = Model.State.KeyCount;
    view.GSShift = Document->GSShift;
    view.SpectrumShown = IsSpectrumShown();
    view.Contrast = Sheet->Contrast;
    view.Background = Sheet->Background;
    OverviewSpectralLength = FillSpectrumOverview(Overview, view, Model.State.TotalLength, GetSpectrumPalette());
    OverviewValid = true;
    RedrawPositionBar();
}

void TNoteEditor::Relayout()
{
    Geometry.Relayout();
}

void TNoteEditor::ApplyScrollBars(const TNEScrollBarModel& x, const TNEScrollBarModel& y)
{
    // The range is set before the position because a QScrollBar limits its value to the range it
    // has at that moment. A value that changes here also emits valueChanged, which goes back to
    // the geometry.
    SetupScrollBar(ScrollBarX, x.Maximum, x.PageSize, x.LargeChange, x.SmallChange);
    ScrollBarX->setValue(x.Position);
    ScrollBarX->setEnabled(x.Enabled);
    SetupScrollBar(ScrollBarY, y.Maximum, y.PageSize, y.LargeChange, y.SmallChange);
    ScrollBarY->setValue(y.Position);
    ScrollBarY->setEnabled(y.Enabled);
}

TNEToolState TNoteEditor::GetToolState()
{
    TNEToolState state;
    state.Tool = Mouse->GetTool();
    state.Playing = Mode == 1;
    // Of the mouse's drag kinds only 1 counts as moving notes; the others are reported as not
    // moving them.
    state.DragMovesNotes = Mouse->GetDragKind() == 1;
    state.BarGridShown = BarGrid;
    return state;
}

void TNoteEditor::MoveNoteMapView()
{
    RedrawPositionBar();
}

void TNoteEditor::SetCursorKind(int kind)
{
    static const Qt::CursorShape Shapes[] = {Qt::ForbiddenCursor,  Qt::CrossCursor,        Qt::SizeHorCursor,
                                             Qt::ClosedHandCursor, Qt::SizeHorCursor,      Qt::ClosedHandCursor,
                                             Qt::SizeHorCursor,    Qt::PointingHandCursor, Qt::ForbiddenCursor,
                                             Qt::ArrowCursor,      Qt::SplitHCursor};
    // The kind is an index from 0 to 10. Any other number leaves the cursor as it is.
    if (kind >= 0 && kind < int(std::size(Shapes)))
        MainPaintBox->setCursor(Shapes[kind]);
}

void TNoteEditor::SetAutoScrollTimer(int intervalMs)
{
    if (intervalMs <= 0) {
        AutoScrollTimer->stop();
        return;
    }
    // Starting a running timer restarts it with the new interval, so the pace can change during a
    // scroll. This interval replaces the 100 milliseconds set at construction.
    AutoScrollTimer->start(intervalMs);
}

void TNoteEditor::Repaint(bool synchronous)
{
    for (QWidget* box : {static_cast<QWidget*>(MainPaintBox), static_cast<QWidget*>(PianoPaintBox),
                         static_cast<QWidget*>(TimeLinePaintBox), StavePanel->StavePaintBox}) {
        // repaint draws before it returns, while update only marks the widget, and Qt merges such
        // marks into one later paint.
        if (synchronous)
            box->repaint();
        else
            box->update();
    }
}

void TNoteEditor::RequestInvalidate()
{
    Geometry.RequestInvalidate();
}

void TNoteEditor::RequestRepaint()
{
    Geometry.RequestRepaint();
}

void TNoteEditor::FlushRepaint()
{
    Geometry.FlushRepaint();
    UpdateCursorRuler(false);
}

void TNoteEditor::UpdateCursorRuler(bool forced)
{
    if (!CursorRuler)
        return;
    const QPoint cursor = MainClientPanel->mapFromGlobal(QCursor::pos());
    // The ruler belongs to the keyboard, time ruler and note area. The scroll bar side is left
    // out, and so is any time when this window or the whole application is not active.
    const bool inside = MainClientPanel->rect().contains(cursor) && !RightPanel->geometry().contains(cursor) &&
        isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    CursorOutside = !inside;
    // The timer calls this without force, and with the pointer still inside nothing is painted
    // then. Mouse moves pass true and bring the lines along.
    if (inside) {
        if (forced)
            MainPaintBox->update();
    } else if (CursorRulerDrawn) {
        // Clearing the flag makes this a single repaint that removes the lines; later timer ticks
        // outside find it false and do nothing.
        CursorRulerDrawn = false;
        MainPaintBox->update();
    }
}

void TNoteEditor::RedrawPositionBar()
{
    if (PositionBarImage)
        PositionBarImage->update();
}

void TNoteEditor::RefreshView()
{
    if (!Initialized)
        return;
    Geometry.UpdateView();
    FillOverview();
    RequestInvalidate();
}

void TNoteEditor::UpdateScrollRangeX()
{
    Geometry.UpdateScrollRangeX();
    // A position asked for through SetScrollPositionX waits here until the range has been updated.
    // It is cleared before it is used, so that a call coming back here does not apply it twice; -1
    // means that none is waiting.
    if (PendingScrollX >= 0) {
        const int32_t position = PendingScrollX;
        PendingScrollX = -1;
        Geometry.ScrollBarXChanged(position);
    }
}

void TNoteEditor::SetScrollPositionX(int32_t position)
{
    PendingScrollX = position;
}

bool TNoteEditor::IsNoteVisible(const TNote* note)
{
    return Geometry.IsNoteVisible(note);
}

void TNoteEditor::ScrollToTime(int32_t time)
{
    Geometry.ScrollToTime(time);
}

void TNoteEditor::CenterOnNote(const TNote* note)
{
    Geometry.CenterOnNote(note);
}

NENoteAttributes TNoteEditor::GetDefaultNoteAttributes()
{
    // Returned by value, so the caller can change its attributes without touching the shared
    // defaults.
    return *GetNEDefaultNoteAttributes();
}

uint32_t TNoteEditor::GetSpectralLength()
{
    return Document->GetSpectralLength();
}

bool TNoteEditor::StopPlayback()
{
    SetPlayState(7);
    return true;
}

bool TNoteEditor::SetPlayState(int state)
{
    // Noted before the request is passed on, so it holds what was asked for even if Playback
    // answers false.
    LastRequestedPlayState = state;
    return Playback->SetPlayState(state);
}

void TNoteEditor::ShowSelectedCount(uint32_t count)
{
    // The model reports changes from its construction on, before the status bar is built.
    if (!StatusPanels[8])
        return;
    StatusPanels[8]->setText(QString::fromUtf8(GetSelectedCountText(count).c_str()));
    RequestActionUpdate();
}

void TNoteEditor::TNECursorReader::ReadCursor(int32_t& x, int32_t& y)
{
    // Without a box the caller's coordinates stay as they were, so they must have been set
    // beforehand.
    if (!Box)
        return;
    // The position of the mouse event being handled (the pointer may have moved on since).
    const QPoint point = Box->mapFromGlobal(Seen ? Last : QCursor::pos());
    x = point.x();
    y = point.y();
}

void TNoteEditor::ShowNoteOrLabels()
{
    // A note under the mouse goes before the selection; without one the panels describe the
    // selected notes again.
    const TNote* hit = Model.State.HitNote;
    if (!hit) {
        ShowNoteStatus();
        return;
    }
    const TNoteStatusTexts texts = GetNoteStatusTexts(*hit);
    for (size_t i = 0; i < texts.size(); ++i)
        StatusPanels[i]->setText(QString::fromUtf8(texts[i].c_str()));
}

void TNoteEditor::ShowNoteStatus()
{
    std::vector<TNote*> selected;
    Model.Selection.GetNotes(selected);
    // A note still being drawn has no document note yet.
    selected.erase(std::remove(selected.begin(), selected.end(), nullptr), selected.end());
    const TNoteStatusTexts texts = GetSelectionStatusTexts(selected);
    // The panels are addressed by the index of each text, so there may not be more texts than
    // panels.
    for (size_t i = 0; i < texts.size(); ++i)
        StatusPanels[i]->setText(QString::fromUtf8(texts[i].c_str()));
}

bool TNoteEditor::IsViewNearEnd() const
{
    return Geometry.IsViewNearEnd();
}

void TNoteEditor::ExtendByOneSecond()
{
    Geometry.ExtendByOneSecond();
}

void TNoteEditor::MouseWheel(int delta, bool shift)
{
    TNECurrentState& s = Model.State;
    bool nearVertical = false;
    // The wheel scrolls the keys when the pointer is on the right panel or within 30 pixels beside
    // it. Without a vertical range this is not even checked, and the wheel goes to the time axis.
    if (s.VScrollEnabled) {
        const QPoint cursor = MainClientPanel->mapFromGlobal(QCursor::pos());
        nearVertical = RightPanel->geometry().adjusted(-30, 0, 30, 0).contains(cursor);
    }
    if ((shift || nearVertical) && s.VScrollEnabled) {
        Geometry.WheelScroll(true, delta);
        return;
    }
    // A press on a note that armed a drag starts it now; the scroll below carries the notes along.
    if (Mouse->StartArmedDrag())
        Stave.Changed();
    if (s.HScrollEnabled)
        Geometry.WheelScroll(false, delta);
    // Runs after the scroll, so the view end is the new one. A negative delta fits the length to
    // it, and a positive one near the end adds a second, so that turning the wheel on keeps giving
    // room.
    if (delta < 0)
        s.UpdateTotalLength(uint32_t(std::max(0, s.GetViewEnd())));
    else if (delta > 0 && IsViewNearEnd())
        ExtendByOneSecond();
}

void TNoteEditor::OnPlayerMessage(unsigned message)
{
    // A device lost while the notes played ends playback in every play mode, and the box says why.
    if (message == ZM_PLAY_END)
        if (const std::string lost = GetZarnMidiOut().GetLossText(TWindowRef(this)); !lost.empty()) {
            Playback->MidiLost(lost);
            return;
        }
    // During a tapping playback the message ends that playback alone, and the usual change of play
    // state below does not take place.
    if (Tapping && Tapping->IsTappingPlayback()) {
        TappingPlaybackEnded();
        return;
    }
    // In the audio play modes the end arrives through the audio window; MIDI recording ends itself.
    const int state = GetPlayState(), mode = GetPlayMode();
    if (state == 6 || mode == TNEPlayback::pmAudio || mode == TNEPlayback::pmAudioAndMIDI)
        return;
    // An end reached by itself sets state 0. The only other message passed on to here says that
    // the player was taken, and that stops with 7 like StopPlayback.
    SetPlayState(message == ZM_PLAY_END ? 0 : 7);
}

bool TNoteEditor::event(QEvent* e)
{
    if (e->type() == TWindowMessageEvent::EventType()) {
        const auto* message = static_cast<TWindowMessageEvent*>(e);
        // Other window messages fall through to the base class and are not marked as handled.
        if (message->Msg == ZM_PLAY_END || message->Msg == ZM_PLAYER_TAKEN) {
            OnPlayerMessage(message->Msg);
            return true;
        }
    }
    return QMainWindow::event(e);
}

bool TNoteEditor::eventFilter(QObject* watched, QEvent* e)
{
    // Done before HandleMouse, which may consume the move; the ruler would otherwise stand still
    // during such moves.
    if (e->type() == QEvent::MouseMove && Initialized &&
        (watched == MainPaintBox || watched == PianoPaintBox || watched == TimeLinePaintBox))
        UpdateCursorRuler(true);
    if (HandleMouse(watched, e))
        return true;
    if (e->type() == QEvent::Wheel && (watched == MainPaintBox || watched == PianoPaintBox)) {
        const auto* wheel = static_cast<QWheelEvent*>(e);
        // Some systems turn a wheel held with Shift into a sideways one.
        const QPoint angle = wheel->angleDelta();
        const bool shift = ((wheel->modifiers() | QGuiApplication::queryKeyboardModifiers()) & Qt::ShiftModifier) != 0;
        MouseWheel(angle.y() != 0 ? angle.y() : angle.x(), shift);
        return true;
    }
    // The event is only watched, not consumed. Before Initialize the new size is merely recorded,
    // and afterwards the view is laid out and painted at once.
    if (e->type() == QEvent::Resize && watched == MainPaintBox) {
        Geometry.SetPaintBoxSize(MainPaintBox->width(), MainPaintBox->height());
        if (Initialized) {
            Geometry.Relayout();
            FlushRepaint();
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TNoteEditor::resizeEvent(QResizeEvent* e)
{
    // The base class goes first and lays out bars, docks and the central widget, so that the
    // geometry works on their new sizes.
    QMainWindow::resizeEvent(e);
    if (Initialized) {
        Geometry.Relayout();
        FlushRepaint();
    }
}

TNESaveResult TNoteEditor::SaveToFile(const std::string& path)
{
    const std::string caption =
        std::string(TranslateText("Error writing ", 10277)) + "Sarvel Editor " + TranslateText("file", 10278);
    try {
        TPtr<TWinData> document = Document;
        SaveWinDataToFile(document, path);
        // A MIDI file is written as a copy: the host is not told the path, so the document stays
        // tied to the file it had.
        if (hFileInfo(path).Type == hftMIDI)
            return TNESaveResult::WrittenNotBound;
        // Without a host there is nobody to bind the path, and the save still counts as done. The
        // call lies inside the try block, so an exception from it is shown and reported as a
        // failure like one from writing.
        if (Host)
            Host->BindSavedPath(path);
        return TNESaveResult::Saved;
    } catch (const std::exception& e) {
        // An exception without a text gets a general message, so that the box is not empty. No
        // exception of the save leaves this method.
        const std::string text = ExceptionText(e);
        ShowErrorBox(caption, !text.empty() ? text : TranslateText("Unknown Error", 10155));
    } catch (...) {
        ShowUnknownError(caption);
    }
    return TNESaveResult::Failed;
}

void TNoteEditor::BeforeCloseQuery()
{
    // Both reads take place while the docks are as the user left them; FormClose takes a floating
    // Track Editor away.
    StoreViewOptions();
    SaveDockLayout();
}

void TNoteEditor::FormClose()
{
    // The window's floating panel goes with it, before the window is deleted.
    SetCurrentInWorkspace(false);
    // Set after the floating panel has been put away. From now on SetCurrentInWorkspace treats
    // each request to become current as false, so the panel cannot come back.
    Closed = true;
    Mouse->StopPlayTool();
    SetPlayState(7);
    // The window may live on for a while before it is deleted, and no periodic repaint should run
    // then. The destructor stops the timer again, which does nothing to a stopped one.
    RepaintTimer->stop();
}
