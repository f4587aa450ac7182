// The program's help: pages of our own, reached by help context (the topic numbers that windows
// and commands carry) or through the table of contents.
#pragma once

// Help contexts of the shell.
enum : int {
    hcContents = 0,
    hcWizards = 10100,
    hcQuickStart = 10200,
    hcFeatures = 10250,
    hcMainWindow = 10630,
};

// The page (a resource path below ":/help/") that shows the topic; the contents page for a
// context no page belongs to.
const char* HelpTopicPage(int helpContext);
