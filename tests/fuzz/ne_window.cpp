// A note-editor file opened in a real note-editor window, offscreen: whatever the reader accepts is
// laid out and painted — the piano roll with its keyboard and time ruler, the stave and the Note Map —
// at the opening scale, zoomed in at the far end of the piece, and at the smallest scale. The
// window's own arithmetic on the loaded values is what this target searches, not only the reader.
//
// The input is the file's bytes. With ZARN_FUZZ_WRITE_SEEDS=<folder> in the environment the target
// writes seeds made by the program's own writer into the folder and stops.
#include "editor/model/NEData.h"
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEPaintBox.h"
#include "editor/window/ui/NEStave.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/Shell.h"
#include "model/DocumentKinds.h"
#include "model/GSData.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzFile.h"

#include <QApplication>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string StoreRoot;
TScriptedMessageBoxes* Boxes = nullptr;

// Notes over three tracks (one of them drums on channel 10, one note muted), bars in 3/4 with a
// tempo change of length, a key, track colours and a solo track.
TPtr<TNotes> SeedNotes()
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(2205, 13230, 40, -624, 0, 1, 1);
    notes->AddNote(11025, 22050, 47, -300, 0, 1, 1)->SetFlag(TNoteFlags::fSounding, false);
    notes->AddNote(22050, 44100, 83, -1200, 40, 2, 2);
    notes->AddNote(33075, 34000, 0, 0, 0, 3, 10);
    notes->Tracks.resize(4);
    notes->Bars.MetreUp = 3;
    notes->Bars.insert(TBar(0, 33075));
    notes->Bars.insert(TBar(33075, 66150));
    return notes;
}

TPtr<TGSData> SeedSpectrum(int bands, double step, int frames)
{
    TPtr<HSpectralMatrix> matrix = MakeHSpectralMatrix();
    matrix->Resize(0, bands, step, frames, 1);
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < bands; ++b)
            matrix->Bars[size_t(f)][size_t(b)] = int16_t(-40 * b - (f * 7) % 300);
    matrix->UpdateMaxLevel();
    TPtr<TGSData> data = TPtr<TGSData>::New();
    data->Matrix = matrix;
    return data;
}

void WriteSeeds(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    // A transcription over its spectrum, shifted against it.
    TPtr<TNEData> spectral = CreateNEData(SeedSpectrum(84, 220.5, 24), SeedNotes(), TPtr<TFeatures>(), "Take");
    spectral->GSShift = -441;
    spectral->Properties->SetTrackCount(4);
    spectral->Properties->SetTrackColor(2, 0x00FF8040);
    spectral->Properties->SetTrackSolo(1, true);
    spectral->SaveToFile(folder + "/spectral.zne");
    // The drum analysis' finer frames over 96 bands.
    CreateNEData(SeedSpectrum(96, 154.35, 16), SeedNotes(), TPtr<TFeatures>(), "Drums")
        ->SaveToFile(folder + "/drums.zne");
    // Notes alone, in a piece longer than they are.
    TPtr<TNEData> plain = CreateNEData(TPtr<TGSData>(), SeedNotes(), TPtr<TFeatures>(), "Notes");
    plain->TotalLength = 220500;
    plain->SaveToFile(folder + "/notes.zne");
    // A new composition with an empty spectrum, as after associating a recording.
    TPtr<TNEData> empty = CreateEmptyNEData(4);
    empty->GSData = TPtr<TGSData>::New();
    empty->GSData->Matrix = MakeHSpectralMatrix();
    empty->SaveToFile(folder + "/empty.zne");
}

void Paint(TNoteEditor& editor)
{
    QApplication::processEvents();
    for (QWidget* surface : std::initializer_list<QWidget*>{editor.MainPaintBox, editor.PianoPaintBox,
                                                            editor.TimeLinePaintBox, editor.PositionBarImage,
                                                            editor.GetStavePanel()})
        if (surface && surface->isVisible())
            (void)surface->grab();
}

void Show(const TPtr<TNEData>& document)
{
    TNoteEditor editor(document, nullptr);
    editor.resize(900, 600);
    editor.show();
    editor.Initialize();
    Paint(editor);
    for (const char* command : {"doScrollToEnd", "doZoomIn", "doZoomIn", "doZoomXIn"})
        editor.ExecutePlayCommand(command);
    Paint(editor);
    for (int i = 0; i < 8; ++i)
        editor.ExecutePlayCommand("doZoomOut");
    editor.ExecutePlayCommand("doScrollToBegin");
    Paint(editor);
    editor.close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The window keeps its layout in the store: a store of this target's own, in its temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    StoreRoot = std::string(tmp && *tmp ? tmp : "/tmp") + "/ne_window-" + std::to_string(::getpid());
    setenv("XDG_CONFIG_HOME", (StoreRoot + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (StoreRoot + "/data").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* folder = std::getenv("ZARN_FUZZ_WRITE_SEEDS")) {
        RegisterNoteEditorDocumentKind();
        WriteSeeds(folder);
        std::exit(0);
    }
    // The fuzzer's own arguments are not the application's.
    static int qtArgc = 1;
    static char name[] = "fuzz_ne_window";
    static char* qtArgv[] = {name, nullptr};
    // Never destroyed: the fuzzer ends the process with exit(), after Qt's own statics are gone.
    new QApplication(qtArgc, qtArgv);
    std::setlocale(LC_NUMERIC, "C");
    // Errors are reported in boxes nobody answers.
    static TScriptedMessageBoxes boxes;
    Boxes = &boxes;
    RegisterNoteEditorDocumentKind();
    SetProgramFolder(ZARN_SOURCE_DIR "/data");
    AddProgramFont("zarnscore.ttf");
    *GetGenData() = zGenData();
    *GetNEColorScheme() = GetDefaultNEColorScheme();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(StoreRoot, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WriteFuzzFile(data, size, "zne");
    TPtr<TNEData> document;
    try {
        document = LoadNEData(path);
    } catch (const std::exception&) {
        return 0;
    }
    Show(document);
    Boxes->Shown.clear();
    return 0;
}
