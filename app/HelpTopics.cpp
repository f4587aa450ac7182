/*
 * Maps a help context number to the help page that explains it, by a linear search through a fixed
 * table. The result points to a string literal, so it stays valid for the whole run and must not
 * be freed.
 */
#include "app/HelpTopics.h"

namespace {

struct TTopic {
    int Context;
    const char* Page;
};

// The first entry doubles as the fallback for unknown contexts, so the contents page has to stay
// at the top. The order of the others is free as long as no context appears twice, since the first
// match wins. Several contexts may share a page, and the part after '#' names a place within it.
constexpr TTopic Topics[] = {
    {hcContents, "index.html"},
    {hcAbout, "about.html"},
    {hcWizards, "wizards.html"},
    {hcQuickStart, "quickstart.html"},
    {hcFeatures, "features.html"},
    {hcMainWindow, "mainwindow.html"},
    {hcMainToolbar, "mainwindow.html#toolbar"},
    {hcOptions, "options.html"},
    {hcRecognitionSettings, "recognition.html"},
    {hcEuclidSetup, "recognition.html#method"},
    {hcDrumDetection, "recognition.html#method"},
    {hcAudioWindow, "audiowindow.html"},
    {hcMidiWindow, "midiwindow.html"},
    {hcEqualizer, "equalizer.html"},
    {hcWaveRecorder, "waverecorder.html"},
    {hcLongTask, "progress.html"},
    {hcNoteEditor, "noteeditor.html"},
    {hcTrackEditor, "noteeditor.html#tracks"},
    {hcNoteMap, "noteeditor.html"},
    {hcMidiProperties, "midiwindow.html#properties"},
    {hcLatency, "latency.html"},
    {hcCompositionAnalysis, "analysis.html"},
    {hcLanguageManager, "languages.html"},
    {hcPresets, "recognition.html#presets"},
    {hcRealTime, "realtime.html"},
    {hcBatchConversion, "batch.html"},
    {hcNewNoteProperties, "noteeditor.html#newnote"},
    {hcNoteProperties, "noteeditor.html#properties"},
    {hcNoteFilter, "noteeditor.html#selection"},
    {hcPieceLength, "noteeditor.html#length"},
    {hcQuantize, "noteeditor.html#quantize"},
    {hcTranspose, "noteeditor.html#transpose"},
    {hcVelocity, "noteeditor.html#velocity"},
    {hcNoteEditorOptions, "noteeditor.html#options"},
    {hcNoteEditorColors, "noteeditor.html#colors"},
    {hcNoteEditorToolbars, "noteeditor.html#toolbars"},
};

} // namespace

const char* HelpTopicPage(int helpContext)
{
    for (const TTopic& topic : Topics)
        if (topic.Context == helpContext)
            return topic.Page;
    // A context without an entry still gets a page, so callers never receive null.
    return Topics[0].Page;
}
