#include "app/HelpTopics.h"

namespace {

struct TTopic {
    int Context;
    const char* Page;
};

constexpr TTopic Topics[] = {
    {hcContents, "index.html"},    {hcWizards, "wizards.html"},       {hcQuickStart, "quickstart.html"},
    {hcFeatures, "features.html"}, {hcMainWindow, "mainwindow.html"},
};

} // namespace

const char* HelpTopicPage(int helpContext)
{
    for (const TTopic& topic : Topics)
        if (topic.Context == helpContext)
            return topic.Page;
    return Topics[0].Page;
}
