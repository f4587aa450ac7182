/*
 * Moves plug-in states between three places: the dialogs, the settings store and byte snapshots in
 * memory. Each state is serialized through WriteState and ReadState, so the store and both
 * snapshots hold the same binary form. Plug-ins must be registered first, which also records the
 * defaults that LoadFromRegistry and SetDefaults go back to. Saving copies the dialogs into the
 * states beforehand, and loading or restoring copies the states into the dialogs afterwards.
 * Entries hold plain pointers, so plug-ins and states must outlive their use here.
 */
#include "foundation/Plugins.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "platform/ZarnReg.h"

#include <stdexcept>

namespace {

std::vector<TPluginAccessor>& BuiltInAccessors()
{
    static std::vector<TPluginAccessor> accessors;
    return accessors;
}

std::vector<unsigned char> WriteState(const TSerial& state)
{
    std::vector<unsigned char> data;
    TMemStream stream(data);
    state.WriteBinary(stream);
    return data;
}

void ReadState(TSerial& state, std::vector<unsigned char>& data)
{
    TMemStream stream(data);
    state.ReadBinary(stream);
}

// The failure's text, with the system's reason on a line of its own when the system refused the
// store ("Read-only file system").
std::runtime_error RegistryError(const char* english, int id, const std::string& name, const std::string& reason = {})
{
    return std::runtime_error(WithSystemReason(std::string(TranslateText(english, id)) + name, reason));
}

} // namespace

void SetBuiltInPlugins(std::vector<TPluginAccessor> accessors)
{
    BuiltInAccessors() = std::move(accessors);
}

TZarnReg& TAllPluginDataClass::GetStore() const
{
    // Resolved at each call, so a store built without a settings store does not ask for the
    // program's one until it is needed.
    return Store ? *Store : GetZarnReg();
}

void TAllPluginDataClass::AddPlugin(TPlugin* plugin, TSerial* state)
{
    if (!plugin || !state)
        throw std::logic_error("A plug-in needs a state");
    // Both snapshots start empty. They are filled by the next SaveStates and SaveDefaults, which
    // go over the whole list.
    Entries.push_back({plugin, state, {}, {}});
}

void TAllPluginDataClass::RegisterPlugins()
{
    for (const TPluginAccessor& accessor : BuiltInAccessors()) {
        const TPluginEntry entry = accessor();
        AddPlugin(entry.Plugin, entry.State);
    }
    // The defaults are whatever the states hold at this moment, so registration has to come before
    // LoadFromRegistry; otherwise the loaded settings would become the defaults.
    SaveDefaults();
}

void TAllPluginDataClass::SaveDefaults()
{
    for (TEntry& entry : Entries)
        entry.Defaults = WriteState(*entry.State);
    DefaultsValid = true;
}

void TAllPluginDataClass::WriteStateToRegistry(const TSerial& state, const std::string& name)
{
    try {
        const std::vector<unsigned char> data = WriteState(state);
        if (!GetStore().WriteBinary(name, data))
            throw RegistryError("Error writing Program Registry for ", 10225, name, GetStore().GetFailureReason());
    } catch (const std::exception&) {
        // Lets the RegistryError thrown above and other standard exceptions pass unchanged; only
        // foreign types are turned into a runtime_error below.
        throw;
    } catch (...) {
        throw std::runtime_error("Error writing to Program Registry");
    }
}

void TAllPluginDataClass::ReadStateFromRegistry(TSerial& state, const std::string& name)
{
    std::vector<unsigned char> data;
    if (!GetStore().ReadBinary(name, data))
        throw RegistryError("Error reading Program Registry for ", 10226, name, GetStore().GetFailureReason());
    try {
        ReadState(state, data);
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw RegistryError("Error reading Program Registry for ", 10226, name);
    }
}

void TAllPluginDataClass::SaveToRegistry()
{
    DialogsToStates();
    for (TEntry& entry : Entries)
        WriteStateToRegistry(*entry.State, entry.Plugin->GetName());
}

void TAllPluginDataClass::LoadFromRegistry()
{
    // Holds the first failure caused by damaged data, to be thrown once the loop is done; later
    // ones are dropped.
    std::exception_ptr damaged;
    for (TEntry& entry : Entries) {
        const std::string name = entry.Plugin->GetName();
        std::vector<unsigned char> data;
        // A value that cannot be fetched ends the load at once, before StatesToDialogs, while
        // damaged data lets the loop go on.
        if (!GetStore().ReadBinary(name, data))
            throw RegistryError("Error reading Program Registry for ", 10226, name, GetStore().GetFailureReason());
        // A damaged value must not leave the state half-read: it returns to its defaults (or, before
        // registration, to what it held before), and the other plug-ins still load.
        std::vector<unsigned char> fallback = DefaultsValid ? entry.Defaults : WriteState(*entry.State);
        try {
            ReadState(*entry.State, data);
        } catch (...) {
            ReadState(*entry.State, fallback);
            if (!damaged) {
                // Rethrows the exception being handled just to sort it by type: a standard one is
                // kept as it is, and anything else is replaced by a RegistryError that names the
                // plug-in.
                try {
                    throw;
                } catch (const std::exception&) {
                    damaged = std::current_exception();
                } catch (...) {
                    damaged =
                        std::make_exception_ptr(RegistryError("Error reading Program Registry for ", 10226, name));
                }
            }
        }
    }
    // Runs before the kept error is thrown, so the dialogs show the loaded states and the ones
    // that fell back.
    StatesToDialogs();
    if (damaged)
        std::rethrow_exception(damaged);
}

void TAllPluginDataClass::DialogsToStates()
{
    for (TEntry& entry : Entries)
        entry.Plugin->DialogToState();
}

void TAllPluginDataClass::StatesToDialogs()
{
    for (TEntry& entry : Entries)
        entry.Plugin->StateToDialog();
}

void TAllPluginDataClass::SaveStates()
{
    // Edits still in the dialogs belong to the snapshot too, so they are fetched first.
    DialogsToStates();
    for (TEntry& entry : Entries)
        entry.Saved = WriteState(*entry.State);
    SavedValid = true;
}

void TAllPluginDataClass::RestoreStates()
{
    if (!SavedValid)
        throw std::logic_error("Trying to Restore plugin data that was not Saved");
    // The snapshot is only read and SavedValid stays set, so the same one can be restored again.
    for (TEntry& entry : Entries)
        ReadState(*entry.State, entry.Saved);
    StatesToDialogs();
}

// To keep the defaults, call StatesToDialogs before SaveToRegistry or SaveStates: both begin with
// DialogsToStates, which would copy the old dialog contents over them.
void TAllPluginDataClass::SetDefaults()
{
    if (!DefaultsValid)
        throw std::logic_error("Trying to set Default plugin data that was not Saved");
    for (TEntry& entry : Entries)
        ReadState(*entry.State, entry.Defaults);
}

TAllPluginDataClass& GetAllPluginData()
{
    static TAllPluginDataClass store;
    return store;
}
