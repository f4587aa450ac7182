// Entry point of the Zarn program.
#include "app/ui/AppException.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramWiring.h"
#include "app/ui/Splash.h"
#include "app/ui/TipsFrame.h"
#include "audio/AudioFileProbe.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/QtTexts.h"
#include "platform/Registry.h"
#include "platform/ZarnReg.h"

#include <QFile>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    TZarnApplication app(argc, argv);
    // Numbers in files and settings are written and read the same way whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ZARN"));
    // No display name: the desktop would add it to every window's title, which names the program
    // already where it should.
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));

    // The program keeps its settings in the user's store file.
    SetSettingsStoreMaker(&MakeUserStore);
    // The store's "Dir" and "Language" values say where the program's files are and which
    // language it speaks; the message table is read from there on the first text.
    TZarnReg& store = GetZarnReg();
    store.SetProgramKey();
    store.ReadProgramValues();
    // The open command recognises audio files by letting the audio reader try them.
    InstallAudioFileProbe();
    WireProgram();
    // The toolkit's own texts (key names, the colour dialog, the file dialogs) speak the program's
    // language too.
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
    // modal window of start-up shows, and frees itself when it closes.
    ShowMainWindowWithSplash(&mainForm);
    const int result = app.exec();
    UnwireProgram();
    return result;
}
