// The program's one instance of each small note-editor dialog, made on first use (or all at once
// by CreateNESmallDialogs) and destroyed when the application quits, and the window hooks that
// reach them.
#pragma once

class TQuantizeForm;
class TEditLengthForm;
class TNotePropertyForm;
class TNEDefNoteAttributesForm;
class TNENoteAttributesForm;
class TNENoteFilterForm;

TQuantizeForm& QuantizeForm();
TEditLengthForm& EditLengthForm();
TNotePropertyForm& NotePropertyForm();
TNEDefNoteAttributesForm& NEDefNoteAttributesForm();
TNENoteAttributesForm& NENoteAttributesForm();
TNENoteFilterForm& NENoteFilterForm();

void CreateNESmallDialogs();
// Fills the dialog hooks of the note-editor plug-in (GetNEWindowHooks) with these dialogs.
void InstallNESmallDialogs();
