// The language manager: the modal dialog in which the user chooses the interface language (it takes
// effect at the next start), adds language files, merges one with the texts in use, and exports
// language files for translators. The work is done by TLanguageStore; the form asks and reports.
// File pickers (ExecuteFileDialog) and the name prompt (InputStringDialog) are virtual so that tests
// can answer them; questions and errors go through the message boxes of foundation/MessageBoxes.h.
#pragma once

#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"
#include "localisation/LanguageStore.h"

#include <span>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TLocManagerForm : public TSmallDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 30400;

    // Prepares the language folder (seeding it on first use) at creation, and again at each opening
    // (showing), so that a folder that could not be made or seeded before is tried again.
    explicit TLocManagerForm(QWidget* parent = nullptr, TLanguagePaths paths = DefaultLanguagePaths());

    TLanguageStore& Store() { return Languages; }

    QLabel* SelectLabel;
    QComboBox* SelectLangCBox;
    QPushButton* DeleteLanguageBtn;
    QLabel* NeedRestartLabel;
    QGroupBox* AddLangGroupBox;
    QPushButton* AddButton;
    QPushButton* MergeButton;
    QGroupBox* GetLangGroupBox;
    QComboBox* GetLangCBox;
    QPushButton* GetAllButton;
    QPushButton* GetNewButton;
    QObject* OpenDialog; // descriptions of the two file dialogs ("title" property)
    QObject* SaveDialog;

    // The language the program runs in: CurrentLanguageName when one was chosen; else English
    // while no message file is read (the program's own texts), else the listed language whose file
    // the message file is a copy of; "<Undefined>" when none is. Call after scanning the folder.
    QString DisplayedCurrentName() const;
    // The language of the program's own texts.
    static constexpr const char* BuiltInLanguageName = "English";

    void RefreshLanguageLists();
    void OKBtnClick();
    void doAddLangButtonClick();
    void doMergeButtonClick();
    void doGetAllBtnClick();
    void doGetNewBtnClick();
    void DeleteLanguageBtnClick();

protected:
    void showEvent(QShowEvent* event) override; // FormShow

    // Asks for a file to read (the title says which); false when cancelled.
    virtual bool RunOpenDialog(const QString& title, QString& path);
    // Asks for the file to write (title of SaveDialog); false when cancelled.
    virtual bool RunSaveDialog(QString& path);
    // Asks for a language name, proposing `name`; false when cancelled.
    virtual bool AskLanguageName(QString& name);

private:
    // Steps 1 to 3 of add and merge: the picked file and a valid name the user may (over)write.
    bool PickLanguageFile(std::string& file, std::string& name);
    void SelectLanguageInList(QComboBox* list, const QString& name);

    TLanguageStore Languages;
    // Why the language folder could not be made or seeded at the last try; empty when it could.
    std::string PrepareError;
};

// The caption table of the form (its OK/Help/Cancel bar is the small dialog's).
extern const std::span<const TCaption> LocManagerFormCaptions;
void TranslateLocManagerForm(TLocManagerForm* form);
