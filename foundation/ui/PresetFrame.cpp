/*
 * Links an owner's settings object with preset files through a combo box whose text PresetPath
 * turns into a path. Choosing or importing a preset reads the file into the object and then runs
 * OnLoad, so the owner can refresh its controls; adding and exporting go the other way, with
 * OnBeforeSave filling the object before the file is written. Folder and Extension decide what
 * RefreshList shows, and nothing is listed until both are set. ShownName holds the name to put
 * back when a chosen preset fails to load.
 */
#include "foundation/ui/PresetFrame.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "foundation/Serial.h"
#include "foundation/Streams.h"
#include "foundation/System.h"
#include "foundation/ui/DialogBases.h"
#include "platform/Paths.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The first column repeats the object names set in the constructor; the two must be kept the same.
constexpr TCaption PresetFrameTable[] = {
    {"GroupBox", TCaptionKind::Caption, 458, "Presets"},
    {"AddPresetBtn", TCaptionKind::Caption, 175, "Add"},
    {"RemovePresetBtn", TCaptionKind::Caption, 37, "Remove"},
    {"ImportPresetBtn", TCaptionKind::Caption, 459, "Import"},
    {"ExportPresetBtn", TCaptionKind::Caption, 460, "Export"},
};

// Shared by NameFromFile, which turns each of these into a space, and IsValidName, which refuses a
// name holding one.
constexpr const char* ForbiddenNameCharacters = "./\\|:*?\"";

QPushButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    return button;
}

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing; a folder is not a file here either.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Strips spaces but not tabs. For "  a b " the first kept index is 2 and the last 4, so 3
// characters remain: "a b".
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Gives the folder of a file path in a form fit for comparing: links and dots are resolved, so two
// spellings of one folder come out equal. When the file system reports an error, the dots are
// tidied in the text alone.
std::string CanonicalFolder(const std::string& path)
{
    std::error_code error;
    fs::path folder = fs::path(path).parent_path();
    fs::path canonical = fs::weakly_canonical(folder, error);
    return error ? folder.lexically_normal().string() : canonical.string();
}

std::string Text(const char* english, int id)
{
    return TranslateText(english, id);
}

// The object's values, kept so that a failed load can put them back.
class TObjectSnapshot {
public:
    TObjectSnapshot(TSerial* binary, TXMLSerial* xml) : Binary(binary), XML(xml)
    {
        // One form is enough, and the binary one goes first. Restore has to choose in the same
        // order, because just the buffer of the chosen form was filled.
        if (Binary) {
            TMemStream stream(Bytes);
            Binary->WriteBinary(stream);
        } else if (XML)
            XML->ToXMLString(Text);
    }
    void Restore()
    {
        // Runs inside the catch block of LoadFromFile: an exception leaving here would skip the
        // error box and the OnBeforeSave call that follow.
        try {
            if (Binary) {
                TMemStream stream(Bytes);
                Binary->ReadBinary(stream);
            } else if (XML)
                XML->FromXMLString(Text);
        } catch (const std::exception&) {
            // The owner's controls put the values back (OnBeforeSave) as well.
        }
    }

private:
    TSerial* Binary;
    TXMLSerial* XML;
    TByteVector Bytes;
    std::string Text;
};

} // namespace

const std::span<const TCaption> PresetFrameCaptions(PresetFrameTable);

void TranslatePresetFrame(TPresetFrame* frame)
{
    ApplyCaptions(frame, PresetFrameCaptions);
}

TPresetFrame::TPresetFrame(QWidget* parent) : QFrame(parent)
{
    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName("GroupBox");
    PresetsCBox = new QComboBox(GroupBox);
    PresetsCBox->setObjectName("PresetsCBox");
    // The user types new names here, so Enter must not add a list entry and a half-typed name must
    // not be completed to that of an existing preset.
    PresetsCBox->setEditable(true);
    PresetsCBox->setInsertPolicy(QComboBox::NoInsert);
    PresetsCBox->setCompleter(nullptr);
    // The width follows a fixed count of characters, so a long preset name cannot widen the form.
    PresetsCBox->setMinimumContentsLength(16);
    PresetsCBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    AddPresetBtn = MakeButton(GroupBox, "AddPresetBtn");
    RemovePresetBtn = MakeButton(GroupBox, "RemovePresetBtn");
    ImportPresetBtn = MakeButton(GroupBox, "ImportPresetBtn");
    ExportPresetBtn = MakeButton(GroupBox, "ExportPresetBtn");
    InfoLabel = new QLabel(GroupBox);
    InfoLabel->setObjectName("InfoLabel");
    InfoLabel->setWordWrap(true);
    InfoLabel->hide();
    OpenDialog.Kind = TFileDialog::Open;
    SaveDialog.Kind = TFileDialog::Save;

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {AddPresetBtn, RemovePresetBtn, ImportPresetBtn, ExportPresetBtn})
        buttons->addWidget(button);
    auto* inner = new QVBoxLayout(GroupBox);
    inner->addWidget(PresetsCBox);
    inner->addWidget(InfoLabel);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupBox);

    connect(AddPresetBtn, &QPushButton::clicked, this, &TPresetFrame::AddPresetBtnClick);
    connect(RemovePresetBtn, &QPushButton::clicked, this, &TPresetFrame::RemovePresetBtnClick);
    connect(ImportPresetBtn, &QPushButton::clicked, this, &TPresetFrame::ImportPresetBtnClick);
    connect(ExportPresetBtn, &QPushButton::clicked, this, &TPresetFrame::ExportPresetBtnClick);
    // activated comes from the user's choice alone, so RefreshList and setEditText can change the
    // box without loading a preset. currentTextChanged comes for both, which keeps the info line
    // in step with typed and set names.
    connect(PresetsCBox, &QComboBox::activated, this, [this](int) { PresetsCBoxSelect(); });
    connect(PresetsCBox, &QComboBox::currentTextChanged, this, [this] { ShowInfo(); });

    TranslatePresetFrame(this);
    RefreshList(false);
}

// The frame keeps the pointer without owning it, so the object must outlive its use here. While
// neither form is set, saving and loading return false without a message.
void TPresetFrame::SetSerial(TSerial* object)
{
    BinaryObject = object;
    ClearAllowed = true;
}

void TPresetFrame::SetXMLSerial(TXMLSerial* object)
{
    XMLObject = object;
    ClearAllowed = true;
}

void TPresetFrame::SetFolder(const std::string& subFolder)
{
    // A frame nobody sees yet (its form is being made) says nothing: its opening tries again and
    // says why, once.
    UseFolder(subFolder, isVisible());
}

// Settles Folder in falling order: the per-user folder if it exists, a seeded copy of the
// program's presets, a new empty folder, and last the current folder.
void TPresetFrame::UseFolder(const std::string& subFolder, bool report)
{
    std::string folder = GetUserDataFolder() + "/" + subFolder;
    std::error_code error;
    // A failed copy below sets this again; any other outcome leaves it empty, which ends the
    // retries in showEvent.
    UnseededSubFolder.clear();
    if (!fs::is_directory(folder, error)) {
        const std::string name = fs::path(subFolder).filename().string();
        const std::string source = GetProgramFolder() + "/" + name;
        if (fs::is_directory(source, error)) {
            // The folder appears only with every preset of the program whole in it: a copy that fails
            // leaves no folder, and the next opening tries again.
            std::string failed;
            if (const int copyError = CopyFolderContents(folder, source, &failed); copyError != 0) {
                UnseededSubFolder = subFolder;
                if (report)
                    ShowError(CannotWriteToText(failed, std::strerror(copyError)));
            }
        } else {
            fs::create_directories(folder, error);
        }
        // Looking at the disk again covers a failed copy and a failed create_directories alike.
        if (!fs::is_directory(folder, error))
            folder = GetCurrentFolder();
    }
    // PresetPath appends the name directly, so the slash must be there. The empty test comes first
    // because back() needs at least one character.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    Folder = folder;
    OpenDialog.InitialDir = SaveDialog.InitialDir = QString::fromStdString(Folder);
    RefreshList(true);
}

void TPresetFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The forms that hold a frame live as long as the program: each opening seeds the folder that
    // could not be seeded before, and says so when it still cannot. A window brought back from the
    // task bar is no new opening.
    if (!event->spontaneous() && !UnseededSubFolder.empty())
        UseFolder(std::string(UnseededSubFolder), true);
}

void TPresetFrame::SetExtension(const std::string& extension)
{
    if (extension == Extension)
        return;
    Extension = extension;
    BuildFileFilter();
    RefreshList(true);
}

void TPresetFrame::SetDescription(const std::string& description)
{
    if (description == Description)
        return;
    Description = description;
    BuildFileFilter();
}

// SetFolder lists with the extension still in force; SetExtension lists again if the new one
// differs, so the list ends up matching the kind either way.
void TPresetFrame::SetKind(const TPresetKind& kind)
{
    SetFolder(kind.SubFolder);
    SetExtension(kind.Extension);
    SetDescription(kind.Description);
}

void TPresetFrame::BuildFileFilter()
{
    // For NoteFilterPresets with English texts the filter is "Zarn Note Filter Preset
    // (*.znef);;All files (*)". Since ";;" separates the entries, it is removed from the
    // translated text, where it would start another one.
    const QString extension = QString::fromStdString(Extension);
    const QString filter = QString::fromStdString(Description) + " (*." + extension.toLower() + ");;" +
        QString::fromUtf8(TranslateText("All files", 12993)).remove(QStringLiteral(";;")) + " (*)";
    OpenDialog.Filter = SaveDialog.Filter = filter;
    SaveDialog.DefaultSuffix = extension;
}

void TPresetFrame::ClearPresetName()
{
    if (ClearAllowed) {
        PresetsCBox->setEditText(QString());
        ShownName.clear();
    }
}

void TPresetFrame::RefreshList(bool keepText)
{
    // Taken before clear(), which empties the edit text too; a typed name that matches no file
    // survives the refresh this way.
    const QString text = keepText ? PresetsCBox->currentText() : QString();
    PresetsCBox->clear();
    if (!Folder.empty() && !Extension.empty()) {
        QDir folder(QString::fromStdString(Folder));
        const QStringList files =
            folder.entryList({"*." + QString::fromStdString(Extension)}, QDir::Files | QDir::Hidden | QDir::System);
        QStringList names;
        for (const QString& file : files)
            names << QString::fromStdString(NameFromFile(file.toStdString()));
        names.sort(Qt::CaseInsensitive);
        PresetsCBox->addItems(names);
        if (Info)
            for (int i = 0; i < PresetsCBox->count(); ++i)
                PresetsCBox->setItemData(i, QString::fromStdString(Info(PresetsCBox->itemText(i).toStdString())),
                                         Qt::ToolTipRole);
    }
    // Filling an empty combo box makes its first entry current, so the text is set last; otherwise
    // the name of a preset nobody chose would show.
    PresetsCBox->setEditText(text);
    ShownName = text;
}

// Drops the folder and the last extension, then blanks the forbidden characters:
// "/tmp/my.mix.zset" becomes "my.mix" and then "my mix". The result can be empty.
std::string TPresetFrame::NameFromFile(const std::string& fileName)
{
    fs::path path(fileName);
    std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (char& c : name)
        if (std::strchr(ForbiddenNameCharacters, c))
            c = ' ';
    return Trimmed(name);
}

bool TPresetFrame::IsValidName(const std::string& name)
{
    if (name.find_first_of(ForbiddenNameCharacters) != std::string::npos)
        return false;
    // Refuses an empty name as well as one made of spaces and tabs.
    return name.find_first_not_of(" \t") != std::string::npos;
}

std::string TPresetFrame::PresetPath(const std::string& name) const
{
    return Folder + name + "." + Extension;
}

std::string TPresetFrame::CurrentName() const
{
    return PresetsCBox->currentText().toStdString();
}

bool TPresetFrame::SaveToFile(const std::string& path, bool asked)
{
    if (!BinaryObject && !XMLObject)
        return false;
    if (!asked && FileExists(path) &&
        ShowQuestionBox(Text("Save Preset", 10256), Text("This preset already exists. Overwrite it?", 10255)) != mrYes)
        return false;
    // With both objects set the file is written as XML. LoadFromFile tries the binary form first
    // and falls back to XML, so it handles both kinds.
    if (XMLObject)
        XMLObject->SaveToXMLFile(path);
    else {
        std::string errorText;
        // The error text becomes an exception, so callers handle a failed binary save as they do a
        // failed XML one.
        if (!SaveSerialToFile(path, *BinaryObject, errorText))
            throw std::runtime_error(errorText);
    }
    SaveDialog.FileName = QString::fromStdString(path);
    return true;
}

bool TPresetFrame::SavePreset(const std::string& name)
{
    if (!BinaryObject && !XMLObject)
        return false;
    try {
        // Thrown inside the try, so a bad name reaches the user through the same box as a failed
        // write. A declined overwrite also returns false, but without a box.
        if (!IsValidName(name))
            throw std::runtime_error(Text("Illegal preset name. Please do not use symbols .,/,\\,*,?,\"", 11487));
        return SaveToFile(PresetPath(name));
    } catch (const std::exception& error) {
        ShowExceptionBox(Text("Error saving preset", 10257), error);
        return false;
    }
}

bool TPresetFrame::LoadFromFile(const std::string& path)
{
    if ((!BinaryObject && !XMLObject) || path.empty())
        return false;
    TObjectSnapshot before(BinaryObject, XMLObject);
    try {
        if (!FileExists(path))
            throw std::runtime_error(Text("The file does not exist.", 10263));
        if (BinaryObject) {
            std::string errorText;
            bool noMemory = false;
            if (!LoadSerialFromFile(path, *BinaryObject, errorText, &noMemory)) {
                // A record too large for the memory left is no XML file either.
                if (!XMLObject || noMemory)
                    throw std::runtime_error(errorText);
                XMLObject->LoadFromXMLFile(path);
            }
        } else
            XMLObject->LoadFromXMLFile(path);
        return true;
    } catch (const std::exception& error) {
        // A failed read may have changed part of the object: it gets its values back.
        before.Restore();
        ShowExceptionBox(Text("Error loading preset", 10264), error);
        // The result is ignored: the load has failed whatever the owner answers.
        FireOnBeforeSave();
        return false;
    }
}

bool TPresetFrame::LoadPreset()
{
    const std::string path = PresetPath(CurrentName());
    if (!LoadFromFile(path))
        return false;
    SaveDialog.FileName = QString::fromStdString(path);
    return true;
}

// False stands for a missing file, an answer other than Yes or a failed removal; the caller then
// leaves the list and the name as they are.
bool TPresetFrame::DeletePreset(const std::string& name)
{
    const std::string path = PresetPath(name);
    if (!FileExists(path))
        return false;
    const std::string caption = Text("Delete preset", 10258);
    if (ShowQuestionBox(caption, caption + " \"" + name + "\"?") != mrYes)
        return false;
    std::error_code error;
    return fs::remove(path, error);
}

void TPresetFrame::FireOnLoad()
{
    if (!OnLoad)
        return;
    // While the owner fills its controls, their change handlers may call ClearPresetName, which
    // would wipe the name just loaded.
    ClearAllowed = false;
    try {
        OnLoad();
    } catch (...) {
        // Without this a throwing handler would leave the flag down, and later setting changes
        // would no longer clear the name.
        ClearAllowed = true;
        throw;
    }
    ClearAllowed = true;
}

bool TPresetFrame::FireOnBeforeSave()
{
    // Without a handler the save goes ahead with the object as it stands.
    return !OnBeforeSave || OnBeforeSave();
}

void TPresetFrame::SetInfo(TPresetInfo info)
{
    Info = std::move(info);
    RefreshList(true);
    // The refresh may leave the text unchanged, and then no signal comes to update the label.
    ShowInfo();
}

void TPresetFrame::ShowInfo()
{
    // The owner's function is also called with an empty name when the box is blank, and must cope
    // with that.
    const std::string text = Info ? Info(Trimmed(CurrentName())) : std::string();
    InfoLabel->setText(QString::fromStdString(text));
    InfoLabel->setVisible(!text.empty());
}

void TPresetFrame::PresetsCBoxSelect()
{
    if (PresetsCBox->currentText().isEmpty())
        return;
    // A preset that cannot be loaded leaves the values as they were, and so the name beside them.
    if (!LoadPreset()) {
        PresetsCBox->setEditText(ShownName);
        return;
    }
    ShownName = PresetsCBox->currentText();
    FireOnLoad();
}

void TPresetFrame::AddPresetBtnClick()
{
    std::string name = CurrentName();
    // Trimming serves the test alone: a name that is not blank is saved as typed. OnBeforeSave
    // comes after this question, so cancelling it leaves the object untouched.
    if (Trimmed(name).empty() &&
        !InputStringDialog(this, Text("Add Preset", 10260), Text("Enter preset name:", 10261), name, HelpContext))
        return;
    if (!FireOnBeforeSave())
        return;
    if (SavePreset(name))
        RefreshList(true);
    // A name from the input dialog is not in the box yet, and RefreshList keeps the box's old
    // text, so the name is put in afterwards.
    PresetsCBox->setEditText(QString::fromStdString(name));
    ShownName = PresetsCBox->currentText();
}

void TPresetFrame::RemovePresetBtnClick()
{
    const std::string name = CurrentName();
    // The removed preset's name goes from the box along with its file, hence no kept text.
    if (!name.empty() && DeletePreset(name))
        RefreshList(false);
}

void TPresetFrame::ImportPresetBtnClick()
{
    if (!ExecuteFileDialog(this, OpenDialog))
        return;
    const std::string path = OpenDialog.FileName.toStdString();
    const std::string name = NameFromFile(path);
    if (!LoadFromFile(path))
        return;
    // A file from elsewhere is added to Folder by writing out the object just loaded; one already
    // there needs no second save. OnBeforeSave must not run here, as the controls still hold the
    // old values and would overwrite the loaded ones.
    if (CanonicalFolder(path) != CanonicalFolder(Folder + "x"))
        SavePreset(name);
    // Set before the refresh, which keeps this text and records it in ShownName.
    PresetsCBox->setEditText(QString::fromStdString(name));
    RefreshList(true);
    FireOnLoad();
}

void TPresetFrame::ExportPresetBtnClick()
{
    // The dialog comes first, so cancelling it leaves the object as it was.
    if (!ExecuteFileDialog(this, SaveDialog) || !FireOnBeforeSave())
        return;
    try {
        SaveToFile(SaveDialog.FileName.toStdString(), true); // the dialog asked before replacing a file
    } catch (const std::exception& error) {
        ShowExceptionBox(Text("Error saving preset", 10257), error);
    }
    // The exported file may have landed in Folder, where it belongs in the list.
    RefreshList(true);
}
