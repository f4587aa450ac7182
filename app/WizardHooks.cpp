/*
 * Holds the program's one set of wizard hooks, made empty on first use.
 */
#include "app/WizardHooks.h"

#include "foundation/Msgs.h"

TWizardHooks& GetWizardHooks()
{
    static TWizardHooks hooks;
    return hooks;
}

const char* ConversionUnavailableText()
{
    return TranslateText("The conversion is not available in this build.", 10394);
}
