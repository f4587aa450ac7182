// The about box: the program's title, its edition, the version line from the build's file version,
// and four contact links (mail, support mail, web site, forum) opened with the desktop.
#pragma once

#include "foundation/ui/Captions.h"

#include <QDialog>

#include <functional>
#include <span>
#include <string>

class QLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 10000;
    // The contact addresses behind the four link labels.
    static constexpr const char* MailAddress = "info@zarn.orvalen.example";
    static constexpr const char* SupportAddress = "support@zarn.orvalen.example";
    static constexpr const char* WebAddress = "https://zarn.orvalen.example/";
    static constexpr const char* ForumAddress = "https://zarn.orvalen.example/forum";

    // fileVersion: the version to show (the build's by default); one that does not parse keeps the
    // designed version text.
    explicit TAboutBox(QWidget* parent = nullptr, const std::string& fileVersion = {});

    QLabel* Image1;
    QLabel* TitleLabel;
    QLabel* VerLabel;
    QLabel* KestrumLbl;
    QLabel* VendryLbl;
    QLabel* Label17; // "Mail:"
    QLabel* Label15; // "Support:"
    QLabel* Label14; // the web site's caption
    QLabel* Label12; // "Forum:"
    QLabel* Label10; // mail link
    QLabel* Label7;  // support link
    QLabel* Label11; // web link
    QLabel* Label13; // forum link

    void Label10Click();
    void Label7Click();
    void Label11Click();
    void Label13Click();

    // Where links go (the desktop by default; tests watch it).
    static void SetLinkOpener(std::function<bool(const std::string&)> opener);

    static constexpr const char* DesignedVersionText = "Version 4.10";
};

extern const std::span<const TCaption> AboutBoxCaptions;
void TranslateAboutBox(TAboutBox* form);

// Shows the about box modally over the main window.
void ShowAboutBox(QWidget* parent);
