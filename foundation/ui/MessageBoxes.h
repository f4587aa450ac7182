// The Qt face of the message boxes of foundation/MessageBoxes.h.
#pragma once

#include "foundation/MessageBoxes.h"

#include <QPointer>

class QFont;
class QString;
class QWidget;

// The width a box needs for its title bar to show the whole title: the title in the bold face of
// the given font (as window managers draw titles) and room for the frame's icon and buttons.
int TitleBarWidth(const QString& title, const QFont& font);

class TQtMessageBoxes : public IMessageBoxPresenter {
public:
    // Installs itself as the presenter for its lifetime. Boxes that belong to the application are
    // owned by the modal dialog that is open, else by the given main window (else by the active
    // window).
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
