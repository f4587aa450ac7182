#include "foundation/ui/Captions.h"

#include "foundation/Msgs.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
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
        QWidget* parent = widget->parentWidget();
        auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(widget) >= 0 && !widget->isWindow())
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
        }
        ++applied;
    }
    return applied;
}

std::vector<const TCaption*> MissingCaptionTargets(QObject* form, std::span<const TCaption> table)
{
    std::vector<const TCaption*> missing;
    for (const TCaption& entry : table)
        if (!FindTarget(form, entry.Object))
            missing.push_back(&entry);
    return missing;
}
