// The help context each form declares reaches a page of its own, not the contents.
#include "app/HelpTopics.h"
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/Splash.h"
#include "app/ui/WaveRecForm.h"
#include "audio/ui/LatencyForm.h"
#include "editor/window/ui/NEAttributeForms.h"
#include "editor/window/ui/NENoteFilterForm.h"
#include "editor/window/ui/NESmallDialogs.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/PresetFrame.h"
#include "localisation/ui/LocManagerForm.h"
#include "realtime/ui/FormRealTime.h"
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HelpContexts, EveryFormsContextReachesAPageOtherThanTheContents)
{
    const struct {
        const char* Form;
        int Context;
    } forms[] = {
        {"TAboutBox", TAboutBox::HelpContext},
        {"TBatchConvertForm", TBatchConvertForm::HelpContext},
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
    for (const auto& form : forms)
        EXPECT_NE(std::string(HelpTopicPage(form.Context)), "index.html") << form.Form << " " << form.Context;
}

} // namespace
