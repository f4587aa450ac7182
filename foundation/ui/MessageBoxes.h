// The Qt face of the message boxes of foundation/MessageBoxes.h.
#pragma once

#include "foundation/MessageBoxes.h"

#include <QPointer>

class QWidget;

class TQtMessageBoxes : public IMessageBoxPresenter {
public:
    // Installs itself as the presenter for its lifetime. Boxes that belong to the application are
    // owned by the given main window (else by the active window).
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
