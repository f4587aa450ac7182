// The program's help: pages of our own, reached by help context (the topic numbers that windows
// and commands carry) or through the table of contents.
#pragma once

// Help contexts: the numbers the windows and commands declare.
enum : int {
    hcContents = 0,
    hcAbout = 10000,
    hcWizards = 10100, // also the default of every dialog that names no topic of its own
    hcQuickStart = 10200,
    hcFeatures = 10250,
    hcMainWindow = 10630,
    hcMainToolbar = 10632, // the customising of the main window's toolbar
    hcOptions = 10635,
    hcRecognitionSettings = 10640,
    hcEuclidSetup = 10642,
    hcDrumDetection = 10644,
    hcAudioWindow = 10650,
    hcMidiWindow = 10660,
    hcEqualizer = 10670,
    hcWaveRecorder = 10674,
    hcLongTask = 10680,
    hcNoteEditor = 20000,
    hcNewNoteProperties = 20100,
    hcNoteProperties = 20200,
    hcNoteEditorColors = 20300,
    hcMidiProperties = 20400,
    hcTrackEditor = 20500,
    hcNoteMap = 20510,
    hcNoteEditorOptions = 20700,
    hcNoteEditorToolbars = 20710, // the customising of a note editor's toolbars
    hcNoteFilter = 20800,
    hcLatency = 20810,
    hcPieceLength = 20820,
    hcQuantize = 20840,
    hcTranspose = 20845,
    hcVelocity = 20850,
    hcCompositionAnalysis = 30300,
    hcLanguageManager = 30400,
    hcPresets = 30500,
    hcRealTime = 40000,
    hcBatchConversion = 50000,
};

// The page (a resource path below ":/help/") that shows the topic; the contents page for a
// context no page belongs to.
const char* HelpTopicPage(int helpContext);
