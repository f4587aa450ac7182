// Entry point of the Zarn program.
#include "app/ui/AppException.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/SessionEnd.h"
#include "app/ui/TipsFrame.h"
#include "audio/AudioFileProbe.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/QtTexts.h"
#include "platform/BoundedServerAccess.h"
#include "platform/Memory.h"
#include "platform/PaintThreads.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Before any thread starts, so that every thread finds the arenas it shares.
    ShareAllocatorArenas();
    // From the first moment: a SIGTERM (the desktop's logout), a SIGHUP (the terminal closes) or a
    // SIGINT (Ctrl+C) ends the program as soon as it can, with its settings written, and a session
    // manager that goes away does not end it.
    PrepareForSessionEnd();
    // Where a limit leaves no room for the threads without which no window would answer or paint,
    // the program says so and ends instead of waiting for ever.
    if (const std::string problem = ProgramStartProblem(); !problem.empty()) {
        std::fprintf(stderr, "zarn: %s\n", problem.c_str());
        return 1;
    }
    TZarnApplication app(argc, argv);
    // While there is room for them: the painter's threads, which a file too large for the memory
    // could leave no room to start; under a limit on threads, only as many as leave the program's
    // own threads theirs.
    StartPaintThreads();
    PrepareProgram();
    // The open command recognises audio files by letting the audio reader try them.
    InstallAudioFileProbe();
    WireProgram();
    // The toolkit's own texts (key names, the colour dialog, the file dialogs) speak the program's
    // language too, and so does its locale (month names, decimal signs, the file dialogs' dates).
    TToolkitTexts toolkitTexts;

    std::vector<std::string> arguments;
    const QStringList words = QApplication::arguments();
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.push_back(QFile::encodeName(words[i]).toStdString());

    // Error boxes belong to the main window; it is made before anything can fail.
    TQtMessageBoxes messageBoxes;
    TMainForm mainForm(arguments);
    messageBoxes.SetMainWindow(&mainForm);
    TiLongOperationForm progressWindow(&mainForm);

    ShowStartupTips(&mainForm);
    // The splash screen stays on top of the main window for three seconds, until clicked or until a
    // modal window of start-up shows, and frees itself when it closes. The files of the command line
    // open once the loop runs.
    const int result = RunMainWindow(mainForm);
    // The program ends: what still waits for a sound server (a device closed as the windows go, the
    // synthesizer's output) is let go at once.
    SetServerWaitsAbandoned(true);
    UnwireProgram();
    return result;
}
