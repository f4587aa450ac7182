#include "foundation/ui/QtTexts.h"

#include "foundation/Msgs.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstring>

namespace {

// A text of the message table: the toolkit's English text, also the default of the id.
struct TText {
    const char* Text;
    int Id;
};
constexpr TText Tr(const char* text, int id)
{
    return {text, id};
}

struct TQtText {
    const char* Context; // the toolkit's translation context
    TText Message;
};

constexpr TQtText QtTexts[] = {
    // Key names, as the menus show a command's key beside it.
    {"QShortcut", Tr("Ctrl", 12917)},
    {"QShortcut", Tr("Shift", 12918)},
    {"QShortcut", Tr("Alt", 12919)},
    {"QShortcut", Tr("Num", 12920)},
    {"QShortcut", Tr("Del", 12921)},
    {"QShortcut", Tr("Home", 12923)},
    {"QShortcut", Tr("End", 12924)},
    {"QShortcut", Tr("Space", 12925)},
    {"QShortcut", Tr("Backspace", 12926)},
    {"QShortcut", Tr("Return", 12927)},
    {"QShortcut", Tr("Enter", 12928)},
    // The colour dialog of the colour boxes and track colours.
    {"QColorDialog", Tr("Select Color", 12933)},
    {"QColorDialog", Tr("&Basic colors", 12934)},
    {"QColorDialog", Tr("&Custom colors", 12935)},
    {"QColorDialog", Tr("&Add to Custom Colors", 12936)},
    {"QColorDialog", Tr("&Pick Screen Color", 12937)},
    {"QColorDialog", Tr("Hu&e:", 12938)},
    {"QColorDialog", Tr("&Sat:", 12939)},
    {"QColorDialog", Tr("&Val:", 12940)},
    {"QColorDialog", Tr("&Red:", 12941)},
    {"QColorDialog", Tr("&Green:", 12942)},
    {"QColorDialog", Tr("Bl&ue:", 12943)},
    {"QColorDialog", Tr("A&lpha channel:", 12944)},
    {"QColorDialog", Tr("&HTML:", 12945)},
    // The question of every save dialog before it replaces a file.
    {"QFileDialog", Tr("%1 already exists.\nDo you want to replace it?", 13220)},
    // The pop-up menu of every edit box and spin box, with the program's own editing texts.
    {"QLineEdit", Tr("&Undo", 489)},
    {"QLineEdit", Tr("&Redo", 493)},
    {"QLineEdit", Tr("Cu&t", 532)},
    {"QLineEdit", Tr("&Copy", 529)},
    {"QLineEdit", Tr("&Paste", 535)},
    {"QLineEdit", Tr("Delete", 12946)},
    {"QLineEdit", Tr("Select All", 12947)},
    {"QAbstractSpinBox", Tr("&Select All", 12922)},
    {"QAbstractSpinBox", Tr("&Step up", 12948)},
    {"QAbstractSpinBox", Tr("Step &down", 12949)},
    // The standard buttons of the toolkit's dialogs and of the program's message boxes.
    {"QPlatformTheme", Tr("OK", 28)},
    {"QPlatformTheme", Tr("Cancel", 30)},
    {"QPlatformTheme", Tr("Help", 26)},
    {"QPlatformTheme", Tr("Close", 436)},
    {"QPlatformTheme", Tr("&Yes", 12929)},
    {"QPlatformTheme", Tr("&No", 12930)},
    {"QPlatformTheme", Tr("N&o to All", 12931)},
};

} // namespace

int QtTextId(const char* context, const char* sourceText)
{
    if (!context || !sourceText)
        return 0;
    for (const TQtText& entry : QtTexts)
        if (std::strcmp(entry.Message.Text, sourceText) == 0 && std::strcmp(entry.Context, context) == 0)
            return entry.Message.Id;
    return 0;
}

QString TQtTextTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    const int id = QtTextId(context, sourceText);
    if (!id)
        return QString();
    // A null result lets the toolkit's own translation answer, or keep its English text: so does a
    // table without the text (it hands the English text itself back).
    const char* text = TranslateText(sourceText, id);
    return text == sourceText ? QString() : QString::fromUtf8(text);
}

QString ToolkitLanguageCode()
{
    return QString::fromUtf8(TranslateText("en", 12960)).trimmed();
}

bool LoadToolkitTranslation(QTranslator& translator, const QString& folder)
{
    const QString code = ToolkitLanguageCode();
    // A code that could name a file elsewhere is no language code.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        code.contains(QLatin1Char('.')))
        return false;
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    return translator.load(QStringLiteral("qtbase_") + code, from);
}

QLocale ToolkitLocale()
{
    const QLocale system = QLocale::system();
    const QString code = ToolkitLanguageCode();
    if (code.isEmpty())
        return system;
    const QLocale language(code);
    if (language.language() == QLocale::C || language.language() == QLocale::AnyLanguage)
        return system;
    return system.language() == language.language() ? system : language;
}

TToolkitTexts::TToolkitTexts(const QString& folder)
{
    QLocale::setDefault(ToolkitLocale());
    // The translator installed last is asked first: the toolkit's own file goes in before the table.
    ToolkitLoaded = LoadToolkitTranslation(Toolkit, folder);
    if (ToolkitLoaded)
        QCoreApplication::installTranslator(&Toolkit);
    QCoreApplication::installTranslator(&Table);
}

TToolkitTexts::~TToolkitTexts()
{
    QCoreApplication::removeTranslator(&Table);
    if (ToolkitLoaded)
        QCoreApplication::removeTranslator(&Toolkit);
    QLocale::setDefault(PreviousLocale);
}
