// The note-editor plug-in: the one program-wide object behind every note-editor window. It owns the
// two preferences that all editors share and that the plug-in store keeps between runs under the
// value "Sarvel Editor": the colour scheme and the attributes of newly drawn notes. Both are changed
// in place (colour dialog, colour presets, the new-note dialog, the store's restore).
//
// The functions that need windows (the dialogs, the list of open editors) are hooks that the window
// layer installs (GetNEWindowHooks); until then they do nothing and report Cancel. Everything runs
// on the interface thread.
#pragma once

#include "editor/model/NEData.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NENoteRecords.h"
#include "foundation/Plugins.h"

#include <functional>
#include <string>

class TNoteEditor; // the editor window of the window layer

// The plug-in's state. Binary form: "TNEState", version 0, the colour scheme's record, the new-note
// attributes' record. Reading is whole or nothing: a wrong signature, a newer version, a damaged
// part or new-note attributes outside their ranges (CheckNewNoteAttributes) throw and change nothing.
class TNEState : public TSerial {
public:
    NEColorStructure ColorScheme = GetDefaultNEColorScheme();
    TNENoteAttributesRecord NoteAttributes;

    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
};

class TNEIface : public TGenPlugin<TNEState> {
public:
    using TGenPlugin<TNEState>::TGenPlugin;
    // Creates the editor's dialogs (through the window layer's hook).
    virtual void Attach() = 0;
};

class TNEPlugin : public TNEIface {
public:
    static constexpr const char* PluginName = "Sarvel Editor";

    TNEPlugin() : TNEIface(PluginName) {}

    // Every open editor applies the colour scheme again (UpdateAllNoteEditorColors).
    void StateToDialog() override;
    // Nothing: the dialogs work on the state itself.
    void DialogToState() override {}
    void Attach() override;

    TNEState& GetNEState() { return FState; }
};

// The one plug-in, built on first use.
TNEPlugin& GetNEPlugin();
// The plug-in's colour scheme and new-note attributes (never null).
NEColorStructure* GetNEColorScheme();
NENoteAttributes* GetNEDefaultNoteAttributes();
// The accessor to hand to SetBuiltInPlugins.
TPluginEntry NEPluginEntry();
// First run: the colour scheme from an XML file ("default.znec" beside the program). Throws the
// reader's error and then leaves the scheme as it was.
void LoadNEColorSchemeFromFile(const std::string& path);

// What the window layer provides. Empty hooks do nothing (counts 0, dialogs report Cancel).
struct TNEWindowHooks {
    // Creates the editor's dialogs, once, owned by the main window.
    std::function<void()> AttachDialogs;
    // Runs the function on every open editor window, in window order; answers the number of MDI
    // children.
    std::function<int(const std::function<void(TNoteEditor&)>& apply)> ForEachNoteEditor;
    // Each runs an editor method on every open editor window and returns the number of MDI children.
    std::function<int()> UpdateAllNoteEditorColors;
    std::function<int()> UpdateAllNoteEditorClipboardActions;
    std::function<int()> UpdateAllNoteEditorOptions;
    // The colour dialog on the General (true) or MIDI Only tab for the active editor; 1 OK, 2 Cancel.
    std::function<int(bool generalPage)> ExecuteNEColorsDialog;
    // The modal dialogs; true on OK.
    std::function<bool(NENoteAttributes& attributes)> ExecuteDefNoteAttributesDialog;
    std::function<bool(TSimpleNote& note, NENotePropertyFlags& flags)> EditSelectedNoteAttributes;
    std::function<bool(NENoteFilterSettings& settings)> ExecuteNoteFilterDialog;
    // The small dialogs of the editing commands: a shift in semitones; the quantize choice for the
    // document's metre; a signed velocity change; the piece's length in seconds (in and out).
    std::function<bool(int8_t& shift)> ExecuteNETransposeDialog;
    std::function<bool(uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice)> ExecuteNEQuantizeDialog;
    std::function<bool(int32_t& delta)> ExecuteNEVelocityDialog;
    std::function<bool(double& seconds)> ExecuteEditLengthDialog;
    // The program's windows the editor's commands open: a MIDI window made from the document; the
    // audio window of the document's source; the composition analysis of the document (true when
    // the features changed and the document took them).
    std::function<void(const TPtr<TNEData>& document)> OpenMidiWindowFromNoteEditor;
    std::function<void(const TPtr<TGSData>& source)> OpenSourceWaveWindow;
    std::function<bool(const TPtr<TNEData>& document)> ShowCompositionAnalysis;
};
TNEWindowHooks& GetNEWindowHooks();

int ForEachNoteEditor(const std::function<void(TNoteEditor&)>& apply);
int UpdateAllNoteEditorColors();
int UpdateAllNoteEditorClipboardActions();
int UpdateAllNoteEditorOptions();
int ExecuteNEColorsDialog(bool generalPage);
// On the plug-in's new-note attributes.
bool ExecuteDefNoteAttributesDialog();
bool EditSelectedNoteAttributes(TSimpleNote& note, NENotePropertyFlags& flags);
bool ExecuteNoteFilterDialog(NENoteFilterSettings& settings);
