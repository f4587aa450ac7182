// Pieces the settings dialogs share: TGenOptions (the option dialog with an inline preset frame
// above its buttons), small factories for named controls, the bitmap area that the equalizer draws
// into, and the one way a dialog reads its controls into a working copy and reports a refused value.
#pragma once

#include "foundation/AlgData.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/PresetFrame.h"
#include "foundation/ui/ZarnSpinEdit.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

using ZarnSpin::TZarnSpinEdit;

class TGenOptions : public TBasicOptions {
    Q_OBJECT
public:
    explicit TGenOptions(QWidget* parent = nullptr);
    TPresetFrame* Presets;
};

// An option dialog that edits some items of the caller's recognition settings: Execute copies them
// into the working copy, shows the controls and runs the dialog; only AcceptItems (OK) copies them
// back; ResetItems (Default) takes them from freshly built settings.
class TItemsDialog : public TBasicOptions {
    Q_OBJECT
public:
    // True unless the dialog ended with Cancel.
    bool Execute(halgdat& data);
    virtual void DataToControls() = 0;
    halgdat Work;

protected:
    TItemsDialog(QWidget* parent, std::span<const char* const> keys) : TBasicOptions(parent), Keys(keys) {}
    void ResetItems();
    void AcceptItems();

private:
    std::span<const char* const> Keys;
    halgdat* Caller = nullptr;
};

// Copies the items of the keys (range-checked) from one settings object to another.
void CopyItems(const halgdat& from, halgdat& to, std::span<const char* const> keys);

// The program's one instance of a dialog, made on first use and destroyed when the application quits.
template <class Form> Form& ProgramForm()
{
    static QPointer<Form> form;
    if (!form) {
        form = new Form();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return *form;
}

// A failure of a control that carries no message of its own (a spin edit whose text is no number).
class TIncorrectValue : public std::exception {
public:
    const char* what() const noexcept override { return "Incorrect Value in Dialog"; }
};

// Runs the reading; a range_error (an item refusing a value) shows its text, any other failure
// "Incorrect Value in Dialog" (10179), both under the caption "Error". True when nothing failed.
bool ReadControls(const std::function<void()>& reading);

// The value of a spin edit, or TIncorrectValue when its text is no number. Values are clamped to
// the edit's range as the edit itself reads them.
double SpinValue(const TZarnSpinEdit* edit);

// Factories: each control gets its object name (caption tables and tests find it by that name).
template <class TControl> TControl* NewNamed(QWidget* parent, const char* name)
{
    auto* control = new TControl(parent);
    control->setObjectName(name);
    return control;
}
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text = {});
QCheckBox* NewCheck(QWidget* parent, const char* name);
QRadioButton* NewRadio(QWidget* parent, const char* name);
QPushButton* NewButton(QWidget* parent, const char* name);
QComboBox* NewList(QWidget* parent, const char* name);
QGroupBox* NewGroup(QWidget* parent, const char* name);
// A page appended to the tab control; its tab caption comes from the form's caption table.
QWidget* NewPage(QTabWidget* tabs, const char* name);
// A horizontal track bar with ticks below.
QSlider* NewTrackBar(QWidget* parent, const char* name, int minimum, int maximum, int tick);
TZarnSpinEdit* NewSpin(QWidget* parent, const char* name, double minimum, double maximum, int precision = 0);

// The text of a message by id (TranslateText), as a QString.
QString Tr(int id, const char* text);

// A picture of a small fixed bitmap stretched over the control, with mouse handlers.
class TBitmapArea : public QWidget {
    Q_OBJECT
public:
    TBitmapArea(QWidget* parent, const char* name, int bitmapWidth, int bitmapHeight);

    QImage Bitmap;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnDoubleClick;
    // Lines drawn over the bitmap at these fractions of the height (dotted when the flag is set).
    struct TGuide {
        double Fraction;
        bool Dotted;
    };
    std::vector<TGuide> Guides;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
