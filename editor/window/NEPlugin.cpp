/*
 * Keeps the one plug-in object with the shared colour scheme and new-note attributes, and passes
 * requests that need windows on to hooks. The accessors return pointers into the plug-in's state,
 * so edits through them take effect in place. The request functions go through CallHook, which
 * answers with a fixed result while a hook is empty.
 */
#include "editor/window/NEPlugin.h"

#include "foundation/Streams.h"

namespace {

constexpr const char* StateSignature = "TNEState";

// The type of none sets the return type. Calling an empty std::function would throw, hence the
// test. Forwarding keeps references, so a dialog's changes to note or flags reach the caller's
// objects.
template <class Result, class Hook, class... Args> Result CallHook(const Hook& hook, Result none, Args&&... args)
{
    return hook ? hook(std::forward<Args>(args)...) : none;
}

} // namespace

void TNEState::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, StateSignature);
    ReadVersion(stream, 0);
    // Both records are read into copies and assigned only after the last check, so an exception on
    // the way leaves the state untouched.
    NEColorStructure scheme = ColorScheme;
    scheme.ReadBinary(stream);
    TNENoteAttributesRecord attributes = NoteAttributes;
    attributes.ReadBinary(stream);
    CheckNewNoteAttributes(attributes);
    ColorScheme = scheme;
    NoteAttributes = attributes;
}

void TNEState::WriteBinary(TBaseStream& stream) const
{
    // The order must match ReadBinary, which reads the parts one after another.
    WriteSignature(stream, StateSignature);
    WriteVersion(stream, 0);
    ColorScheme.WriteBinary(stream);
    NoteAttributes.WriteBinary(stream);
}

void TNEPlugin::StateToDialog()
{
    UpdateAllNoteEditorColors();
}

void TNEPlugin::Attach()
{
    if (GetNEWindowHooks().AttachDialogs)
        GetNEWindowHooks().AttachDialogs();
}

TNEPlugin& GetNEPlugin()
{
    static TNEPlugin plugin;
    // Documents take the colours of tracks without their own from the program's scheme, read when
    // a document needs them: the scheme restored at start-up (or a later edit) is in force at once.
    static const bool colourSource = [] {
        // Must not be called while being installed: it goes through GetNEPlugin and would re-enter
        // this static's initialization. The index wraps, so track TrackColorCount gets colour 0
        // again.
        SetNESchemeTrackColorSource([](unsigned index) {
            return uint32_t(GetNEColorScheme()->TrackColors[index % NEColorStructure::TrackColorCount]);
        });
        return true;
    }();
    (void)colourSource;
    return plugin;
}

NEColorStructure* GetNEColorScheme()
{
    return &GetNEPlugin().GetNEState().ColorScheme;
}

NENoteAttributes* GetNEDefaultNoteAttributes()
{
    return &GetNEPlugin().GetNEState().NoteAttributes;
}

TPluginEntry NEPluginEntry()
{
    return MakePluginEntry(GetNEPlugin());
}

void LoadNEColorSchemeFromFile(const std::string& path)
{
    GetNEColorScheme()->LoadFromXMLFile(path);
}

TNEWindowHooks& GetNEWindowHooks()
{
    // One shared set, returned by reference so that the window layer can assign its members.
    static TNEWindowHooks hooks;
    return hooks;
}

int ForEachNoteEditor(const std::function<void(TNoteEditor&)>& apply)
{
    return CallHook(GetNEWindowHooks().ForEachNoteEditor, 0, apply);
}

int UpdateAllNoteEditorColors()
{
    return CallHook(GetNEWindowHooks().UpdateAllNoteEditorColors, 0);
}

int UpdateAllNoteEditorClipboardActions()
{
    return CallHook(GetNEWindowHooks().UpdateAllNoteEditorClipboardActions, 0);
}

int UpdateAllNoteEditorOptions()
{
    return CallHook(GetNEWindowHooks().UpdateAllNoteEditorOptions, 0);
}

int ExecuteNEColorsDialog(bool generalPage)
{
    // 2 is the dialog's Cancel.
    return CallHook(GetNEWindowHooks().ExecuteNEColorsDialog, 2, generalPage);
}

bool ExecuteDefNoteAttributesDialog()
{
    // Passes the stored attributes themselves, so the dialog edits the plug-in's state directly.
    return CallHook(GetNEWindowHooks().ExecuteDefNoteAttributesDialog, false, *GetNEDefaultNoteAttributes());
}

bool EditSelectedNoteAttributes(TSimpleNote& note, NENotePropertyFlags& flags)
{
    return CallHook(GetNEWindowHooks().EditSelectedNoteAttributes, false, note, flags);
}

bool ExecuteNoteFilterDialog(NENoteFilterSettings& settings)
{
    return CallHook(GetNEWindowHooks().ExecuteNoteFilterDialog, false, settings);
}
