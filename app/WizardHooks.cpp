#include "app/WizardHooks.h"

TWizardHooks& GetWizardHooks()
{
    static TWizardHooks hooks;
    return hooks;
}
