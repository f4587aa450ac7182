// Connects the parts of the program that meet only at start-up: document kinds read from records,
// the plug-in state store, and the hooks through which data layers ask the user something.
#pragma once

// Called once, right after the application object is made: writes past the file-size limit fail
// instead of ending the program (IgnoreFileSizeSignal), numbers in the C locale, the program's
// names, the user's store chosen and its "Dir" and "Language" values read.
void PrepareProgram();

// Called once by main before the main window is made.
void WireProgram();

// Called once by main after the main window is gone: releases the devices.
void UnwireProgram();
