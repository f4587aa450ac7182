#include "foundation/ui/ColorCombo.h"

#include "foundation/Msgs.h"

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
    int Id;
    QRgb Rgb;
};

// The names are shown in the list, so they come from the message table.
constexpr TNamedColor StandardColors[] = {
    {"Black", 12901, 0x000000},  {"Maroon", 12902, 0x800000},  {"Green", 12903, 0x008000}, {"Olive", 12904, 0x808000},
    {"Navy", 12905, 0x000080},   {"Purple", 12906, 0x800080},  {"Teal", 12907, 0x008080},  {"Gray", 12908, 0x808080},
    {"Silver", 12909, 0xC0C0C0}, {"Red", 12910, 0xFF0000},     {"Lime", 12911, 0x00FF00},  {"Yellow", 12912, 0xFFFF00},
    {"Blue", 12913, 0x0000FF},   {"Fuchsia", 12914, 0xFF00FF}, {"Aqua", 12915, 0x00FFFF},  {"White", 12916, 0xFFFFFF},
};

} // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent)
{
    addItem(Swatch(SelectedColor), QString::fromUtf8(TranslateText("Custom...", 12900)), SelectedColor);
    for (const TNamedColor& color : StandardColors)
        addItem(Swatch(QColor(color.Rgb)), QString::fromUtf8(TranslateText(color.Name, color.Id)), QColor(color.Rgb));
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
