// The help context each form declares reaches a page of its own, not the contents; F1 in each form,
// running modally, asks for the topic its Help button asks for.
#include "app/HelpTopics.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/Splash.h"
#include "app/ui/WaveRecForm.h"
#include "audio/ui/LatencyForm.h"
#include "audio/ui/WMFDialog.h"
#include "editor/window/ui/NEAttributeForms.h"
#include "editor/window/ui/NENoteFilterForm.h"
#include "editor/window/ui/NESmallDialogs.h"
#include "editor/window/ui/NETappingForm.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/PresetFrame.h"
#include "localisation/ui/LocManagerForm.h"
#include "realtime/ui/FormRealTime.h"
#include "recognition/ui/ShowFeaturesForm.h"
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"
#include "tests/support/ModalGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the link between forms and help pages from two sides. The first test looks up the page of
// each listed context through HelpTopicPage. The second runs dialogs modally, puts a recording
// handler in place of the real help, and compares the contexts requested by F1 with those
// requested by the Help button. The handler is shared by the whole program, so it is set anew for
// each dialog and cleared after it.
TEST(HelpContexts, EveryFormsContextReachesAPageOtherThanTheContents)
{
    const struct {
        const char* Form;
        int Context;
    } forms[] = {
        {"TAboutBox", TAboutBox::HelpContext},
        {"TBatchConvertForm", TBatchConvertForm::HelpContext},
        {"TMainForm", TMainForm::HelpContext},
        {"TMIDIChild", TMIDIChild::HelpContext},
        {"TNoteEditorChild", TNoteEditorChild::HelpContext},
        {"Track Editor", 20500},
        {"Note Map", 20510},
        {"TLogoForm", TLogoForm::HelpContext},
        {"TWaveRecForm", TWaveRecForm::HelpContext},
        {"TNELatencyForm", TNELatencyForm::HelpContext},
        {"TWizardForm default", TWizardForm::DefaultHelpContext},
        {"TiLongOperationForm", TiLongOperationForm::HelpContext},
        {"TPresetFrame", TPresetFrame::HelpContext},
        {"TLocManagerForm", TLocManagerForm::HelpContextId},
        {"TFormRealTime", TFormRealTime::HelpContext},
        {"TDrumDetectionForm", TDrumDetectionForm::HelpContextId},
        {"TEquaForm", TEquaForm::HelpContextId},
        {"TEuclidSettingsForm", TEuclidSettingsForm::HelpContextId},
        {"TOptions", TOptions::HelpContextId},
        {"TSettings", TSettings::HelpContextId},
        {"TNEDefNoteAttributesForm", TNEDefNoteAttributesForm::HelpContextId},
        {"TNENoteAttributesForm", TNENoteAttributesForm::HelpContextId},
        {"TNENoteFilterForm", TNENoteFilterForm::HelpContextId},
        {"TQuantizeForm", TQuantizeForm::HelpContextId},
        {"TEditLengthForm", TEditLengthForm::HelpContextId},
        {"TNotePropertyForm transpose", TNotePropertyForm::TransposeHelpContext},
        {"TNotePropertyForm instrument", TNotePropertyForm::InstrumentHelpContext},
        {"TNotePropertyForm velocity", TNotePropertyForm::VelocityHelpContext},
    };
    // HelpTopicPage may add a section to the page name, as in page.html#section, and the whole
    // string is compared here. The form's name serves the failure message alone.
    for (const auto& form : forms)
        EXPECT_NE(std::string(HelpTopicPage(form.Context)), "index.html") << form.Form << " " << form.Context;
}

// The forms the menus of the main window do not open by themselves (the walk over the menus,
// WindowRuleWalkTest, presses F1 in those that they open).
TEST(HelpContexts, F1InAModalFormAsksForWhatItsHelpButtonAsksFor)
{
    InstallHelpKey();
    const struct {
        const char* Form;
        // A factory rather than a finished dialog, so that each form is built when its turn comes
        // and is gone before the next one is made.
        std::function<QDialog*()> Make;
        bool OwnTopic = true; // else its Help shows the contents
    } forms[] = {
        {"TQuantizeForm", [] { return new TQuantizeForm; }},
        {"TEditLengthForm", [] { return new TEditLengthForm; }},
        {"TNotePropertyForm", [] { return new TNotePropertyForm; }},
        {"TNEDefNoteAttributesForm", [] { return new TNEDefNoteAttributesForm; }},
        {"TNENoteAttributesForm", [] { return new TNENoteAttributesForm; }},
        {"TNENoteFilterForm", [] { return new TNENoteFilterForm; }},
        {"TNETappingForm", [] { return new TNETappingForm; }},
        {"TDrumDetectionForm", [] { return new TDrumDetectionForm; }},
        {"TEuclidSettingsForm", [] { return new TEuclidSettingsForm; }},
        {"TShowFeaturesForm", [] { return new TShowFeaturesForm; }},
        {"TWMFDialog", [] { return new TWMFDialog; }, false},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.Form);
        std::unique_ptr<QDialog> dialog(form.Make());
        std::vector<int> byKey, byButton;
        // The handler captures this pointer by reference, so pointing it at the other list
        // redirects later requests without installing a new handler.
        std::vector<int>* into = &byKey;
        SetHelpHandler([&into](int context) { into->push_back(context); });
        // Queued before exec() blocks, this runs inside the dialog's own event loop. With the
        // dialog as context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog.get(), [&] {
            // A key press sent before the window is active could miss the dialog, so activation is
            // awaited.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog.get(); }));
            // A dialog may open with no control focused; the key then goes to the dialog itself.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
            EXPECT_EQ(focus->window(), dialog.get());
            QTest::keyClick(focus, Qt::Key_F1);
            // From here on requests count as the button's. The switch has to come after the key
            // press and before the click, or both would land in one list.
            into = &byButton;
            // A form without a HelpBtn leaves byButton empty, which the size check after exec()
            // reports.
            if (auto* help = dialog->findChild<QAbstractButton*>(QStringLiteral("HelpBtn")))
                help->click();
            // Ends exec(); without it the test would wait in the modal loop forever.
            dialog->done(QDialog::Rejected);
        });
        {
            // The inner block limits this object to the time the dialog runs.
            zarn::test::TArrangedModal arranged(form.Form);
            dialog->exec();
        }
        // The handler refers to locals of this pass of the loop, so it is removed before they go,
        // and before the assertion below can leave the test early.
        SetHelpHandler(nullptr);
        // Exactly one request is expected, which also makes byButton[0] valid further down.
        ASSERT_EQ(byButton.size(), 1u);
        // Comparing whole lists also catches F1 asking twice: {5, 5} differs from {5}.
        EXPECT_EQ(byKey, byButton);
        // Works in both directions: a form with a topic of its own must not land on the contents,
        // and TWMFDialog, marked false, must land exactly there.
        EXPECT_EQ(std::string(HelpTopicPage(byButton[0])) != "index.html", form.OwnTopic);
    }
}

} // namespace
