/*
 * Keeps the single set of services the MIDI window's dialogs look up, and asks the user for a
 * transposition or an instrument. Both questions go through AskInput, which runs a modal input
 * dialog and yields a value or nothing; the caller's variable is written only when a value came
 * back.
 */
#include "app/ui/MidiWindowServices.h"

#include "app/ui/MainForm.h"
#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"
#include "model/MusicNames.h"

#include <QInputDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

#include <functional>
#include <optional>

TMidiWindowServices& GetMidiWindowServices()
{
    static TMidiWindowServices services;
    return services;
}

namespace {

// The input form of the MIDI window, above the window that asks; its value, or none when cancelled.
// Should that window go while the form is open, the form goes with it, unanswered.
template <typename TValue>
std::optional<TValue> AskInput(const char* title, const char* label, const std::function<void(QInputDialog&)>& ready,
                               TValue (*value)(const QInputDialog&))
{
    // The dialog can be destroyed during exec along with the window it belongs to. The QPointer
    // then turns null, and the guard's delete does nothing.
    QPointer<QInputDialog> dialog = new QInputDialog;
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setWindowTitle(QString::fromUtf8(title));
    dialog->setLabelText(QString::fromUtf8(label));
    ready(*dialog);
    OpenAboveAsker(dialog, nullptr, GetMainForm());
    const int result = dialog->exec();
    // The pointer is tested first, since reading the value of a destroyed dialog would be invalid.
    if (!dialog || result != QDialog::Accepted)
        return std::nullopt;
    return value(*dialog);
}

} // namespace

bool RunSimpleTransposeDialog(int& shift)
{
    const std::optional<int> value = AskInput<int>(
        TranslateText("Transpose", 58), TranslateText("Transposition:", 76),
        [](QInputDialog& dialog) {
            dialog.setInputMode(QInputDialog::IntInput);
            dialog.setIntRange(-127, 127);
            dialog.setIntStep(1);
            dialog.setIntValue(0);
        },
        [](const QInputDialog& dialog) { return dialog.intValue(); });
    if (value)
        shift = *value;
    return value.has_value();
}

bool RunSimpleInstrumentDialog(int& programme)
{
    QStringList names;
    for (const std::string& name : GetProgramNames())
        names << QString::fromStdString(name);
    names << QString::fromUtf8(TranslateText("<Undefined>", 10510));
    // A number outside the name table selects the extra last entry, "<Undefined>": -1 becomes
    // ProgramNameCount.
    const int current = programme >= 0 && programme < ProgramNameCount ? programme : ProgramNameCount;
    const std::optional<QString> chosen = AskInput<QString>(
        TranslateText("Select Instrument", 10171), TranslateText("Instrument:", 78),
        [&names, current](QInputDialog& dialog) {
            dialog.setComboBoxItems(names);
            dialog.setComboBoxEditable(false);
            dialog.setTextValue(names.value(current));
        },
        [](const QInputDialog& dialog) { return dialog.textValue(); });
    // The answer is found again by its text, so of two equal names the first would win. Accepting
    // "<Undefined>" stores its index in the list, not the number passed in.
    if (chosen)
        programme = static_cast<int>(names.indexOf(*chosen));
    return chosen.has_value();
}
