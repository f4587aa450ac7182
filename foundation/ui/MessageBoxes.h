// The Qt face of the message boxes of foundation/MessageBoxes.h.
#pragma once

#include "foundation/MessageBoxes.h"
#include "foundation/ui/WindowOwner.h"

#include <QPointer>

class QFont;
class QFontMetrics;
class QString;
class QWidget;

// The invisible mark (a zero-width space) that lets a line break where it stands.
inline constexpr char16_t BreakMark = u'\u200B';

// The text as a box shows it: a stretch with no place to break a line in it (a file's name without
// spaces) that is wider than `width` in the font of `metrics` gets a break mark between each two of
// its characters, so the box breaks it wherever a line ends and shows it whole; all else stays as
// it is. Only the box's label shows the marks: the text the box was given, what is copied from the
// box and what is logged are without them.
QString BreakableText(const QString& text, const QFontMetrics& metrics, int width);

class TQtMessageBoxes : public IMessageBoxPresenter {
public:
    // Installs itself as the presenter for its lifetime. Every box stands where the program's windows
    // stand by its rule (OpenAboveAsker, foundation/ui/WindowOwner.h): above the window that asked,
    // which is the given main window when no other window asks. Help on a box shows its topic above
    // the box, which stays open where it stands.
    explicit TQtMessageBoxes(QWidget* mainWindow = nullptr);
    ~TQtMessageBoxes() override;
    TQtMessageBoxes(const TQtMessageBoxes&) = delete;
    TQtMessageBoxes& operator=(const TQtMessageBoxes&) = delete;

    void SetMainWindow(QWidget* mainWindow) { MainWindow = mainWindow; }
    int Show(const TMessageBox& box) override;

private:
    QPointer<QWidget> MainWindow;
    IMessageBoxPresenter* Previous;
};
