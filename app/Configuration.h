// Loading, applying and saving the configuration: the general options ("Options") and the
// recognition settings ("Settings") in the program's store, the copy of the options in "zarn.cfg"
// in the per-user data folder, the plug-in states, and the score font.
//
// Problems that the user must hear of (a store or "zarn.cfg" that cannot be written, a missing or
// damaged "default.znec") are collected as texts in a TConfigProblems; the caller shows them in one
// box. Nothing here throws.
#pragma once

#include "app/ShellPlugins.h"

#include <string>
#include <vector>

class TZarnReg;

using TConfigProblems = std::vector<std::string>;

// The name of the score font beside the program.
extern const char* const ScoreFontFileName; // "zarnscore.ttf"

// The path of "zarn.cfg": the per-user data folder + "/zarn.cfg".
std::string GetConfigFilePath();

// Reads "Options" (and "Settings" when the stored options save them) into the program's general
// options and recognition settings, by the Auto Save rules; then writes "zarn.cfg". Returns the
// options-read flag: false when "Options" is missing or unreadable (a first run), in which case the
// general options keep their defaults.
bool LoadConfiguration(TZarnReg& store, TConfigProblems& problems);

// Applies the program's general options to the running program (note naming, icon size, devices,
// temporary folder). Returns true when applying failed; the error was shown in a box captioned
// "Error setting Options".
bool ApplyOptions(const TShellDevices& devices);

// Writes "zarn.cfg", then reads it back into the program's general options when it reads.
void SyncConfigFile(TConfigProblems& problems);

// Attaches the plug-ins, adds the score font, registers the plug-in states and restores them from
// the store, or on a first run loads the colour scheme from "default.znec" beside the program.
// A state the store cannot read, like a missing or damaged "default.znec", becomes a problem.
void InitPlugins(const TShellPlugins& plugins, const TShellDevices& devices, TZarnReg& store, bool optionsRead,
                 TConfigProblems& problems);

// Writes "zarn.cfg", collects the plug-in states, removes the score font, then writes "Settings",
// "Language", the plug-in states and "Options" by the Auto Save rules.
void SaveConfiguration(const TShellPlugins& plugins, const TShellDevices& devices, TZarnReg& store,
                       TConfigProblems& problems);

// The text of the one box that reports the problems ("" when there are none).
std::string DescribeConfigProblems(const TConfigProblems& problems);
