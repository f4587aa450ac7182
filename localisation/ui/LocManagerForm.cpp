/*
 * Runs the language dialog as a thin layer over the TLanguageStore in Languages: handlers collect
 * names and paths from the user, hand them to the store and show the error text it gives back.
 * Each opening prepares the folder again, refills both language lists and disables what needs a
 * usable folder. Add and merge share PickLanguageFile, and like delete they refill the lists when
 * they are done. A selection in the upper list is a mere proposal until OKBtnClick passes it to
 * the store and sets CurrentLanguageName.
 */
#include "localisation/ui/LocManagerForm.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/FileDialogs.h"
#include "platform/ZarnReg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first column must match the object names set in the constructor. SaveDialog has a Title row
// because RunSaveDialog reads its title from there; OpenDialog has none, since its title differs
// from call to call. An id used elsewhere must keep the same default text, as 174 does in
// AskLanguageName.
constexpr TCaption LocManagerFormTable[] = {
    {"", TCaptionKind::Caption, 171, "Language Manager"},
    {"NeedRestartLabel", TCaptionKind::Caption, 173, "You need to restart the program to see changes."},
    {"AddLangGroupBox", TCaptionKind::Caption, 174, "Add Language File"},
    {"AddButton", TCaptionKind::Caption, 175, "Add"},
    {"MergeButton", TCaptionKind::Caption, 176, "Merge with Current"},
    {"GetLangGroupBox", TCaptionKind::Caption, 177, "Get Existing Language File for New Translation"},
    {"GetAllButton", TCaptionKind::Caption, 178, "Get All Strings"},
    {"GetNewButton", TCaptionKind::Caption, 179, "Get New Strings"},
    {"SelectLabel", TCaptionKind::Caption, 1001, "Select Active Language:"},
    {"DeleteLanguageBtn", TCaptionKind::Caption, 1002, "Delete"},
    {"SaveDialog", TCaptionKind::Title, 1006, "Select Target Language File"},
};

// Takes its arguments in the order of TranslateText, so that the scan for message sources can read
// its calls; pass a literal and a number.
QString Text(const char* text, int id)
{
    return QString::fromUtf8(TranslateText(text, id));
}

QString FileFilter()
{
    // Two semicolons separate the entries of a filter string, so they are taken out of the
    // translated text: a translation containing them would otherwise split the last entry in two.
    // In English the result is "Text files (*.txt);;All files (*)".
    return "Text files (*.txt);;" + Text("All files", 12993).remove(QStringLiteral(";;")) + " (*)";
}

// Serves both as a result of DisplayedCurrentName and as an entry of SelectLangCBox; the two must
// be the same text, because entries are selected by comparing texts.
QString Undefined()
{
    return Text("<Undefined>", 10510);
}

// The object name is what the caption table refers to; a widget made without it would get no
// caption. The parent owns the widget.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

const std::span<const TCaption> LocManagerFormCaptions(LocManagerFormTable);

void TranslateLocManagerForm(TLocManagerForm* form)
{
    ApplyCaptions(form, LocManagerFormCaptions);
}

TLocManagerForm::TLocManagerForm(QWidget* parent, TLanguagePaths paths)
    : TSmallDialog(parent), Languages(std::move(paths))
{
    HelpContext = HelpContextId;
    SelectLabel = Named<QLabel>(ClientArea, "SelectLabel");
    SelectLangCBox = Named<QComboBox>(ClientArea, "SelectLangCBox");
    DeleteLanguageBtn = Named<QPushButton>(ClientArea, "DeleteLanguageBtn");
    NeedRestartLabel = Named<QLabel>(ClientArea, "NeedRestartLabel");
    AddLangGroupBox = Named<QGroupBox>(ClientArea, "AddLangGroupBox");
    AddButton = Named<QPushButton>(AddLangGroupBox, "AddButton");
    MergeButton = Named<QPushButton>(AddLangGroupBox, "MergeButton");
    GetLangGroupBox = Named<QGroupBox>(ClientArea, "GetLangGroupBox");
    GetLangCBox = Named<QComboBox>(GetLangGroupBox, "GetLangCBox");
    GetAllButton = Named<QPushButton>(GetLangGroupBox, "GetAllButton");
    GetNewButton = Named<QPushButton>(GetLangGroupBox, "GetNewButton");
    // Plain objects that do nothing but carry a name and a "title" property, which lets the
    // caption table treat a file dialog like any other control.
    OpenDialog = new QObject(this);
    OpenDialog->setObjectName("OpenDialog");
    SaveDialog = new QObject(this);
    SaveDialog->setObjectName("SaveDialog");

    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(SelectLangCBox, 1);
    selectRow->addWidget(DeleteLanguageBtn);
    auto* addRow = new QHBoxLayout(AddLangGroupBox);
    addRow->addWidget(AddButton);
    addRow->addWidget(MergeButton);
    addRow->addStretch();
    auto* getGrid = new QGridLayout(GetLangGroupBox);
    // The list spans three columns, and the empty third one takes the spare width, so the two
    // buttons below stay together on the left.
    getGrid->addWidget(GetLangCBox, 0, 0, 1, 3);
    getGrid->addWidget(GetAllButton, 1, 0);
    getGrid->addWidget(GetNewButton, 1, 1);
    getGrid->setColumnStretch(2, 1);
    auto* client = new QVBoxLayout(ClientArea);
    client->setContentsMargins(12, 12, 12, 0);
    client->addWidget(SelectLabel);
    client->addLayout(selectRow);
    client->addWidget(NeedRestartLabel);
    client->addSpacing(6);
    client->addWidget(AddLangGroupBox);
    client->addWidget(GetLangGroupBox);
    resize(460, 330);
    SelectLangCBox->setMinimumContentsLength(24);
    NeedRestartLabel->setWordWrap(true);
    for (QPushButton* button : {AddButton, MergeButton, GetAllButton, GetNewButton, DeleteLanguageBtn})
        button->setMinimumWidth(120);

    // Cuts the connections from the OK button to this form that exist so far, so that a click
    // reaches OKBtnClick alone. That handler must be able to keep the dialog open after an error.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &TLocManagerForm::OKBtnClick);
    connect(DeleteLanguageBtn, &QPushButton::clicked, this, &TLocManagerForm::DeleteLanguageBtnClick);
    connect(AddButton, &QPushButton::clicked, this, &TLocManagerForm::doAddLangButtonClick);
    connect(MergeButton, &QPushButton::clicked, this, &TLocManagerForm::doMergeButtonClick);
    connect(GetAllButton, &QPushButton::clicked, this, &TLocManagerForm::doGetAllBtnClick);
    connect(GetNewButton, &QPushButton::clicked, this, &TLocManagerForm::doGetNewBtnClick);

    // Has to come after all widgets and dialog objects have their names, because the captions are
    // assigned by name.
    TranslateLocManagerForm(this);
    // A failure is not reported here, where no window is visible yet; showEvent clears the text,
    // tries again and shows what is still wrong.
    Languages.Prepare(&PrepareError);
}

QString TLocManagerForm::DisplayedCurrentName() const
{
    // A language chosen with OK comes first, so reopening the form shows the new choice even while
    // the program still displays the old texts.
    if (!CurrentLanguageName.empty())
        return QString::fromStdString(CurrentLanguageName);
    const std::string messageFile = MessageTableFile();
    if (messageFile.empty())
        return QString::fromLatin1(BuiltInLanguageName);
    // The message file does not say which language it holds, so the store is asked for a listed
    // language with the same texts.
    const std::string name = Languages.LanguageWithTheTextsOf(messageFile);
    return name.empty() ? Undefined() : QString::fromStdString(name);
}

void TLocManagerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Refilling the lists then would throw away a selection the user has not confirmed
    // yet.
    if (event->spontaneous())
        return;
    // The form lives as long as the program: each opening makes and seeds the language folder when it
    // is missing, also after a failure (a full disk) at an earlier opening.
    PrepareError.clear();
    Languages.Prepare(&PrepareError);
    RefreshLanguageLists();
    const bool usable = Languages.IsUsable();
    // Adding, merging and deleting change the language folder, so they are disabled without it.
    // The export group writes to a file the user picks and stays enabled.
    for (QWidget* control : {static_cast<QWidget*>(DeleteLanguageBtn), static_cast<QWidget*>(AddLangGroupBox)})
        control->setEnabled(usable);
    // The reason reported by Prepare is preferred; the general message with the folder's path
    // covers a folder that is unusable although no reason was given.
    if (!usable)
        ShowError(!PrepareError.empty() ? PrepareError
                                        : std::string(TranslateText("Cannot write file", 10221)) + "\n" +
                          Languages.Paths().LanguageFolder);
}

// The match is exact, including case, and a name that is not listed leaves the selection as it is.
// Callers therefore set the fallback selection themselves.
void TLocManagerForm::SelectLanguageInList(QComboBox* list, const QString& name)
{
    const int index = list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        list->setCurrentIndex(index);
}

void TLocManagerForm::RefreshLanguageLists()
{
    // The scan must come first: DisplayedCurrentName and FindLanguage below look in the list of
    // names it produces.
    const auto& names = Languages.ScanLanguageFolder();
    QStringList sorted;
    GetLangCBox->clear();
    for (const std::string& name : names) {
        sorted << QString::fromStdString(name);
        GetLangCBox->addItem(sorted.back());
    }
    const QString current = DisplayedCurrentName();
    const bool found = Languages.FindLanguage(current.toStdString()) >= 0;
    // The placeholder goes into the upper list alone. The export list holds real languages, since
    // its entry names the file to be exported.
    if (!found)
        sorted << Undefined();
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    SelectLangCBox->clear();
    SelectLangCBox->addItems(sorted);
    // A combo box selects its first entry by itself when it is filled. Clearing that keeps an
    // unmatched name from looking like a choice of the first language.
    SelectLangCBox->setCurrentIndex(-1);
    GetLangCBox->setCurrentIndex(-1);
    SelectLanguageInList(SelectLangCBox, current);
    SelectLanguageInList(GetLangCBox, current);
    if (!found) {
        SelectLanguageInList(SelectLangCBox, Undefined());
        // With no known current language the export list starts at its first entry, or at no
        // selection (-1) when it is empty.
        GetLangCBox->setCurrentIndex(GetLangCBox->count() > 0 ? 0 : -1);
    }
}

void TLocManagerForm::OKBtnClick()
{
    std::string chosen, error;
    // There are three outcomes: a choice is recorded and the form closes; a failure with a message
    // keeps the form open; a refusal without a message closes it and leaves CurrentLanguageName
    // alone.
    if (Languages.ChooseLanguage(SelectLangCBox->currentText().toStdString(), chosen, &error))
        CurrentLanguageName = chosen;
    else if (!error.empty()) {
        ShowError(error); // the language stays as it was
        return;
    }
    accept();
}

// The outputs are filled before the overwrite question, so they may hold values even when the
// result is false. Callers must go by the result.
bool TLocManagerForm::PickLanguageFile(std::string& file, std::string& name)
{
    QString path;
    if (!RunOpenDialog(Text("Select Language File", 11445), path))
        return false;
    // Only the last extension is cut off: "german.v2.txt" proposes "german.v2".
    QString typed = QFileInfo(path).completeBaseName();
    if (!AskLanguageName(typed))
        return false;
    // The check comes after the prompt because the user may have typed something else than the
    // proposal, and before the name is looked up in the store. An invalid name ends the whole
    // operation; the prompt is not repeated.
    if (!TLanguageStore::IsValidName(typed.toStdString())) {
        ShowError(TranslateText("Illegal language name. Please do not use symbols /, \\ or \"..\"", 11448));
        return false;
    }
    file = path.toStdString();
    name = typed.toStdString();
    if (Languages.LanguageExists(name)) {
        const std::string question =
            "\"" + name + "\" " + TranslateText("Language File already exists. Overwrite?", 11446);
        if (ShowMessageDialog(question, 1, false, "", "", HelpContextId) != mrYes)
            return false;
    }
    return true;
}

void TLocManagerForm::doAddLangButtonClick()
{
    std::string file, name, error;
    if (!PickLanguageFile(file, name))
        return;
    if (!Languages.AddLanguage(file, name, &error)) {
        // Not readable, not a language file, or not written (the message says which): nothing changed.
        ShowError(error);
        return;
    }
    RefreshLanguageLists();
    // The list is searched for the exact spelling, so it gets the name as the store knows it, not
    // as it was typed. The new language is now selected, but takes effect only after OK.
    SelectLanguageInList(SelectLangCBox, QString::fromStdString(Languages.ExistingName(name)));
}

void TLocManagerForm::doMergeButtonClick()
{
    std::string file, name, error;
    if (!PickLanguageFile(file, name))
        return;
    if (!Languages.MergeWithCurrent(file, name, &error)) {
        ShowError(error);
        return;
    }
    RefreshLanguageLists();
    SelectLanguageInList(SelectLangCBox, QString::fromStdString(Languages.ExistingName(name)));
}

void TLocManagerForm::doGetAllBtnClick()
{
    const std::string name = GetLangCBox->currentText().toStdString();
    QString target;
    // An empty name means nothing is selected; a cancelled dialog ends the export without a
    // message.
    if (name.empty() || !RunSaveDialog(target))
        return;
    std::string error;
    if (!Languages.GetAllStrings(name, target.toStdString(), &error))
        ShowError(error);
}

void TLocManagerForm::doGetNewBtnClick()
{
    const std::string name = GetLangCBox->currentText().toStdString();
    QString old, target;
    // The conditions run from left to right: first the old file to compare with, then the target.
    // Cancelling either one returns before the store is called.
    if (name.empty() || !RunOpenDialog(Text("Select Old Language File", 11450), old) || !RunSaveDialog(target))
        return;
    std::string error;
    if (!Languages.GetNewStrings(name, old.toStdString(), target.toStdString(), &error))
        ShowError(error);
}

void TLocManagerForm::DeleteLanguageBtnClick()
{
    const int found = Languages.FindLanguage(SelectLangCBox->currentText().toStdString());
    if (found < 0)
        return; // nothing listed under that name ("<Undefined>", an empty list)
    // A copy, because the name is still in use while the store removes the entry it came from.
    const std::string name = Languages.Names()[found];
    const std::string question = std::string(TranslateText("Remove Language File", 11447)) + " \"" + name + "\" ?";
    if (ShowMessageDialog(question, 1, false, "", "", HelpContextId) != mrYes)
        return;
    Languages.DeleteLanguage(name);
    RefreshLanguageLists();
}

bool TLocManagerForm::RunOpenDialog(const QString& title, QString& path)
{
    // Records the title of the latest request on the descriptive object; the dialog itself gets it
    // directly.
    OpenDialog->setProperty("title", title);
    TFileDialog dialog{TFileDialog::Open, title, QString(), FileFilter(), QString(), QString()};
    if (!ExecuteFileDialog(this, dialog))
        return false;
    path = dialog.FileName;
    return true;
}

bool TLocManagerForm::RunSaveDialog(QString& path)
{
    // The title comes from the caption table through the "title" property, so it follows the
    // language of the last ApplyCaptions. "txt" is passed on as the default extension.
    TFileDialog dialog{TFileDialog::Save, SaveDialog->property("title").toString(), QString(), FileFilter(), "txt",
                       QString()};
    if (!ExecuteFileDialog(this, dialog))
        return false;
    path = dialog.FileName;
    return true;
}

bool TLocManagerForm::AskLanguageName(QString& name)
{
    // The prompt edits a copy, so a cancelled prompt leaves the caller's name unchanged.
    std::string text = name.toStdString();
    if (!InputStringDialog(this, TranslateText("Add Language File", 174), TranslateText("New Language Name:", 11449),
                           text, HelpContextId))
        return false;
    name = QString::fromStdString(text);
    return true;
}
