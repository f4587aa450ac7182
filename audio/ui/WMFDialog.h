// "No WMA support": shown instead of an error message when a WMA file cannot be opened because this
// build cannot read Windows Media audio (the audio reader's text "To MS").
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

class TWMFDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWMFDialog(QWidget* parent = nullptr);

    // Where the two links lead.
    static const char* const PlayerAddress;
    static const char* const RedistributablesAddress;

    QLabel* Label1 = nullptr;     // the explanation
    QLabel* PlayerLink = nullptr; // "Download Windows Media Player"
    QLabel* RedistLink = nullptr; // "Download WM Redistributables"
    QWidget* BottomPanel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CancelBtn = nullptr; // hidden

signals:
    // The Help button was pressed; the program's help answers it.
    void helpRequested(int helpContext);

protected:
    // Opens a link's address in the web browser.
    virtual void OpenLink(const QString& address);

private:
    void OKBtnClick();
    void HelpBtnClick();
    void CancelBtnClick();
};

// Sets the dialog's captions through the message table.
void TranslateWMFDialog(TWMFDialog& dialog);
