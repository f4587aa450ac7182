/*
 * Builds the dialog, checks what the user entered and passes it to the conversion hook.
 * RunBatchConversion shows the form through Run, which waits in exec until the dialog closes.
 * ConvertBtnClick accepts the dialog after its checks pass; Run then calls ConvertListedFiles,
 * which reads the widgets again and starts the batch. The widgets are the only store of the list,
 * folder and switches, so Files and OutputFolder give whatever stands in them at the moment of the
 * call. The caption table and the constructor are tied by object names, which have to match.
 */
#include "app/ui/BatchForm.h"

#include "app/BatchRules.h"
#include "app/ShellHelpers.h"
#include "app/WizardHooks.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/MainForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/ui/FileDialogs.h"
#include "foundation/ui/WindowOwner.h"
#include "recognition/Conversion.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The names here repeat the object names set in the constructor, so renaming a widget means
// changing its row too. The two Title rows supply the texts that OutputDirEditClick and
// AddBtnClick read back from the "title" property for their pickers.
constexpr TCaption BatchConvertTable[] = {
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
    {"CancelBtn", TCaptionKind::Caption, 30, "Cancel"},
    {"", TCaptionKind::Caption, 31, "Batch Conversion"},
    {"ConvertBtn", TCaptionKind::Caption, 32, "Convert"},
    {"Label1", TCaptionKind::Caption, 33, "Files:"},
    {"Label2", TCaptionKind::Caption, 34, "Output Directory:"},
    {"SaveMIDICBox", TCaptionKind::Caption, 35, "Save MIDI files"},
    {"SaveZNECBox", TCaptionKind::Caption, 36, "Save Sarvel Editor files"},
    {"RemoveBtn", TCaptionKind::Caption, 37, "Remove"},
    {"AddBtn", TCaptionKind::Caption, 38, "Add..."},
    {"ClearBtn", TCaptionKind::Caption, 39, "Clear"},
    {"OutputDirEdit", TCaptionKind::Title, 40, "Select Output Directory"},
    {"BatchOpenDialog", TCaptionKind::Title, 42, "Add Audio Files"},
    {"ReplaceNoteLabel", TCaptionKind::Caption, 10398, "Files of the same name in the output folder are replaced."},
};

// The button is made without a text; its object name is what ties it to its row in the caption
// table. The parent owns it.
QPushButton* NewButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The default FilesPicker. Paths leave it as UTF-8 strings, the form in which they are listed,
// checked and converted here.
std::vector<std::string> RunFilesDialog(QWidget* parent, const QString& title, const std::string& filter)
{
    std::vector<std::string> files;
    for (const QString& file : RunQtOpenFilesDialog(parent, title, ToQtFilter(filter), QString()))
        files.push_back(file.toStdString());
    return files;
}

std::string RunFolderDialog(QWidget* parent, const QString& title, const std::string& current)
{
    return RunQtFolderDialog(parent, title, QString::fromStdString(current)).toStdString();
}

} // namespace

const std::span<const TCaption> BatchConvertFormCaptions(BatchConvertTable);

void TranslateBatchConvertForm(TBatchConvertForm* form)
{
    ApplyCaptions(form, BatchConvertFormCaptions);
}

std::string TBatchConvertForm::OpenDialogFilter()
{
    // The audio types of the program's other audio open dialogs, in the user's language.
    return GetWavOpenDialogFilter();
}

TBatchConvertForm::TBatchConvertForm(QWidget* parent)
    : TPlacedDialog(parent), FilesPicker(&RunFilesDialog), FolderPicker(&RunFolderDialog)
{
    setObjectName(QStringLiteral("BatchConvertForm"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    FilesLBox = new QListWidget(this);
    FilesLBox->setObjectName(QStringLiteral("FilesLBox"));
    // Several rows can be marked with Ctrl or Shift, which is why RemoveBtnClick works through a
    // list of items.
    FilesLBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilesLBox->setMinimumSize(420, 200);
    AddBtn = NewButton(this, "AddBtn");
    RemoveBtn = NewButton(this, "RemoveBtn");
    ClearBtn = NewButton(this, "ClearBtn");
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    OutputDirEdit = new QLineEdit(this);
    OutputDirEdit->setObjectName(QStringLiteral("OutputDirEdit"));
    // The folder can be typed as well as picked: the icon inside the edit opens the picker, and
    // the text stays editable.
    QAction* browse =
        OutputDirEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &TBatchConvertForm::OutputDirEditClick);
    Label2->setBuddy(OutputDirEdit);
    SaveMIDICBox = new QCheckBox(this);
    SaveMIDICBox->setObjectName(QStringLiteral("SaveMIDICBox"));
    // A new dialog thus starts with one kind of output chosen; the note-editor switch starts off.
    SaveMIDICBox->setChecked(true);
    SaveZNECBox = new QCheckBox(this);
    SaveZNECBox->setObjectName(QStringLiteral("SaveZNECBox"));
    ReplaceNoteLabel = new QLabel(this);
    ReplaceNoteLabel->setObjectName(QStringLiteral("ReplaceNoteLabel"));
    // Wrapping lets a long translation of the note run over several lines instead of widening the
    // dialog.
    ReplaceNoteLabel->setWordWrap(true);
    ConvertBtn = NewButton(this, "ConvertBtn");
    // Enter presses Convert, unless another push button has the focus: buttons in a dialog are
    // autoDefault and then take Enter themselves.
    ConvertBtn->setDefault(true);
    HelpBtn = NewButton(this, "HelpBtn");
    CancelBtn = NewButton(this, "CancelBtn");
    // Not a widget: it exists to give the caption table a named object on which AddBtnClick finds
    // the dialog title.
    BatchOpenDialog = new QObject(this);
    BatchOpenDialog->setObjectName(QStringLiteral("BatchOpenDialog"));

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(AddBtn);
    listButtons->addWidget(RemoveBtn);
    listButtons->addWidget(ClearBtn);
    listButtons->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(FilesLBox, 1, 0);
    grid->addLayout(listButtons, 1, 1);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(OutputDirEdit, 3, 0);
    grid->addWidget(SaveMIDICBox, 4, 0, 1, 2);
    grid->addWidget(SaveZNECBox, 5, 0, 1, 2);
    grid->addWidget(ReplaceNoteLabel, 6, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ConvertBtn);
    bottom->addWidget(HelpBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(bottom);
    // The dialog keeps to its layout's size hint, so it grows with longer translated captions and
    // the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(AddBtn, &QPushButton::clicked, this, &TBatchConvertForm::AddBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TBatchConvertForm::RemoveBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TBatchConvertForm::ClearBtnClick);
    connect(ConvertBtn, &QPushButton::clicked, this, &TBatchConvertForm::ConvertBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TBatchConvertForm::HelpBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TBatchConvertForm::CancelBtnClick);

    // Comes last because the captions are applied to children that must already exist and carry
    // their names.
    TranslateBatchConvertForm(this);
}

void TBatchConvertForm::AddBtnClick()
{
    // New files go below those already listed, and an empty answer changes nothing. Duplicates are
    // not filtered here: a file picked twice gets two rows, and both reach the checks in
    // ConvertBtnClick.
    for (const std::string& file : FilesPicker(this, BatchOpenDialog->property("title").toString(), OpenDialogFilter()))
        FilesLBox->addItem(QString::fromStdString(file));
}

void TBatchConvertForm::RemoveBtnClick()
{
    // selectedItems returns its own list of pointers, so the loop isn't disturbed when deleting an
    // item takes its row out of the widget.
    for (QListWidgetItem* item : FilesLBox->selectedItems())
        delete item;
}

void TBatchConvertForm::ClearBtnClick()
{
    FilesLBox->clear();
}

void TBatchConvertForm::OutputDirEditClick()
{
    // The picker gets the folder now in the edit as its current one; an empty answer leaves that
    // text as it was.
    const std::string folder = FolderPicker(this, OutputDirEdit->property("title").toString(), OutputFolder());
    if (!folder.empty())
        OutputDirEdit->setText(QString::fromStdString(folder));
}

// A check that fails shows its message and returns without closing the dialog, so the entries stay
// there to be corrected. Only when all three pass does accept end the exec in Run.
void TBatchConvertForm::ConvertBtnClick()
{
    const std::vector<std::string> files = Files();
    const int refusal =
        CheckBatchInput(files.size(), SaveMIDICBox->isChecked(), SaveZNECBox->isChecked(), OutputFolder());
    // 0 means the input can be used; another value selects the text of the refusal.
    if (refusal != 0) {
        ShowError(BatchRefusalText(refusal));
        return;
    }
    const std::vector<TBatchCollision> collisions = FindBatchCollisions(files);
    if (!collisions.empty()) {
        ShowError(BatchCollisionText(collisions));
        return;
    }
    // Describes the batch with the same four values that ConvertListedFiles later hands to the
    // hook, so the check judges what will run. It is needed besides the collision check: an output
    // can land on a source file even when no two outputs share a name.
    TBatchConversion planned;
    planned.Sources = files;
    planned.OutputFolder = OutputFolder();
    planned.WriteMidi = SaveMIDICBox->isChecked();
    planned.WriteNoteEditor = SaveZNECBox->isChecked();
    if (const std::vector<std::string> replaced = FindSourcesReplacedByBatch(planned); !replaced.empty()) {
        ShowError(SavingOverSourceText(replaced));
        return;
    }
    accept();
}

void TBatchConvertForm::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

void TBatchConvertForm::CancelBtnClick()
{
    reject();
}

std::vector<std::string> TBatchConvertForm::Files() const
{
    std::vector<std::string> files;
    // Keeps the order of the list, top to bottom; the text of a row is the whole path.
    for (int i = 0; i < FilesLBox->count(); ++i)
        files.push_back(FilesLBox->item(i)->text().toStdString());
    return files;
}

std::string TBatchConvertForm::OutputFolder() const
{
    return OutputDirEdit->text().toStdString();
}

void TBatchConvertForm::Run()
{
    // The dialog is hidden once exec returns, but the form still exists, so its widgets can be
    // read for the conversion.
    if (exec() != QDialog::Accepted)
        return;
    ConvertListedFiles();
}

// Errors are caught here and shown under one caption, and both handlers return, so the completion
// message appears only after the hook came back without throwing.
void TBatchConvertForm::ConvertListedFiles()
{
    const char* caption = TranslateText("Error in conversion process", 10396);
    try {
        const auto& convert = GetWizardHooks().BatchConvert;
        // A hook that was not set is reported through the handler below, in the same box as an
        // error of the conversion itself.
        if (!convert)
            throw std::runtime_error(ConversionUnavailableText());
        convert(Files(), OutputFolder(), SaveMIDICBox->isChecked(), SaveZNECBox->isChecked());
    } catch (const std::exception& error) {
        ShowExceptionBox(caption, error);
        return;
    } catch (...) {
        ShowUnknownError(caption);
        return;
    }
    ShowMessageText(TranslateText("Batch Conversion", 25), TranslateText("Processing complete", 10143));
}

void RunBatchConversion()
{
    // One form for the whole run, above the window that asks each time (made anew should that window
    // have gone and taken it along).
    static QPointer<TBatchConvertForm> form;
    if (!form)
        form = new TBatchConvertForm(nullptr);
    OpenAboveAsker(form, nullptr, GetMainForm());
    form->Run();
}
