/*
 * Keeps one colour dialog and one option dialog for the whole program and opens them for a note
 * editor; the toolbar dialog is built anew for each call. The two kept forms are made by
 * AttachNEColorsAndOptions or on first use, whichever comes first. Callers that have no window at
 * hand reach the active editor through a function set from outside. The option and toolbar dialogs
 * work directly on the shared options, so the open editors have to be told after a change.
 */
#include "editor/window/ui/NEDialogEntries.h"

#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEColors.h"
#include "editor/window/ui/NEOptions.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/GenData.h"

#include "foundation/ui/Captions.h"
#include "foundation/ui/WindowOwner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// These become null by themselves when an owner deletes its form, and the next request then makes
// a new one.
QPointer<TNEColors> ColorsForm;
QPointer<TNEOptions> OptionsForm;
std::function<TNoteEditor*()> ActiveSource;

// The owner counts only when the form is created; for an existing form it is ignored. A form
// without an owner has no parent to delete it, so it is deleted as the application quits, while
// QApplication still exists.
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

// Has to run before NEColorsForm or NEOptionsForm is first used, otherwise the forms already exist
// without this owner.
void AttachNEColorsAndOptions(QWidget* owner)
{
    // In the plug-in's order: the colour dialog first, the option dialog later.
    MakeForm(ColorsForm, owner);
    MakeForm(OptionsForm, owner);
    // The hook looks up form and editor when it is called, so it holds no pointer that could go
    // stale. The editor may be null, which Execute accepts.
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

// The function is kept and called at each query, so whatever it captures must live as long. An
// empty one makes GetActiveNoteEditor return null.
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

// The window may be null, and the QPointer covers an editor destroyed while the dialog is open.
int ExecuteNEOptionsDialog(TNoteEditor* window, int page)
{
    QPointer<TNoteEditor> editor = window;
    if (editor)
        editor->StoreViewOptions();
    // A full copy, taken after StoreViewOptions so that what the editor stored is part of what
    // Cancel brings back.
    const TNoteEditorOptions saved = GetGenData()->NoteEditor;
    const int result = NEOptionsForm().Execute(page);
    if (result != 1) {
        GetGenData()->NoteEditor = saved;
        UpdateAllNoteEditorOptions();
    }
    // Runs after OK and Cancel alike, when the options already hold their final values.
    if (editor) {
        editor->ApplyLargeIcons();
        editor->ApplyViewOptions(true);
    }
    // The options are every editor's: after OK each open editor shows them, so whichever is closed
    // last stores them as they were confirmed.
    if (result == 1)
        ForEachNoteEditor([&editor](TNoteEditor& other) {
            if (&other != editor.data()) {
                other.ApplyLargeIcons();
                other.ApplyViewOptions(true);
            }
        });
    return result;
}

// The spectrum view opens the "General Scheme" tab, any other view the "MIDI Only Scheme" tab.
void EditNoteEditorColors(TNoteEditor* window)
{
    // The dialog works for the editor it was opened from.
    if (window)
        NEColorsForm().Execute(window->IsSpectrumShown(), window);
}

// Changes take effect as the boxes are clicked; there is only a Close button and nothing is taken
// back.
void CustomizeNoteEditorToolbars(TNoteEditor* window)
{
    if (!window)
        return;
    QDialog dialog(window->window());
    OpenAboveAsker(&dialog, window);
    dialog.setObjectName("NEToolbarsDialog");
    dialog.setProperty("helpContext", NEToolbarsHelpContext);
    dialog.setWindowTitle(ToolbarString("dxSBAR_CAPTION"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* bars = new QGroupBox(ToolbarString("dxSBAR_TOOLBARS"), &dialog);
    bars->setObjectName("ToolbarsGBox");
    auto* barList = new QVBoxLayout(bars);
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        // The menu bar and the play choices handed to the main window stay hidden.
        if (bar->objectName() == QLatin1String("Main Menu") || bar->objectName() == QLatin1String("ExtraBar"))
            continue;
        auto* shown = new QCheckBox(bar->windowTitle(), bars);
        shown->setObjectName(bar->objectName());
        // isHidden tells the bar's own state; isVisible would also be false when just a parent is
        // not shown. The box is set before it is connected, so filling the list switches no bar.
        shown->setChecked(!bar->isHidden());
        barList->addWidget(shown);
        // The bar's own visibility: the View menu and the Note Map follow it.
        QObject::connect(shown, &QCheckBox::toggled, bar, &QToolBar::setVisible);
    }
    layout->addWidget(bars);
    auto* large = new QCheckBox(ToolbarString("dxSBAR_LARGEICONS"), &dialog);
    large->setObjectName("LargeIconsCBox");
    large->setChecked(GetGenData()->NoteEditor.LargeIcons);
    layout->addWidget(large);
    QObject::connect(large, &QCheckBox::toggled, &dialog, [](bool on) {
        GetGenData()->NoteEditor.LargeIcons = on;
        UpdateAllNoteEditorOptions();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(ToolbarString("dxSBAR_CLOSE"));
    // Qt gives the Close button the reject role, so a click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}
