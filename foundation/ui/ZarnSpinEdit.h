// A numeric edit with up/down buttons: a floating-point value, limits (equal limits mean no limit),
// a step and a number of decimals. Unlike QDoubleSpinBox it keeps what the user types until the
// field is left (then the text is rewritten from the clamped value, unless an empty field is
// allowed), refuses characters that cannot be part of a number with a beep, turns ',' and '.' into
// the locale's decimal separator, and passes Enter and Esc on to the dialog.
#pragma once

#include <QAbstractSpinBox>

namespace ZarnSpin {

class TZarnSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TZarnSpinEdit(QWidget* parent = nullptr);

    // Read: the text's number, clamped (an empty text with AllowEmpty, or a text that is not a
    // number, reads as MinValue). Write: the text becomes the clamped number with Precision decimals.
    double GetValue() const;
    // Whether the text is a finite number; "inf", "nan", "1e999", letters and an empty text are not.
    // Whoever reads the value where a wrong text must not pass as MinValue asks this first.
    bool HoldsNumber() const;
    void SetValue(double value);
    double CheckValue(double value) const;

    double GetMinValue() const { return MinValue; }
    double GetMaxValue() const { return MaxValue; }
    void SetMinValue(double value); // above MaxValue becomes MaxValue; a lower value is raised
    void SetMaxValue(double value); // below MinValue becomes MinValue; a higher value is lowered
    double GetIncrement() const { return Increment; }
    void SetIncrement(double value); // 0 is ignored
    int GetPrecision() const { return Precision; }
    void SetPrecision(int value);
    bool GetEditorEnabled() const { return EditorEnabled; }
    void SetEditorEnabled(bool enabled) { EditorEnabled = enabled; }
    bool GetAllowEmpty() const { return AllowEmpty; }
    void SetAllowEmpty(bool allow) { AllowEmpty = allow; }
    bool GetAutoSelect() const { return AutoSelect; }
    void SetAutoSelect(bool select) { AutoSelect = select; }

    QString Text() const;
    void SetText(const QString& text);

    // Value plus or minus Increment; a beep on a read-only edit.
    virtual void UpClick();
    virtual void DownClick();
    // Whether a typed character is taken, given the current text: digits, signs, one decimal
    // separator and control characters; a blank only with AllowEmpty; nothing printable when the
    // editor is disabled.
    virtual bool IsValidChar(QChar ch) const;

    void stepBy(int steps) override;

signals:
    void OnChange(); // the text changed

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString Format(double value) const;
    double RawValue() const; // the text's number, unclamped
    bool ParseText(double& value) const;

    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1;
    int Precision = 2;
    bool EditorEnabled = true;
    bool AllowEmpty = false;
    bool AutoSelect = true;
};

} // namespace ZarnSpin
