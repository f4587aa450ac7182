// Connects the parts of the program that meet only at start-up: document kinds read from records,
// the plug-in state store, and the hooks through which data layers ask the user something.
#pragma once

#include <string>

// The threads the program cannot run without beside its main thread: the window system's reader,
// which the toolkit starts with the application object, the painter's first thread (see
// StartPaintThreads), and the thread of the session message bus, which the toolkit's accessibility
// reaches as the first window is made, and which it waits for without end where it could not start.
constexpr int ThreadsNeededToRun = 3;

// Why the program cannot run, in words for the user, or an empty text: under a limit on the user's
// processes and threads, or on those of the program's group, there is no room for the threads it
// cannot do without. Called by main before the application object is made.
std::string ProgramStartProblem();

// Called once, right after the application object is made: writes past the file-size limit fail
// instead of ending the program (IgnoreFileSizeSignal), numbers in the C locale, the program's
// names, the user's store chosen and its "Dir" and "Language" values read.
void PrepareProgram();

// Called once by main before the main window is made.
void WireProgram();

// Called once by main after the main window is gone: releases the devices.
void UnwireProgram();
