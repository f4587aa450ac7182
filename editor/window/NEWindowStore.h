// What note-editor windows keep in the store between windows and runs: the toolbar layout ("\NE
// Toolbar"), the docking layout ("\NE Dock") and a few sizes of the window ("NE Main Window"). The
// layouts are opaque bytes of the window toolkit; a missing or unreadable value reads as empty and
// the window keeps its designed layout. No operation throws.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern const char* const NEToolbarKey;    // "\NE Toolbar" below the program key
extern const char* const NEDockKey;       // "\NE Dock"
extern const char* const NEMainWindowKey; // "NE Main Window"

// The layout bytes kept under the key ("Layout"); empty when missing or damaged.
std::vector<uint8_t> LoadNELayout(const char* key);
// False when the store could not be written.
bool SaveNELayout(const char* key, const std::vector<uint8_t>& layout);

// Integer properties of the window ("StaveBottomPanel.Height", ...); missing ones are absent.
std::map<std::string, int> LoadNEWindowProperties();
bool SaveNEWindowProperties(const std::map<std::string, int>& properties);

// A text property of the window ("TrackEditorColorDialog.CustomColors"); "" when missing.
std::string LoadNEWindowText(const std::string& name);
bool SaveNEWindowText(const std::string& name, const std::string& value);

// The sixteen custom colours of a colour dialog (0xRRGGBB) as stored: hexadecimal numbers separated by
// commas. Reading gives nothing unless the text holds exactly sixteen valid numbers.
using TNECustomColors = std::array<uint32_t, 16>;
std::string FormatCustomColors(const TNECustomColors& colors);
std::optional<TNECustomColors> ParseCustomColors(const std::string& text);
