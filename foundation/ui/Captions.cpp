/*
 * Writes translated texts from a table onto the objects of a form, and reads them back.
 * ApplyCaptions finds each entry's object by name, translates the default through its id and hands
 * the text to the setter for the entry's kind. SetCaption and GetCaption try the types in the same
 * order, so what one writes the other finds in the same property. MissingCaptionTargets tells
 * which entries ApplyCaptions would skip. ToolbarString serves texts looked up by name alone, and
 * MenuEntryText prepares names that come from outside the table.
 */
#include "foundation/ui/Captions.h"

#include "foundation/Msgs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <string_view>
#include <vector>

namespace {

// A null or empty name means the form itself. Otherwise the search goes through all descendants,
// so a name used twice in a form yields just one of the objects.
QObject* FindTarget(QObject* form, const char* name)
{
    if (!name || !*name)
        return form;
    return form->findChild<QObject*>(QString::fromUtf8(name));
}

// The tab widget that shows the widget as one of its pages, or null.
QTabWidget* PageTabs(QWidget* widget)
{
    // QTabWidget keeps its pages inside an inner stacked widget, so the tab widget is the page's
    // grandparent, not its parent. The indexOf test turns away other widgets that lie at the same
    // depth.
    QWidget* parent = widget->parentWidget();
    auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr;
    return tabs && !widget->isWindow() && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

// The casts go from the particular to the general: menus, buttons, labels, group boxes and text
// edits are widgets too, so the plain QWidget branch has to stay behind them or it would set their
// window title instead. An object that is neither an action nor a widget keeps the text as its
// "caption" property.
void SetCaption(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target)) {
        // A menu item that shows its command's key after a tab keeps showing it.
        const qsizetype tab = action->text().indexOf(QLatin1Char('\t'));
        // An action showing "Open\tCtrl+O" has its tab at 4; given the caption "Load" it becomes
        // "Load\tCtrl+O".
        action->setText(tab < 0 ? text : text + action->text().mid(tab));
    } else if (auto* menu = qobject_cast<QMenu*>(target))
        menu->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(target))
        group->setTitle(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(target))
        edit->setPlainText(text);
    else if (auto* widget = qobject_cast<QWidget*>(target)) {
        // A page of a tab widget shows its caption on its tab.
        if (QTabWidget* tabs = PageTabs(widget))
            tabs->setTabText(tabs->indexOf(widget), text);
        else
            widget->setWindowTitle(text);
    } else
        target->setProperty("caption", text);
}

// Actions and plain widgets get the text twice, once for the tip at the mouse and once for the
// status bar. Menus are tested before QWidget because they are widgets as well.
void SetHint(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(text);
        action->setStatusTip(text);
    } else if (auto* menu = qobject_cast<QMenu*>(target)) {
        // A menu's hint is its entry's status text; as a tip of its own it would show over every
        // item the mouse rests on.
        menu->menuAction()->setStatusTip(text);
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        widget->setToolTip(text);
        widget->setStatusTip(text);
    } else
        target->setProperty("hint", text);
}

// An object that is neither a list nor a combo box has no items. With three items, 0 to 2 pass
// while 3 and -1 fail.
bool HasItem(QObject* target, int index)
{
    if (auto* list = qobject_cast<QListWidget*>(target))
        return index >= 0 && index < list->count();
    if (auto* combo = qobject_cast<QComboBox*>(target))
        return index >= 0 && index < combo->count();
    return false;
}

// Needs HasItem to have passed for the same index: QListWidget::item returns null outside the
// list, and the result is used here without a test.
void SetItem(QObject* target, int index, const QString& text)
{
    if (auto* list = qobject_cast<QListWidget*>(target))
        list->item(index)->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(target))
        combo->setItemText(index, text);
}

// Mirrors SetCaption branch by branch. A type added to one needs its branch in the other, or the
// text would be read from a property that was not written.
QString GetCaption(QObject* target)
{
    if (auto* action = qobject_cast<QAction*>(target))
        return action->text().section(QLatin1Char('\t'), 0, 0); // a tab starts the shown shortcut
    if (auto* menu = qobject_cast<QMenu*>(target))
        return menu->title();
    if (auto* button = qobject_cast<QAbstractButton*>(target))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(target))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(target))
        return group->title();
    if (auto* edit = qobject_cast<QTextEdit*>(target))
        return edit->toPlainText();
    if (auto* widget = qobject_cast<QWidget*>(target)) {
        if (QTabWidget* tabs = PageTabs(widget))
            return tabs->tabText(tabs->indexOf(widget));
        return widget->windowTitle();
    }
    return target->property("caption").toString();
}

} // namespace

// Entries are applied in table order, so of two entries for the same property of one object the
// later one stays. The result counts entries, not objects.
int ApplyCaptions(QObject* form, std::span<const TCaption> table)
{
    int applied = 0;
    for (const TCaption& entry : table) {
        QObject* target = FindTarget(form, entry.Object);
        // An Item entry needs its item as well as its object, since items are only renamed here
        // and not added.
        if (!target || (entry.Kind == TCaptionKind::Item && !HasItem(target, entry.Index)))
            continue;
        const QString text = QString::fromUtf8(TranslateText(entry.Default, entry.Id));
        switch (entry.Kind) {
        case TCaptionKind::Caption:
            SetCaption(target, text);
            break;
        case TCaptionKind::Hint:
            SetHint(target, text);
            break;
        // Category and Title are kept as properties only; setProperty makes a dynamic one when the
        // object declares none by that name.
        case TCaptionKind::Category:
            target->setProperty("category", text);
            break;
        case TCaptionKind::Title:
            target->setProperty("title", text);
            break;
        case TCaptionKind::Item:
            SetItem(target, entry.Index, text);
            break;
        }
        ++applied;
    }
    return applied;
}

// The returned pointers lead into the caller's table, which has to outlive them.
std::vector<const TCaption*> MissingCaptionTargets(QObject* form, std::span<const TCaption> table)
{
    std::vector<const TCaption*> missing;
    for (const TCaption& entry : table) {
        QObject* target = FindTarget(form, entry.Object);
        // Has to stay the same condition as in ApplyCaptions, or the list would no longer match
        // the entries skipped there.
        if (!target || (entry.Kind == TCaptionKind::Item && !HasItem(target, entry.Index)))
            missing.push_back(&entry);
    }
    return missing;
}

QString CaptionText(QObject* form, const TCaption& entry)
{
    QObject* target = FindTarget(form, entry.Object);
    if (!target)
        return {};
    switch (entry.Kind) {
    case TCaptionKind::Caption:
        return GetCaption(target);
    // SetHint writes tool tip and status tip alike, so reading one is enough; of a menu it sets
    // only the entry's status tip.
    case TCaptionKind::Hint:
        if (auto* action = qobject_cast<QAction*>(target))
            return action->toolTip();
        if (auto* menu = qobject_cast<QMenu*>(target))
            return menu->menuAction()->statusTip();
        if (auto* widget = qobject_cast<QWidget*>(target))
            return widget->toolTip();
        return target->property("hint").toString();
    case TCaptionKind::Category:
        return target->property("category").toString();
    case TCaptionKind::Title:
        return target->property("title").toString();
    case TCaptionKind::Item:
        if (!HasItem(target, entry.Index))
            return {};
        if (auto* list = qobject_cast<QListWidget*>(target))
            return list->item(entry.Index)->text();
        // HasItem has passed and the object is no list, so it must be a combo box and the cast
        // cannot give null.
        return qobject_cast<QComboBox*>(target)->itemText(entry.Index);
    }
    // Reached only when Kind holds a value outside the enumerators.
    return {};
}

namespace {

using K = TCaptionKind;

// The strings of the toolbar customising, by the names the toolbar library gave them.
constexpr TCaption ToolbarStringTable[] = {
    {"dxSBAR_LOOKUPDIALOGOK", K::Caption, 28, "OK"},
    {"dxSBAR_LOOKUPDIALOGCANCEL", K::Caption, 30, "Cancel"},
    {"dxSBAR_DIALOGOK", K::Caption, 28, "OK"},
    {"dxSBAR_DIALOGCANCEL", K::Caption, 30, "Cancel"},
    {"dxSBAR_WANTTORESETTOOLBAR", K::Caption, 11100,
     "Are you sure you want to reset the changes made to the '%s' toolbar?"},
    {"dxSBAR_WANTTORESETUSAGEDATA", K::Caption, 11101,
     "This will delete the record of the commands you've used in this application and restore the default set of "
     "visible commands to the menus and toolbars. It will not undo any explicit customizations.   Are you sure you "
     "want to proceed?"},
    {"dxSBAR_WANTTODELETETOOLBAR", K::Caption, 11105, "Are you sure you want to delete the '%s' toolbar?"},
    {"dxSBAR_WANTTODELETECATEGORY", K::Caption, 11106, "Are you sure you want to delete the '%s' category?"},
    {"dxSBAR_WANTTOCLEARCOMMANDS", K::Caption, 11107,
     "Are you sure you want to delete all commands in the '%s' category?"},
    {"dxSBAR_RECURSIVESUBITEMS", K::Caption, 11108, "You cannot create recursive subitems"},
    {"dxSBAR_COMMANDNAMECANNOTBEBLANK", K::Caption, 11109, "A command name cannot be blank. Please enter a name."},
    {"dxSBAR_TOOLBAREXISTS", K::Caption, 11110, "A toolbar named '%s' already exists. Type another name."},
    {"dxSBAR_RECURSIVEGROUPS", K::Caption, 11111, "You cannot create recursive groups"},
    {"dxSBAR_DEFAULTCATEGORYNAME", K::Caption, 29, "Default"},
    {"dxSBAR_DELETE", K::Caption, 1002, "Delete"},
    {"dxSBAR_CLEAR", K::Caption, 39, "Clear"},
    {"dxSBAR_OK", K::Caption, 28, "OK"},
    {"dxSBAR_CANCEL", K::Caption, 30, "Cancel"},
    {"dxSBAR_TABSHEET1", K::Caption, 11112, "Toolbars"},
    {"dxSBAR_TABSHEET2", K::Caption, 11113, "Commands"},
    {"dxSBAR_TABSHEET3", K::Caption, 187, "Options"},
    {"dxSBAR_TOOLBARS", K::Caption, 11112, "Toolbars"},
    {"dxSBAR_TNEW", K::Caption, 11114, "&New..."},
    {"dxSBAR_TRENAME", K::Caption, 11115, "R&ename..."},
    {"dxSBAR_TDELETE", K::Caption, 640, "&Delete"},
    {"dxSBAR_TRESET", K::Caption, 11116, "&Reset..."},
    {"dxSBAR_CLOSE", K::Caption, 436, "Close"},
    {"dxSBAR_CAPTION", K::Caption, 11117, "Customize"},
    {"dxSBAR_CATEGORIES", K::Caption, 11118, "Categories:"},
    {"dxSBAR_COMMANDS", K::Caption, 11119, "Commands:"},
    {"dxSBAR_DESCRIPTION", K::Caption, 11120, "Description"},
    {"dxSBAR_CUSTOMIZE", K::Caption, 11121, "&Customize..."},
    {"dxSBAR_ADDREMOVEBUTTONS", K::Caption, 11122, "&Add or Remove Buttons"},
    {"dxSBAR_MOREBUTTONS", K::Caption, 11123, "More Buttons"},
    {"dxSBAR_RESETTOOLBAR", K::Caption, 11124, "&Reset Toolbar"},
    {"dxSBAR_TOOLBARNEWNAME", K::Caption, 11125, "Custom"},
    {"dxSBAR_TOOLBARADD", K::Caption, 11126, "Add Toolbar"},
    {"dxSBAR_TOOLBARRENAME", K::Caption, 11127, "Rename Toolbar"},
    {"dxSBAR_TOOLBARNAME", K::Caption, 11128, "&Toolbar name:"},
    {"dxSBAR_PERSMENUSANDTOOLBARS", K::Caption, 11129, "Personalized Menus and Toolbars  "},
    {"dxSBAR_MENUSSHOWRECENTITEMS", K::Caption, 11130, "Menus show recently used commands first"},
    {"dxSBAR_SHOWFULLMENUSAFTERDELAY", K::Caption, 11131, "Show full menus after a short delay"},
    {"dxSBAR_RESETUSAGEDATA", K::Caption, 11132, "&Reset my usage data"},
    {"dxSBAR_OTHEROPTIONS", K::Caption, 11133, "Other"},
    {"dxSBAR_LARGEICONS", K::Caption, 329, "Large Icons"},
    {"dxSBAR_HINTOPT1", K::Caption, 11134, "Show ToolTips on toolbars"},
    {"dxSBAR_HINTOPT2", K::Caption, 11135, "Show shortcut keys in ToolTips"},
    {"dxSBAR_MENUANIMATIONS", K::Caption, 11136, "&Menu animations:"},
    {"dxSBAR_MENUANIM1", K::Caption, 197, "(None)"},
    {"dxSBAR_MENUANIM2", K::Caption, 11138, "Random"},
    {"dxSBAR_MENUANIM3", K::Caption, 11139, "Unfold"},
    {"dxSBAR_MENUANIM4", K::Caption, 11140, "Slide"},
    {"dxSBAR_MENUANIM5", K::Caption, 11141, "Fade"},
};

} // namespace

// The extern declaration in the header gives this constant external linkage; const alone would
// keep it local to this source. The span only points at the table, which lives as long as the
// program.
const std::span<const TCaption> ToolbarStrings(ToolbarStringTable);

// Walks the table from the top, comparing characters and not pointers, and translates the first
// match. An unknown name comes back unchanged. The name must not be null, since it is compared as
// a string.
QString ToolbarString(const char* name)
{
    for (const TCaption& entry : ToolbarStrings)
        if (std::string_view(entry.Object) == name)
            return QString::fromUtf8(TranslateText(entry.Default, entry.Id));
    return QString::fromUtf8(name);
}

// "R&D\tplan" becomes "R&&D plan". Run it just once on a name: a second pass would double the
// marks again to "&&&&".
QString MenuEntryText(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}
