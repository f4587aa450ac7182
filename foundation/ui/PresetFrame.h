// The preset frame: a panel that keeps named presets of one settings object in a per-user folder
// (one file per preset, named after it), with a sorted list of names and Add, Remove, Import and
// Export. The frame does not know the object's type: the owner hands it the object in its binary
// and/or XML form and two events, OnLoad (a preset was loaded into the object: copy the object into
// the controls) and OnBeforeSave (copy the controls into the object; false when a control holds a
// value the object refuses, and then nothing is saved). Owners set, in this order,
// the objects, the folder, the extension, the description, then the events.
//
// Errors are shown in message boxes (foundation/MessageBoxes.h); file names are asked through the
// file-dialog presenter (foundation/ui/FileDialogs.h).
#pragma once

#include "foundation/ui/Captions.h"
#include "foundation/ui/FileDialogs.h"

#include <QFrame>

#include <functional>
#include <span>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TSerial;
class TXMLSerial;

// The preset kinds of the program: the folder below the per-user folder, the extension and the
// description of the file dialogs. Presets shipped beside the program lie in a folder of the same
// name in the program folder.
struct TPresetKind {
    const char* SubFolder;
    const char* Extension;
    const char* Description;
};
inline constexpr TPresetKind RecognitionPresets{"Recognition Settings", "zset", "Zarn Settings Preset"};
inline constexpr TPresetKind EqualizerPresets{"Equalizer Presets", "zeqp", "Zarn Equalizer Preset"};
inline constexpr TPresetKind ColorSchemePresets{"NE Color Scheme", "znec", "Zarn Note Editor Color Preset"};
inline constexpr TPresetKind NoteFilterPresets{"NE Filters", "znef", "Zarn Note Filter Preset"};

class TPresetFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int HelpContext = 30500;
    using TEvent = std::function<void()>;
    // True when the controls went into the object; false refuses the save (the owner has shown why).
    using TBeforeSaveEvent = std::function<bool()>;
    // The one-line text shown under the list for a preset name; empty shows nothing.
    using TPresetInfo = std::function<std::string(const std::string& name)>;

    explicit TPresetFrame(QWidget* parent = nullptr);

    QGroupBox* GroupBox;
    QComboBox* PresetsCBox;
    QPushButton* AddPresetBtn;
    QPushButton* RemovePresetBtn;
    QPushButton* ImportPresetBtn;
    QPushButton* ExportPresetBtn;
    QLabel* InfoLabel; // what the named preset is for (hidden when the owner gives no text)
    TFileDialog OpenDialog;
    TFileDialog SaveDialog;

    void SetSerial(TSerial* object);
    void SetXMLSerial(TXMLSerial* object);
    // The folder becomes the per-user folder followed by the sub-folder. A folder that does not exist
    // is created (when that fails, the current folder is used) and seeded once with the files of the
    // folder of the same last name beside the program. A seeding that failed is tried again each time
    // the frame is shown, until it succeeds. A failure is shown in a box once per showing: one found
    // while the frame is hidden (its form is being made) is left to the showing's own try.
    void SetFolder(const std::string& subFolder);
    void SetExtension(const std::string& extension);
    void SetDescription(const std::string& description);
    void SetOnLoad(TEvent event) { OnLoad = std::move(event); }
    void SetOnBeforeSave(TBeforeSaveEvent event) { OnBeforeSave = std::move(event); }
    // Shows each preset's text under the list and as the tooltip of its list entry.
    void SetInfo(TPresetInfo info);
    // Sets the folder, extension and description of a kind.
    void SetKind(const TPresetKind& kind);
    const std::string& GetExtension() const { return Extension; }
    const std::string& GetFolder() const { return Folder; } // with a trailing '/'

    // Empties the preset name unless OnLoad is running. Owners call it when the user changes a setting.
    void ClearPresetName();
    void RefreshList(bool keepText);

    bool SavePreset(const std::string& name);
    // Asks before overwriting, unless the save dialog that chose the path asked already (`asked`);
    // writes the XML form when an XML object is set. Throws the writer's error (SavePreset and the
    // buttons show it).
    bool SaveToFile(const std::string& path, bool asked = false);
    // Loads the binary form, else the XML form. A failure is shown, the object keeps its values
    // and the result is false.
    bool LoadFromFile(const std::string& path);
    bool LoadPreset();
    bool DeletePreset(const std::string& name);

    static bool IsValidName(const std::string& name);
    std::string PresetPath(const std::string& name) const;
    static std::string NameFromFile(const std::string& fileName);

    void AddPresetBtnClick();
    void RemovePresetBtnClick();
    void ImportPresetBtnClick();
    void ExportPresetBtnClick();
    void PresetsCBoxSelect();

protected:
    virtual void BuildFileFilter();
    void showEvent(QShowEvent* event) override;

private:
    // SetFolder, showing a failed seeding when `report` is set.
    void UseFolder(const std::string& subFolder, bool report);
    void FireOnLoad();
    bool FireOnBeforeSave();
    std::string CurrentName() const;
    void ShowInfo();

    std::string Extension;
    std::string Folder;
    std::string UnseededSubFolder; // the sub-folder whose seeding failed, to be tried again
    std::string Description;
    TSerial* BinaryObject = nullptr;
    TXMLSerial* XMLObject = nullptr;
    TEvent OnLoad;
    TBeforeSaveEvent OnBeforeSave;
    TPresetInfo Info;
    bool ClearAllowed = true;
    QString ShownName; // the name that belongs to the values the owner shows
};

extern const std::span<const TCaption> PresetFrameCaptions;
void TranslatePresetFrame(TPresetFrame* frame);
