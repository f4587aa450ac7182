// The Track Editor's rows as widgets: TTrackPropertyFrame shows one track (number, colour, name,
// the name button and the mute, hide, select and solo buttons bound to its actions); TNETrackPanel
// keeps the rows in the panel in track order and shows what TNETrackEditor decides.
#pragma once

#include "editor/window/NETrackEditor.h"
#include "foundation/ui/Captions.h"

#include <QFrame>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

class TTrackPropertyFrame : public QFrame {
    Q_OBJECT
public:
    // What the row's commands ask of the editor: "select", "mute", "hide", "solo", "delete",
    // "name", "color".
    using TCommand = std::function<void(int track, const char* command)>;
    TTrackPropertyFrame(int track, TCommand command, QWidget* parent);

    void Apply(const TNETrackRowState& state, uint32_t colour);
    int GetTrack() const { return Track; }
    // The pop-up menu of the panel with this row's items bound to its actions.
    void FillPopup(QMenu& menu) const;

    QAction *doToggleSelection, *doToggleMute, *doToggleVisibility, *doDelete, *doToggleSoloOnStave;
    QLabel *NumLabel, *NameLabel;
    QToolButton *PanelColor, *TrackNameButton, *MuteButton, *HideButton, *SelectButton, *SoloStaveButton;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name, cut with an ellipsis when the label is narrower; the whole name is then its tip.
    void ShowName();

    int Track;
    TCommand Command;
    QString FullName;
};

class TNETrackPanel : public INETrackRows {
public:
    // The rows live in panel; popup builds the panel's pop-up menu around a row (null: none).
    TNETrackPanel(QWidget* panel, TTrackPropertyFrame::TCommand command, std::function<uint32_t(int track)> colour);

    void CreateRow(int track) override;
    void DeleteRow(int track) override;
    void ArrangeRows(const std::vector<TNETrackRowState>& rows) override;
    // Enables or disables every row's buttons (off while the window plays).
    void SetEnabled(bool enabled);

    TTrackPropertyFrame* Row(int track) const;
    int RowCount() const { return int(Rows.size()); }

private:
    QWidget* Panel;
    QVBoxLayout* Layout;
    TTrackPropertyFrame::TCommand Command;
    std::function<uint32_t(int track)> Colour;
    std::map<int, TTrackPropertyFrame*> Rows;
};

// The caption table of a track frame (applied by its constructor).
std::span<const TCaption> GetTrackPropertyFrameCaptions();
