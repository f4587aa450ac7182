#include "foundation/ui/ColorCombo.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

struct TNamedColor {
    const char* Name;
    QRgb Rgb;
};

constexpr TNamedColor StandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

} // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent)
{
    addItem(Swatch(SelectedColor), QStringLiteral("Custom..."), SelectedColor);
    for (const TNamedColor& color : StandardColors)
        addItem(Swatch(QColor(color.Rgb)), QString::fromUtf8(color.Name), QColor(color.Rgb));
    setCurrentIndex(1);
    connect(this, &QComboBox::activated, this, &TColorCombo::ParentSelect);
}

QColor TColorCombo::Selected() const
{
    return currentData().value<QColor>();
}

void TColorCombo::SelectColor(const QColor& color)
{
    for (int i = 1; i < count(); ++i)
        if (itemData(i).value<QColor>() == color) {
            setCurrentIndex(i);
            return;
        }
    setItemData(CustomIndex, color);
    setItemIcon(CustomIndex, Swatch(color));
    setCurrentIndex(CustomIndex);
}

void TColorCombo::SetSelectedColor(const QColor& color)
{
    if (color == SelectedColor)
        return;
    SelectedColor = color;
    SelectColor(color);
}

bool TColorCombo::RunColorDialog(QColor& color)
{
    if (!ColorDialog)
        ColorDialog = new QColorDialog(parentWidget() ? parentWidget() : this);
    ColorDialog->setCurrentColor(color);
    if (ColorDialog->exec() != QDialog::Accepted)
        return false;
    color = ColorDialog->selectedColor();
    return color.isValid();
}

bool TColorCombo::PickCustomColor()
{
    QColor color = SelectedColor;
    if (!RunColorDialog(color)) {
        SelectColor(SelectedColor);
        return false;
    }
    setItemData(CustomIndex, color);
    setItemIcon(CustomIndex, Swatch(color));
    setCurrentIndex(CustomIndex);
    return true;
}

void TColorCombo::ParentSelect(int index)
{
    if (index == CustomIndex && !PickCustomColor())
        return;
    SelectedColor = Selected();
    emit OnSelect();
}
