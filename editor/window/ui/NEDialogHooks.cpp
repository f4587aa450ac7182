/*
 * Keeps one instance per dialog class in a function-local pointer and routes the plug-in's dialog
 * hooks to those instances. The lambdas stored in the hooks capture nothing and look the dialog up
 * when they run, so installing them builds no form, and CreateNESmallDialogs may come before or
 * after. A QApplication must exist before the first form is made.
 */
#include "editor/window/ui/NEDialogHooks.h"

#include "editor/window/NEPlugin.h"
#include "editor/window/ui/NEAttributeForms.h"
#include "editor/window/ui/NENoteFilterForm.h"
#include "editor/window/ui/NESmallDialogs.h"

#include <QApplication>
#include <QPointer>

namespace {

template <class Form> Form& Instance()
{
    // The static is separate for each Form type. QPointer turns null when its form is deleted, so
    // a later call makes a new form instead of returning a dead reference.
    static QPointer<Form> form;
    if (!form) {
        form = new Form();
        // The form has no parent that would delete it, so this connection does it at quit, while
        // the application object still exists.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return *form;
}

} // namespace

TQuantizeForm& QuantizeForm()
{
    return Instance<TQuantizeForm>();
}

TEditLengthForm& EditLengthForm()
{
    return Instance<TEditLengthForm>();
}

TNotePropertyForm& NotePropertyForm()
{
    return Instance<TNotePropertyForm>();
}

TNEDefNoteAttributesForm& NEDefNoteAttributesForm()
{
    return Instance<TNEDefNoteAttributesForm>();
}

TNENoteAttributesForm& NENoteAttributesForm()
{
    return Instance<TNENoteAttributesForm>();
}

TNENoteFilterForm& NENoteFilterForm()
{
    return Instance<TNENoteFilterForm>();
}

void CreateNESmallDialogs()
{
    QuantizeForm();
    EditLengthForm();
    NotePropertyForm();
    NEDefNoteAttributesForm();
    NENoteAttributesForm();
    NENoteFilterForm();
}

void InstallNESmallDialogs()
{
    TNEWindowHooks& hooks = GetNEWindowHooks();
    hooks.ExecuteDefNoteAttributesDialog = [](NENoteAttributes& attributes) {
        return NEDefNoteAttributesForm().Execute(attributes);
    };
    hooks.EditSelectedNoteAttributes = [](TSimpleNote& note, NENotePropertyFlags& flags) {
        return NENoteAttributesForm().Execute(note, flags);
    };
    hooks.ExecuteNoteFilterDialog = [](NENoteFilterSettings& settings) { return NENoteFilterForm().Execute(settings); };
    hooks.ExecuteNETransposeDialog = [](int8_t& shift) { return NotePropertyForm().ExecuteTransposeDialog(shift); };
    hooks.ExecuteNEVelocityDialog = [](int32_t& delta) { return NotePropertyForm().ExecuteVelocityDialog(delta); };
    hooks.ExecuteNEQuantizeDialog = [](uint32_t metreUp, uint32_t metreDown, TNEQuantizeChoice& choice) {
        return QuantizeForm().Execute(metreUp, metreDown, choice);
    };
    hooks.ExecuteEditLengthDialog = [](double& seconds) { return EditLengthForm().Execute(seconds); };
}
