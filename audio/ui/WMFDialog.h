// "No WMA support": shown instead of an error message when a WMA file cannot be opened because this
// build cannot read Windows Media audio (the audio reader's text "To MS"). A small dialog with the
// explanation and two links; its Cancel button is hidden.
#pragma once

#include "foundation/ui/DialogBases.h"

class QLabel;

class TWMFDialog : public TSmallDialog {
    Q_OBJECT
public:
    explicit TWMFDialog(QWidget* parent = nullptr);

    // Where the two links lead.
    static const char* const PlayerAddress;
    static const char* const RedistributablesAddress;

    QLabel* Label1 = nullptr;     // the explanation
    QLabel* PlayerLink = nullptr; // "Download Windows Media Player"
    QLabel* RedistLink = nullptr; // "Download WM Redistributables"

protected:
    // Opens a link's address in the web browser.
    virtual void OpenLink(const QString& address);
};

extern const std::span<const TCaption> WMFDialogCaptions;
// Sets the dialog's captions through the message table.
void TranslateWMFDialog(TWMFDialog& dialog);
