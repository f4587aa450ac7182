// Caption tables: every text a form shows is set from the message table once, after the form is
// built and before it is first shown. A table is data ({object name, kind, id, English default});
// ApplyCaptions walks it and sets each named object's text, so that a message file in another
// language translates the whole form. Derived forms apply their base's table first, then their own.
#pragma once

#include <QObject>
#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

enum class TCaptionKind {
    Caption,  // the form's title (empty object name), a label, button, group box, menu, action, ...
    Hint,     // the tool tip and status tip of a control or action
    Category, // the category of an action (kept as its "category" property)
    Title,    // the title of a file dialog or folder picker the form keeps as a named object
    Item,     // the text of item Index of a list box or combo box, which the form already holds
};

struct TCaption {
    constexpr TCaption(const char* object, TCaptionKind kind, int id, const char* text, int index = 0)
        : Object(object), Kind(kind), Id(id), Default(text), Index(index)
    {
    }
    const char* Object; // objectName of the control, action or component; "" for the form itself
    TCaptionKind Kind;
    int Id;
    const char* Default;
    int Index; // the item of an Item entry
};

// Sets every entry of the table on the form. Entries naming an object (or list item) the form does not have are
// skipped (a test checks each table against its form). Returns the number of entries applied.
int ApplyCaptions(QObject* form, std::span<const TCaption> table);
inline int ApplyCaptions(QObject* form, std::initializer_list<TCaption> table)
{
    return ApplyCaptions(form, std::span<const TCaption>(table.begin(), table.size()));
}

// The entries of the table whose object (or list item) the form does not have (for tests of the tables).
std::vector<const TCaption*> MissingCaptionTargets(QObject* form, std::span<const TCaption> table);

// The text the entry's property of the form shows now (empty when the target is missing); of a
// menu item's caption, the part before a tab (the shortcut shown beside it).
QString CaptionText(QObject* form, const TCaption& entry);

// The toolbar customising's own texts (object name = the string's name, e.g. "dxSBAR_CLOSE"), and
// one of them translated. The texts with "%s" are filled with SubstituteText, never as a format.
extern const std::span<const TCaption> ToolbarStrings;
QString ToolbarString(const char* name);

// The text of a menu entry (an action or a menu's title) that shows a name from outside the
// message table, such as a file's path or a window's caption, as it is: each "&" doubled, so that
// none becomes a shortcut mark, and each tab, which would begin the column of the entry's key, a
// blank. A name is shortened before, never after: a cut could part a doubled "&".
QString MenuEntryText(const QString& name);
