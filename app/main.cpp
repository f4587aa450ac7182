// Entry point of the Zarn program.
#include "app/Startup.h"
#include "audio/AudioFileProbe.h"
#include "foundation/GenData.h"
#include "foundation/Msgs.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/MessageBoxes.h"
#include "platform/ZarnReg.h"

#include <QApplication>
#include <QMainWindow>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Numbers in files and settings are written and read the same way whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ZARN"));
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));

    // The store's "Dir" and "Language" values say where the program's files are and which
    // language it speaks; the message table is read from there on the first text.
    TZarnReg& store = GetZarnReg();
    store.SetProgramKey();
    store.ReadProgramValues();
    ApplyTempFolder(GetGenData()->TempFolder);
    // The open command recognises audio files by letting the audio reader try them.
    InstallAudioFileProbe();

    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("ZARN") + QStringLiteral(" Kestrum"));
    mainWindow.resize(1024, 700);

    // Error boxes and the progress window of long tasks belong to the main window.
    TQtMessageBoxes messageBoxes(&mainWindow);
    TiLongOperationForm progressWindow(&mainWindow);
    TranslateLongOperationForm(&progressWindow);

    mainWindow.show();
    return app.exec();
}
