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

#include <vector>

namespace {

QObject* FindTarget(QObject* form, const char* name)
{
    if (!name || !*name)
        return form;
    return form->findChild<QObject*>(QString::fromUtf8(name));
}

// The tab widget that shows the widget as one of its pages, or null.
QTabWidget* PageTabs(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr;
    return tabs && !widget->isWindow() && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

void SetCaption(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* menu = qobject_cast<QMenu*>(target))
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

void SetHint(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(text);
        action->setStatusTip(text);
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        widget->setToolTip(text);
        widget->setStatusTip(text);
    } else
        target->setProperty("hint", text);
}

bool HasItem(QObject* target, int index)
{
    if (auto* list = qobject_cast<QListWidget*>(target))
        return index >= 0 && index < list->count();
    if (auto* combo = qobject_cast<QComboBox*>(target))
        return index >= 0 && index < combo->count();
    return false;
}

void SetItem(QObject* target, int index, const QString& text)
{
    if (!HasItem(target, index))
        return;
    if (auto* list = qobject_cast<QListWidget*>(target))
        list->item(index)->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(target))
        combo->setItemText(index, text);
}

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

int ApplyCaptions(QObject* form, std::span<const TCaption> table)
{
    int applied = 0;
    for (const TCaption& entry : table) {
        QObject* target = FindTarget(form, entry.Object);
        if (!target)
            continue;
        const QString text = QString::fromUtf8(TranslateText(entry.Default, entry.Id));
        switch (entry.Kind) {
        case TCaptionKind::Caption:
            SetCaption(target, text);
            break;
        case TCaptionKind::Hint:
            SetHint(target, text);
            break;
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

std::vector<const TCaption*> MissingCaptionTargets(QObject* form, std::span<const TCaption> table)
{
    std::vector<const TCaption*> missing;
    for (const TCaption& entry : table) {
        QObject* target = FindTarget(form, entry.Object);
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
    case TCaptionKind::Hint:
        if (auto* action = qobject_cast<QAction*>(target))
            return action->toolTip();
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
        return qobject_cast<QComboBox*>(target)->itemText(entry.Index);
    }
    return {};
}
