// The note editor's stored properties ("NE Main Window"): what the window keeps of its Track Editor,
// its stave panels and the Track Editor's colour dialog between windows and runs.
#include "editor/window/ui/NoteEditor.h"

#include "foundation/ui/WindowOwner.h"

#include <QColorDialog>
#include <QDockWidget>
#include <QTimer>

#include <utility>

namespace {

constexpr int MaxStoredSize = 10000; // pixels; anything larger or below 1 is not a size
constexpr int FloatingHeightRestMs = 400; // a drag that stops this long has come to rest

// The height the user last gave a floating stave, while it waits for the store (0: none waits).
// One for all windows: the last resize of any of them is what the store takes.
int FloatingHeightWaiting = 0;

bool IsSize(int value)
{
    return value > 0 && value <= MaxStoredSize;
}

void StoreWaitingFloatingHeight()
{
    if (const int height = std::exchange(FloatingHeightWaiting, 0); height > 0)
        SaveNEWindowProperties({{"StaveAtDockPanel.Height", height}});
}

} // namespace

void TNoteEditor::FloatingStaveResized(int height)
{
    if (!IsSize(height))
        return;
    FloatingHeightWaiting = height;
    if (!FloatingHeightTimer) {
        FloatingHeightTimer = new QTimer(this);
        FloatingHeightTimer->setSingleShot(true);
        FloatingHeightTimer->setInterval(FloatingHeightRestMs);
        connect(FloatingHeightTimer, &QTimer::timeout, this, [] { StoreWaitingFloatingHeight(); });
    }
    FloatingHeightTimer->start();
}

void TNoteEditor::RestoreFormStorage()
{
    // A height still on its way to the store is already the stored one.
    StoreWaitingFloatingHeight();
    const std::map<std::string, int> stored = LoadNEWindowProperties();
    const auto value = [&stored](const char* name, int fallback) {
        const auto it = stored.find(name);
        return it == stored.end() ? fallback : it->second;
    };
    // In the order of the stave's positions: below, above, floating.
    const std::pair<const char*, QWidget*> panels[] = {{"StaveBottomPanel.Height", StaveBottomPanel},
                                                       {"StaveTopPanel.Height", StaveTopPanel},
                                                       {"StaveAtDockPanel.Height", dxStaveDockPanel->widget()}};
    for (size_t i = 0; i < std::size(panels); ++i) {
        const auto [name, panel] = panels[i];
        const int height = value(name, 0);
        StoredStaveHeights[i] = IsSize(height) ? height : 0;
        if (IsSize(height))
            panel->resize(panel->width(), height);
    }

    QDockWidget* dock = dxTrackEditorDockPanel;
    ShowTrackEditor(value("dxTrackEditorDockPanel.Visible", 1) != 0);
    TrackEditorAutoHide = value("dxTrackEditorDockPanel.AutoHide", 0) != 0 ? 1 : 0;
    const int width = value("dxTrackEditorDockPanel.Width", 0), height = value("dxTrackEditorDockPanel.Height", 0);
    const int left = value("dxTrackEditorDockPanel.Left", 0), top = value("dxTrackEditorDockPanel.Top", 0);
    if (dock->isFloating()) {
        if (IsSize(width) && IsSize(height) && std::abs(left) <= MaxStoredSize && std::abs(top) <= MaxStoredSize)
            dock->setGeometry(left, top, width, height);
    } else if (const Qt::DockWidgetArea area = dockWidgetArea(dock);
               (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) && IsSize(width)) {
        resizeDocks({dock}, {width}, Qt::Horizontal);
    } else if ((area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) && IsSize(height)) {
        resizeDocks({dock}, {height}, Qt::Vertical);
    }

    for (int i = 0; i < int(TrackColorCustoms.size()); ++i)
        TrackColorCustoms[size_t(i)] = QColorDialog::customColor(i).rgb() & 0xFFFFFFu;
    if (const auto customs = ParseCustomColors(LoadNEWindowText("TrackEditorColorDialog.CustomColors")))
        TrackColorCustoms = *customs;
    // Only the options a colour dialog knows.
    const int known = QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog;
    TrackColorDialogOptions = value("TrackEditorColorDialog.Options", 0) & known;
}

void TNoteEditor::WriteFormStorage()
{
    // The floating stave's height is in the store as it was last shown or resized, in whichever
    // window: a window that closes later does not take it back to its own.
    StoreWaitingFloatingHeight();
    const QDockWidget* dock = dxTrackEditorDockPanel;
    const QRect place = dock->geometry();
    SaveNEWindowProperties({{"StaveBottomPanel.Height", StaveBottomPanel->height()},
                            {"StaveTopPanel.Height", StaveTopPanel->height()},
                            {"dxTrackEditorDockPanel.Visible", IsTrackEditorShown() ? 1 : 0},
                            {"dxTrackEditorDockPanel.AutoHide", TrackEditorAutoHide},
                            {"dxTrackEditorDockPanel.Left", place.left()},
                            {"dxTrackEditorDockPanel.Top", place.top()},
                            {"dxTrackEditorDockPanel.Width", place.width()},
                            {"dxTrackEditorDockPanel.Height", place.height()},
                            {"TrackEditorColorDialog.Options", TrackColorDialogOptions}});
    SaveNEWindowText("TrackEditorColorDialog.CustomColors", FormatCustomColors(TrackColorCustoms));
}

QColor TNoteEditor::RunTrackEditorColorDialog(const QColor& initial)
{
    // The custom colours of colour dialogs are the program's; this dialog brings its own along.
    for (int i = 0; i < int(TrackColorCustoms.size()); ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgb(TrackColorCustoms[size_t(i)]));
    QColorDialog dialog(initial, this);
    OpenAboveAsker(&dialog, this);
    dialog.setObjectName(QStringLiteral("TrackEditorColorDialog"));
    dialog.setOptions(QColorDialog::ColorDialogOptions(TrackColorDialogOptions));
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < int(TrackColorCustoms.size()); ++i)
        TrackColorCustoms[size_t(i)] = QColorDialog::customColor(i).rgb() & 0xFFFFFFu;
    TrackColorDialogOptions = int(dialog.options());
    return chosen ? dialog.selectedColor() : QColor();
}
