/*
 * Shows one row of widgets for each track and turns what the user does there into command words. A
 * row decides nothing itself: its buttons and menu entries share QAction objects, whose triggers
 * call one callback with the track number and a word such as "mute". The outcome comes back
 * through Apply, which writes the given state into the actions, glyphs, name and colour. The panel
 * keeps its rows in a map ordered by track, and ArrangeRows updates only rows that CreateRow has
 * already made.
 */
#include "editor/window/ui/NETrackPanel.h"

#include "foundation/Msgs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

// The button glyphs by image index: mute, hide, select, partly muted, partly hidden, partly
// selected, name, solo.
const char* const Glyphs[] = {"M", "H", "A", "m", "h", "a", "...", "S"};

QToolButton* Button(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(18, 18);
    return button;
}

void ShowImage(QToolButton* button, int image)
{
    // The image must be an index into Glyphs, from 0 to 7; 4 shows "h", for example. The property
    // keeps the number readable beside the glyph.
    button->setProperty("imageIndex", image);
    button->setText(QString::fromLatin1(Glyphs[image]));
}

} // namespace

TTrackPropertyFrame::TTrackPropertyFrame(int track, TCommand command, QWidget* parent)
    : QFrame(parent), Track(track), Command(std::move(command))
{
    setObjectName(QStringLiteral("TrackPropertyFrame%1").arg(track));
    setFrameShape(QFrame::NoFrame);
    setProperty("helpContext", 20500);
    const auto action = [this](const char* name, const char* caption, int id, const char* hint, int hintId,
                               const char* command) {
        auto* a = new QAction(Text(caption, id), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(Text(hint, hintId));
        a->setStatusTip(a->toolTip());
        // The lambda keeps the pointer and not the text, so the command must be a string literal.
        // QAction emits triggered for a click but not for setChecked, so Apply can set the checks
        // without sending commands back.
        connect(a, &QAction::triggered, this, [this, command] { Command(Track, command); });
        return a;
    };
    doToggleSelection = action("doToggleSelection", "Select Track", 662, "Toggle Track Selection", 814, "select");
    doToggleMute = action("doToggleMute", "Mute Track", 664, "Mute Track", 664, "mute");
    doToggleVisibility = action("doToggleVisibility", "Hide Track", 665, "Toggle Track Visibility", 815, "hide");
    doDelete = action("doDelete", "Delete Track", 667, "Delete Track", 667, "delete");
    doToggleSoloOnStave =
        action("doToggleSoloOnStave", "Show in Score Viewer", 675, "Show track in Score Viewer", 1059, "solo");
    // A click flips the check before the command runs; the next Apply then sets it to the state it
    // is given.
    for (QAction* a : {doToggleSelection, doToggleMute, doToggleVisibility, doToggleSoloOnStave})
        a->setCheckable(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    NumLabel = new QLabel(QString::number(track), this);
    NumLabel->setObjectName(QStringLiteral("NumLabel"));
    NumLabel->setAlignment(Qt::AlignCenter);
    NumLabel->setMinimumWidth(16);
    QFont bold = NumLabel->font();
    bold.setBold(true);
    NumLabel->setFont(bold);
    PanelColor = Button(this, "ColorShape");
    connect(PanelColor, &QToolButton::clicked, this, [this] { Command(Track, "color"); });
    NameLabel = new QLabel(this);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setMinimumWidth(0);
    // With the width ignored and a minimum of 0, a long name cannot widen the row. The label gets
    // what the buttons leave, and ShowName cuts the text to fit.
    NameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    NameLabel->installEventFilter(this);
    TrackNameButton = Button(this, "TrackNameButton");
    ShowImage(TrackNameButton, tiName);
    connect(TrackNameButton, &QToolButton::clicked, this, [this] { Command(Track, "name"); });
    MuteButton = Button(this, "MuteButton");
    // The button takes its tip, enabled state and check from the action and triggers it when
    // clicked, so button and menu entry cannot disagree.
    MuteButton->setDefaultAction(doToggleMute);
    HideButton = Button(this, "HideButton");
    HideButton->setDefaultAction(doToggleVisibility);
    SelectButton = Button(this, "SelectButton");
    SelectButton->setDefaultAction(doToggleSelection);
    SoloStaveButton = Button(this, "SoloStaveButton");
    SoloStaveButton->setDefaultAction(doToggleSoloOnStave);
    row->addWidget(NumLabel);
    row->addWidget(PanelColor);
    row->addWidget(NameLabel, 1);
    row->addWidget(TrackNameButton);
    row->addWidget(MuteButton);
    row->addWidget(HideButton);
    row->addWidget(SelectButton);
    row->addWidget(SoloStaveButton);
    // Deleting has no button in the row; the menu filled by FillPopup offers it.
    addAction(doDelete);
    ApplyCaptions(this, GetTrackPropertyFrameCaptions());
}

void TTrackPropertyFrame::Apply(const TNETrackRowState& state, uint32_t colour)
{
    FullName = QString::fromStdString(state.Name);
    ShowName();
    setToolTip(Text("Notes in track: ", 10338) + QString::number(state.NoteCount));
    doToggleMute->setEnabled(state.MuteEnabled);
    doToggleVisibility->setEnabled(state.HideEnabled);
    doToggleSelection->setEnabled(state.SelectEnabled);
    doToggleSoloOnStave->setEnabled(state.SoloEnabled);
    doDelete->setEnabled(state.DeleteEnabled);
    doToggleMute->setChecked(state.Muted);
    doToggleVisibility->setChecked(state.Hidden);
    doToggleSelection->setChecked(state.Selected);
    doToggleSoloOnStave->setChecked(state.SoloChecked);
    // The glyphs come after the changes to the actions: a QToolButton takes its text from its
    // default action again whenever that action changes, which would replace them.
    ShowImage(MuteButton, state.MuteImage);
    ShowImage(HideButton, state.HideImage);
    ShowImage(SelectButton, state.SelectImage);
    ShowImage(SoloStaveButton, state.SoloImage);
    // 0x00BBGGRR
    const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    // Red sits in the lowest byte, so the colour 0x000000FF becomes "#ff0000" in the style sheet.
    PanelColor->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid #404040; }").arg(c.name()));
    PanelColor->setProperty("trackColor", colour);
}

// The menu gets the row's own actions and does not own them, so they outlive it and show the same
// checks as the buttons.
void TTrackPropertyFrame::FillPopup(QMenu& menu) const
{
    menu.addAction(doToggleSelection);
    menu.addAction(doToggleMute);
    menu.addAction(doToggleVisibility);
    menu.addAction(doToggleSoloOnStave);
    menu.addSeparator();
    menu.addAction(doDelete);
}

void TTrackPropertyFrame::contextMenuEvent(QContextMenuEvent* event)
{
    Command(Track, "popup");
    event->accept();
}

void TTrackPropertyFrame::ShowName()
{
    // Before the first layout the width can be 0. The whole name is set then, and the label's
    // Resize event brings the call that cuts it.
    const int width = NameLabel->width();
    const QString shown = width > 0 ? NameLabel->fontMetrics().elidedText(FullName, Qt::ElideRight, width) : FullName;
    NameLabel->setText(shown);
    NameLabel->setToolTip(shown == FullName ? QString() : FullName);
}

bool TTrackPropertyFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed here, so the label still handles its own resizing below.
    if (watched == NameLabel && event->type() == QEvent::Resize)
        ShowName();
    if (watched == NameLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Command(Track, "name");
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

TNETrackPanel::TNETrackPanel(QWidget* panel, TTrackPropertyFrame::TCommand command,
                             std::function<uint32_t(int track)> colour)
    : Panel(panel), Layout(new QVBoxLayout(panel)), Command(std::move(command)), Colour(std::move(colour))
{
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // The stretch stays last and takes the spare height, which keeps the rows together at the top.
    Layout->addStretch(1);
}

void TNETrackPanel::CreateRow(int track)
{
    if (Rows.count(track))
        return;
    auto* frame = new TTrackPropertyFrame(track, Command, Panel);
    // Rows in track order, above the stretch.
    int index = 0;
    // The rows with a smaller number give the position. With rows 1, 2 and 5 present, track 3 goes
    // to index 2, between 2 and 5.
    for (const auto& [number, row] : Rows)
        if (number < track)
            ++index;
    Layout->insertWidget(index, frame);
    Rows[track] = frame;
}

void TNETrackPanel::DeleteRow(int track)
{
    const auto it = Rows.find(track);
    if (it == Rows.end())
        return;
    // Destroying a widget also takes it out of its layout and its parent, so only the map entry is
    // left to remove.
    delete it->second;
    Rows.erase(it);
}

void TNETrackPanel::ArrangeRows(const std::vector<TNETrackRowState>& rows)
{
    for (const auto& [track, frame] : Rows) {
        // The states are indexed by track number, so 16 entries serve tracks 0 to 15. A negative
        // number becomes huge in the cast and is hidden as well.
        if (size_t(track) >= rows.size()) {
            frame->hide();
            continue;
        }
        // Without a colour callback the swatch gets 0, which is black.
        frame->Apply(rows[size_t(track)], Colour ? Colour(track) : 0);
        frame->setVisible(rows[size_t(track)].Shown);
    }
}

void TNETrackPanel::SetEnabled(bool enabled)
{
    // Disabling the parent reaches the rows' widgets but leaves their actions alone, so each
    // button returns to its own state when the panel is enabled again.
    Panel->setEnabled(enabled);
}

TTrackPropertyFrame* TNETrackPanel::Row(int track) const
{
    const auto it = Rows.find(track);
    return it == Rows.end() ? nullptr : it->second;
}
