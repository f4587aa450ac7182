#include "editor/window/ui/NEDialogEntries.h"

#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEOptions.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"

#include <QApplication>
#include <QPointer>

namespace {

QPointer<TNEColors> ColorsForm;
QPointer<TNEOptions> OptionsForm;
std::function<TNoteEditor*()> ActiveSource;

template <class Form> Form& MakeForm(QPointer<Form>& form, QWidget* owner)
{
    if (!form) {
        form = new Form(owner);
        if (!owner)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return *form;
}

} // namespace

void AttachNEColorsAndOptions(QWidget* owner)
{
    // In the plug-in's order: the colour dialog first, the option dialog later.
    MakeForm(ColorsForm, owner);
    MakeForm(OptionsForm, owner);
    GetNEWindowHooks().ExecuteNEColorsDialog = [](bool generalPage) {
        return NEColorsForm().Execute(generalPage, GetActiveNoteEditor());
    };
}

TNEColors& NEColorsForm()
{
    return MakeForm(ColorsForm, nullptr);
}

TNEOptions& NEOptionsForm()
{
    return MakeForm(OptionsForm, nullptr);
}

void SetActiveNoteEditorSource(std::function<TNoteEditor*()> source)
{
    ActiveSource = std::move(source);
}

TNoteEditor* GetActiveNoteEditor()
{
    return ActiveSource ? ActiveSource() : nullptr;
}

TNoteEditor* ApplyOptionsToActiveEditor(bool full)
{
    TNoteEditor* editor = GetActiveNoteEditor();
    if (editor)
        editor->ApplyViewOptions(full);
    return editor;
}

int ExecuteNEOptionsDialog(TNoteEditor* window, int page)
{
    QPointer<TNoteEditor> editor = window;
    if (editor)
        editor->StoreViewOptions();
    const TNoteEditorOptions saved = GetGenData()->NoteEditor;
    const int result = NEOptionsForm().Execute(page);
    if (result != 1) {
        GetGenData()->NoteEditor = saved;
        UpdateAllNoteEditorOptions();
    }
    if (editor) {
        editor->ApplyLargeIcons();
        editor->ApplyViewOptions(true);
    }
    return result;
}

void EditNoteEditorColors(TNoteEditor* window)
{
    // The dialog works for the editor it was opened from.
    if (window)
        NEColorsForm().Execute(window->IsSpectrumShown(), window);
}
