/*
 * Common parts of the settings dialogs: two dialog bases, guarded reading of controls, makers of
 * named widgets and a bitmap area. TItemsDialog works on a copy: Execute loads the listed keys
 * into Work and fills the controls, and only AcceptItems writes them back to the caller.
 * ReadControls turns an exception, such as the one from SpinValue, into a message and false.
 */
#include "settings/ui/DialogParts.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TGenOptions::TGenOptions(QWidget* parent) : TBasicOptions(parent)
{
    Presets = new TPresetFrame(this);
    Presets->setObjectName("Presets");
    // The dialog's own layout has no margins (the client area and the bottom bar fill it): the
    // frame keeps the margins of the client area's pages so that its box lines up with them.
    Presets->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                                style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    // Index 1 puts the frame right after the layout's first item; a layout of another type is left
    // alone.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(1, Presets);
}

bool TItemsDialog::Execute(halgdat& data)
{
    Caller = &data;
    CopyItems(data, Work, Keys);
    DataToControls();
    const bool accepted = exec() == QDialog::Accepted;
    // The caller's data is borrowed only while the dialog runs; clearing the pointer keeps a later
    // AcceptItems from writing to it.
    Caller = nullptr;
    return accepted;
}

void TItemsDialog::ResetItems()
{
    // Defaults come from a fresh halgdat and go to Work only, so cancelling still leaves the
    // caller's data unchanged.
    CopyItems(halgdat(), Work, Keys);
    DataToControls();
}

void TItemsDialog::AcceptItems()
{
    // Copied before closing, so code reacting to accept() already sees the new values.
    if (Caller)
        CopyItems(Work, *Caller, Keys);
    accept();
}

// Items not named in keys keep their values in the target.
void CopyItems(const halgdat& from, halgdat& to, std::span<const char* const> keys)
{
    for (const char* key : keys)
        to.GetItem(key).SetValue(from.GetItem(key).GetValue());
}

// Nothing is rolled back: what reading stored before the exception stays stored. A range_error
// shows its own text, anything else the general message.
bool ReadControls(const std::function<void()>& reading)
{
    try {
        reading();
        return true;
    } catch (const std::range_error& error) {
        ShowExceptionError(error);
    } catch (...) {
        ShowError(TranslateText("Incorrect Value in Dialog", 10179));
    }
    return false;
}

double SpinValue(const TZarnSpinEdit* edit)
{
    // Throws rather than returning a substitute, so call it inside ReadControls.
    if (!edit->HoldsNumber())
        throw TIncorrectValue();
    return edit->GetValue();
}

QString Tr(int id, const char* text)
{
    return QString::fromUtf8(TranslateText(text, id));
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QCheckBox* NewCheck(QWidget* parent, const char* name)
{
    return NewNamed<QCheckBox>(parent, name);
}

QRadioButton* NewRadio(QWidget* parent, const char* name)
{
    return NewNamed<QRadioButton>(parent, name);
}

QPushButton* NewButton(QWidget* parent, const char* name)
{
    return NewNamed<QPushButton>(parent, name);
}

QComboBox* NewList(QWidget* parent, const char* name)
{
    return NewNamed<QComboBox>(parent, name);
}

QGroupBox* NewGroup(QWidget* parent, const char* name)
{
    return NewNamed<QGroupBox>(parent, name);
}

QWidget* NewPage(QTabWidget* tabs, const char* name)
{
    QWidget* page = NewNamed<QWidget>(tabs, name);
    // The title starts empty, and pages appear in the order of the calls.
    tabs->addTab(page, QString());
    return page;
}

QSlider* NewTrackBar(QWidget* parent, const char* name, int minimum, int maximum, int tick)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(minimum, maximum);
    bar->setTickInterval(tick);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setPageStep(tick);
    return bar;
}

TZarnSpinEdit* NewSpin(QWidget* parent, const char* name, double minimum, double maximum, int precision)
{
    auto* edit = new TZarnSpinEdit(parent);
    edit->setObjectName(name);
    edit->SetMaxValue(maximum);
    edit->SetMinValue(minimum);
    edit->SetPrecision(precision);
    // Any precision above 0 steps by 0.1, so two decimals do too.
    edit->SetIncrement(precision > 0 ? 0.1 : 1);
    edit->setMinimumWidth(80);
    edit->SetValue(minimum);
    return edit;
}

TBitmapArea::TBitmapArea(QWidget* parent, const char* name, int bitmapWidth, int bitmapHeight)
    : QWidget(parent), Bitmap(bitmapWidth, bitmapHeight, QImage::Format_RGB32)
{
    setObjectName(name);
    // A new QImage holds uninitialised pixels, so it is filled before the first paint.
    Bitmap.fill(Qt::white);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget;
    // stretching the bitmap over rect() does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBitmapArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), Bitmap);
    for (const TGuide& guide : Guides) {
        painter.setPen(QPen(Qt::gray, 1, guide.Dotted ? Qt::DotLine : Qt::SolidLine));
        // Guides are drawn on the widget, not into the bitmap, so stretching does not thicken
        // them. Fraction 0.5 at height 201 gives row 100.
        const int y = static_cast<int>(height() * guide.Fraction);
        painter.drawLine(0, y, width(), y);
    }
}

void TBitmapArea::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(event);
}

// Unless mouse tracking is on, Qt sends moves only while a button is held.
void TBitmapArea::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void TBitmapArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDoubleClick)
        OnDoubleClick(event);
}
