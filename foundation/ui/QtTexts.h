// The texts the toolkit shows on its own (key names beside menu items, the colour dialog, the
// standard buttons of its dialogs) taken from the message table, so that they follow the
// program's language like every form's captions. Texts the table does not name are left to the
// toolkit's own translation (TToolkitTexts), or stay its English.
#pragma once

#include <QLocale>
#include <QTranslator>

class TQtTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The message id of one of the toolkit's texts (its translation context and English text), or 0.
int QtTextId(const char* context, const char* sourceText);

// The code of the language the message table speaks ("en", "de"), as the toolkit names its own
// translation files.
QString ToolkitLanguageCode();

// Loads the toolkit's own translation of its dialogs (the file dialogs and the like) for the
// language of the message table from the folder, by default the toolkit's translations folder.
// False, and the toolkit keeps its English texts, when there is no such file.
bool LoadToolkitTranslation(QTranslator& translator, const QString& folder = QString());

// The locale of the message table's language: the system's when it speaks that language (so that
// its country's forms stay), else the language's own ("de" writes German dates and numbers); the
// system's when the table names no language the toolkit knows.
QLocale ToolkitLocale();

// Both translators of the toolkit's texts, installed for the lifetime of the object: the toolkit's
// own translation under the message table's texts, so that where both name a text, the table wins.
// For as long, the toolkit's default locale is the table's (ToolkitLocale), so that what it writes
// by its locale (month and day names, decimal signs, the file dialogs' dates and sizes) follows the
// program's language too; the previous default comes back with the object's end.
// The message table is read once per run, so the language chosen in the language manager takes
// effect at the next start, for these texts as for all others.
class TToolkitTexts {
public:
    explicit TToolkitTexts(const QString& folder = QString());
    ~TToolkitTexts();
    TToolkitTexts(const TToolkitTexts&) = delete;
    TToolkitTexts& operator=(const TToolkitTexts&) = delete;

    bool HasToolkitTranslation() const { return ToolkitLoaded; }

private:
    QTranslator Toolkit;
    TQtTextTranslator Table;
    bool ToolkitLoaded = false;
    QLocale PreviousLocale; // the default locale before the object
};
