// The splash screen: a borderless picture on top, centred on the screen, shown while the program
// starts. It closes itself after three seconds or at once when clicked, and frees itself on close.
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

    // The picture the splash shows (drawn by the program).
    static QPixmap SplashPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
