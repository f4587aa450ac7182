/*
 * Keeps a number as the text of a line edit: no numeric value is stored beside it, so each read
 * parses the text and each write formats it again. Typed keys are filtered one at a time, while
 * pasted or assigned text goes in unfiltered and is judged only when it is parsed. Steps, changed
 * limits and leaving the field all write through SetValue, which clamps and then rounds to
 * Precision decimals.
 */
#include "foundation/ui/ZarnSpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ZarnSpin {

namespace {

QChar DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.at(0);
}

} // namespace

TZarnSpinEdit::TZarnSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    // Set before the connection below, so the starting text sends no OnChange.
    lineEdit()->setText("0");
    connect(lineEdit(), &QLineEdit::textChanged, this, &TZarnSpinEdit::OnChange);
}

QString TZarnSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TZarnSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

double TZarnSpinEdit::CheckValue(double value) const
{
    if (MaxValue == MinValue)
        return value;
    // std::clamp needs its limits in order; SetMinValue and SetMaxValue both keep MinValue at or
    // below MaxValue.
    return std::clamp(value, MinValue, MaxValue);
}

bool TZarnSpinEdit::ParseText(double& value) const
{
    // Typed separators are already the locale's; a pasted ',' or '.' counts as one too.
    QString text = Text().trimmed();
    // The parser takes only '.' as the decimal point, so "1,5" is read as 1.5, while "1.234,5"
    // ends up with two points and is no number.
    text.replace(DecimalSeparator(), QChar('.'));
    text.replace(QChar(','), QChar('.'));
    bool ok = false;
    value = text.toDouble(&ok);
    // "inf" and "nan" are numbers to the parser, not to an edit.
    return ok && std::isfinite(value);
}

bool TZarnSpinEdit::HoldsNumber() const
{
    double value = 0;
    return ParseText(value);
}

// Falling back to exactly MinValue also means that neither limit setter finds a wrong text out of
// range, so both leave it as typed.
double TZarnSpinEdit::RawValue() const
{
    double value = 0;
    return ParseText(value) ? value : MinValue;
}

double TZarnSpinEdit::GetValue() const
{
    return CheckValue(RawValue());
}

QString TZarnSpinEdit::Format(double value) const
{
    QString text = QString::number(value, 'f', Precision);
    return text.replace(QChar('.'), DecimalSeparator());
}

void TZarnSpinEdit::SetValue(double value)
{
    SetText(Format(CheckValue(value)));
}

void TZarnSpinEdit::SetMinValue(double value)
{
    // Equal limits must not hold the new minimum down: from 0 and 0, SetMinValue(5) gives 5 and 5,
    // and SetMaxValue(10) then gives the range 5 to 10.
    MinValue = value > MaxValue && MaxValue != MinValue ? MaxValue : value;
    if (MaxValue < MinValue)
        MaxValue = MinValue; // keep the limits ordered (equal limits: no limit)
    if (RawValue() < MinValue)
        SetValue(MinValue);
}

void TZarnSpinEdit::SetMaxValue(double value)
{
    MaxValue = value < MinValue ? MinValue : value;
    if (MaxValue != MinValue && RawValue() > MaxValue)
        SetValue(MaxValue);
}

void TZarnSpinEdit::SetIncrement(double value)
{
    if (value != 0)
        Increment = value;
}

void TZarnSpinEdit::SetPrecision(int value)
{
    value = std::clamp(value, 0, 15);
    // Going on would rewrite the text, and a text that is no number would become MinValue.
    if (value == Precision)
        return;
    Precision = value;
    SetValue(GetValue());
}

void TZarnSpinEdit::UpClick()
{
    if (isReadOnly())
        QApplication::beep();
    else
        SetValue(GetValue() + Increment);
}

void TZarnSpinEdit::DownClick()
{
    if (isReadOnly())
        QApplication::beep();
    else
        SetValue(GetValue() - Increment);
}

// Goes through the virtual clicks one step at a time, so an override sees each step and each
// result is clamped and rounded before the next.
void TZarnSpinEdit::stepBy(int steps)
{
    for (; steps > 0; --steps)
        UpClick();
    for (; steps < 0; ++steps)
        DownClick();
}

QAbstractSpinBox::StepEnabled TZarnSpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

bool TZarnSpinEdit::IsValidChar(QChar ch) const
{
    if (ch == ' ')
        return AllowEmpty;
    if (ch.unicode() < 32)
        return ch != '\r' && ch != '\n' && (EditorEnabled || ch != '\b');
    if (!EditorEnabled)
        return false;
    if (ch == DecimalSeparator()) {
        const QString text = Text();
        QString unselected = text;
        // Typing replaces the selection, so a separator inside it does not count: with ".5"
        // selected in "1.5", a new separator is accepted.
        if (lineEdit()->hasSelectedText())
            unselected.remove(lineEdit()->selectionStart(), lineEdit()->selectedText().size());
        return !unselected.contains(ch);
    }
    return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9');
}

void TZarnSpinEdit::keyPressEvent(QKeyEvent* event)
{
    if (!EditorEnabled &&
        (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
         event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace)) {
        QApplication::beep();
        return;
    }
    if ((event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) && isReadOnly())
        return;
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).unicode() >= 32 && !(event->modifiers() & Qt::ControlModifier)) {
        QChar ch = text.at(0);
        if (ch == ',' || ch == '.')
            ch = DecimalSeparator();
        if (!IsValidChar(ch)) {
            QApplication::beep();
            return;
        }
        // The event still carries the character as typed, so the base class would enter the wrong
        // one; the replaced separator is inserted here and the event ends.
        if (ch != text.at(0)) {
            if (!isReadOnly())
                lineEdit()->insert(QString(ch));
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TZarnSpinEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}

void TZarnSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // A text that is no number stays as typed, so that reading the form can report it rather than
    // take MinValue silently (leaving a field is also how a click on OK begins).
    if (!AllowEmpty && HoldsNumber())
        SetValue(GetValue());
    // Comes after the rewrite because the base class emits editingFinished here, and its listeners
    // should find the clamped text.
    QAbstractSpinBox::focusOutEvent(event);
}

void TZarnSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (EditorEnabled)
        QAbstractSpinBox::contextMenuEvent(event);
}

} // namespace ZarnSpin
