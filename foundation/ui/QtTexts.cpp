#include "foundation/ui/QtTexts.h"

#include "foundation/Msgs.h"

#include <cstring>

namespace {

struct TQtText {
    const char* Context;
    const char* Text; // the toolkit's English text, also the default of the message id
    int Id;
};

constexpr TQtText QtTexts[] = {
    // Key names, as the menus show a command's key beside it.
    {"QShortcut", "Ctrl", 12917},
    {"QShortcut", "Shift", 12918},
    {"QShortcut", "Alt", 12919},
    {"QShortcut", "Num", 12920},
    {"QShortcut", "Del", 12921},
    {"QShortcut", "Ins", 12922},
    {"QShortcut", "Home", 12923},
    {"QShortcut", "End", 12924},
    {"QShortcut", "Space", 12925},
    {"QShortcut", "Backspace", 12926},
    {"QShortcut", "Return", 12927},
    {"QShortcut", "Enter", 12928},
    // The colour dialog of the colour boxes and track colours.
    {"QColorDialog", "Select Color", 12933},
    {"QColorDialog", "&Basic colors", 12934},
    {"QColorDialog", "&Custom colors", 12935},
    {"QColorDialog", "&Add to Custom Colors", 12936},
    {"QColorDialog", "&Pick Screen Color", 12937},
    {"QColorDialog", "Hu&e:", 12938},
    {"QColorDialog", "&Sat:", 12939},
    {"QColorDialog", "&Val:", 12940},
    {"QColorDialog", "&Red:", 12941},
    {"QColorDialog", "&Green:", 12942},
    {"QColorDialog", "Bl&ue:", 12943},
    {"QColorDialog", "A&lpha channel:", 12944},
    {"QColorDialog", "&HTML:", 12945},
    // The pop-up menu of every edit box and spin box, with the program's own editing texts.
    {"QLineEdit", "&Undo", 489},
    {"QLineEdit", "&Redo", 493},
    {"QLineEdit", "Cu&t", 532},
    {"QLineEdit", "&Copy", 529},
    {"QLineEdit", "&Paste", 535},
    {"QLineEdit", "Delete", 12946},
    {"QLineEdit", "Select All", 12947},
    {"QAbstractSpinBox", "&Select All", 12947}, // the same command as the edit box's
    {"QAbstractSpinBox", "&Step up", 12948},
    {"QAbstractSpinBox", "Step &down", 12949},
    // The standard buttons of the toolkit's dialogs and of the program's message boxes.
    {"QPlatformTheme", "OK", 28},
    {"QPlatformTheme", "Cancel", 30},
    {"QPlatformTheme", "Help", 26},
    {"QPlatformTheme", "Close", 436},
    {"QPlatformTheme", "&Yes", 12929},
    {"QPlatformTheme", "&No", 12930},
    {"QPlatformTheme", "N&o to All", 12931},
};

} // namespace

int QtTextId(const char* context, const char* sourceText)
{
    if (!context || !sourceText)
        return 0;
    for (const TQtText& entry : QtTexts)
        if (std::strcmp(entry.Text, sourceText) == 0 && std::strcmp(entry.Context, context) == 0)
            return entry.Id;
    return 0;
}

QString TQtTextTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    const int id = QtTextId(context, sourceText);
    // An empty result lets the toolkit keep its own text.
    return id ? QString::fromUtf8(TranslateText(sourceText, id)) : QString();
}
