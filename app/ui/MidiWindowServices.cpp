#include "app/ui/MidiWindowServices.h"

#include "foundation/Msgs.h"
#include "model/MusicNames.h"

#include <QApplication>
#include <QInputDialog>
#include <QStringList>

TMidiWindowServices& GetMidiWindowServices()
{
    static TMidiWindowServices services;
    return services;
}

bool RunSimpleTransposeDialog(int& shift)
{
    bool ok = false;
    const int value = QInputDialog::getInt(QApplication::activeWindow(), TranslateText("Transpose", 58),
                                           TranslateText("Transposition:", 76), 0, -127, 127, 1, &ok);
    if (ok)
        shift = value;
    return ok;
}

bool RunSimpleInstrumentDialog(int& programme)
{
    QStringList names;
    for (const std::string& name : GetProgramNames())
        names << QString::fromStdString(name);
    names << QString::fromUtf8(TranslateText("<Undefined>", 10510));
    const int current = programme >= 0 && programme < ProgramNameCount ? programme : ProgramNameCount;
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(QApplication::activeWindow(), TranslateText("Select Instrument", 10171),
                              TranslateText("Instrument:", 78), names, current, false, &ok);
    if (ok)
        programme = static_cast<int>(names.indexOf(chosen));
    return ok;
}
