// The splash screen: a borderless picture on top, centred on the screen, shown while the program
// starts. It closes itself after three seconds or at once when clicked, and frees itself on close.
// It stays on top of every window, so it goes at once when a modal window (a message box of
// start-up, a wizard, a progress window) is about to show: nothing the user must answer is ever
// hidden under it.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

class TLogoForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpContext = 10200;
    static constexpr int ShowTimeMs = 3000;

    // Shows the form at once (show, then paint) without blocking.
    explicit TLogoForm(QWidget* parent = nullptr);

    QLabel* Image1;
    QTimer* Timer1;

    void Timer1Timer();
    void Image1Click();
    // Closes the form before a modal window shows.
    void Dismiss();

    // The picture the splash shows (drawn by the program).
    static QPixmap SplashPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Constructing = true;
    bool Dismissed = false;
};

// Shows the main window and over it the splash, which the main window's start-up (run once it is
// on the screen) finds in place.
void ShowMainWindowWithSplash(QWidget* mainWindow);
