// Caption tables: every text a form shows is set from the message table once, after the form is
// built and before it is first shown. A table is data ({object name, kind, id, English default});
// ApplyCaptions walks it and sets each named object's text, so that a message file in another
// language translates the whole form. Derived forms apply their base's table first, then their own.
#pragma once

#include <QObject>

#include <initializer_list>
#include <span>
#include <vector>

enum class TCaptionKind {
    Caption,  // the form's title (empty object name), a label, button, group box, menu, action, ...
    Hint,     // the tool tip and status tip of a control or action
    Category, // the category of an action (kept as its "category" property)
    Title,    // the title of a file dialog or folder picker the form keeps as a named object
};

struct TCaption {
    const char* Object; // objectName of the control, action or component; "" for the form itself
    TCaptionKind Kind;
    int Id;
    const char* Default;
};

// Sets every entry of the table on the form. Entries naming an object the form does not have are
// skipped (a test checks each table against its form). Returns the number of entries applied.
int ApplyCaptions(QObject* form, std::span<const TCaption> table);
inline int ApplyCaptions(QObject* form, std::initializer_list<TCaption> table)
{
    return ApplyCaptions(form, std::span<const TCaption>(table.begin(), table.size()));
}

// The entries of the table whose object the form does not have (for tests of the tables).
std::vector<const TCaption*> MissingCaptionTargets(QObject* form, std::span<const TCaption> table);
