// Small helpers the note editor's dialogs share: named controls (caption tables and tests find
// them by name) and the value of a spin edit that may be empty.
#pragma once

#include "foundation/ui/ZarnSpinEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QString>

#include <optional>

namespace NEDialogControls {

template <class TControl> TControl* Named(QWidget* parent, const char* name)
{
    auto* control = new TControl(parent);
    control->setObjectName(name);
    return control;
}

inline QLabel* Label(QWidget* parent, const char* name)
{
    return Named<QLabel>(parent, name);
}

// A spin edit with its range, step and decimals; it shows the lowest value.
inline ZarnSpin::TZarnSpinEdit* Spin(QWidget* parent, const char* name, double minimum, double maximum,
                                     double increment, int precision)
{
    auto* edit = Named<ZarnSpin::TZarnSpinEdit>(parent, name);
    edit->SetMaxValue(maximum);
    edit->SetMinValue(minimum);
    edit->SetIncrement(increment);
    edit->SetPrecision(precision);
    edit->setMinimumWidth(90);
    edit->SetValue(minimum);
    return edit;
}

// Empty text: no value; otherwise the edit's (clamped) value.
inline std::optional<double> OptionalValue(const ZarnSpin::TZarnSpinEdit* edit)
{
    if (edit->Text().trimmed().isEmpty())
        return std::nullopt;
    return edit->GetValue();
}

inline void ShowOptional(ZarnSpin::TZarnSpinEdit* edit, const std::optional<double>& value)
{
    if (value)
        edit->SetValue(*value);
    else
        edit->SetText(QString());
}

} // namespace NEDialogControls
