/*
 * Fills a combo box with a custom entry and sixteen standard colours, and keeps a stored colour
 * beside it. Each entry carries its colour as item data, and the lookups compare that data, not
 * the text. A user's choice comes in through activated to ParentSelect, which runs the dialog for
 * the custom entry, stores the colour and emits OnSelect; SetSelectedColor changes the box without
 * that signal.
 */
#include "foundation/ui/ColorCombo.h"

#include "foundation/Msgs.h"
#include "foundation/ui/WindowOwner.h"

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
    // An outline drawn with a one-pixel pen covers one pixel more than the width given, so 15
    // reaches all 16 pixels.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// A text of the message table: its English default and id.
struct TText {
    const char* Text;
    int Id;
};
constexpr TText Tr(const char* text, int id)
{
    return {text, id};
}

// The names are shown in the list, so they come from the message table.
struct TNamedColor {
    TText Name;
    QRgb Rgb;
};

constexpr TNamedColor StandardColors[] = {
    {Tr("Black", 12901), 0x000000}, {Tr("Maroon", 12902), 0x800000},  {Tr("Green", 12903), 0x008000},
    {Tr("Olive", 12904), 0x808000}, {Tr("Navy", 12905), 0x000080},    {Tr("Purple", 12906), 0x800080},
    {Tr("Teal", 12907), 0x008080},  {Tr("Gray", 12908), 0x808080},    {Tr("Silver", 12909), 0xC0C0C0},
    {Tr("Red", 12910), 0xFF0000},   {Tr("Lime", 12911), 0x00FF00},    {Tr("Yellow", 12912), 0xFFFF00},
    {Tr("Blue", 12913), 0x0000FF},  {Tr("Fuchsia", 12914), 0xFF00FF}, {Tr("Aqua", 12915), 0x00FFFF},
    {Tr("White", 12916), 0xFFFFFF},
};

} // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent)
{
    addItem(Swatch(SelectedColor), QString::fromUtf8(TranslateText("Custom...", 12900)), SelectedColor);
    for (const TNamedColor& color : StandardColors)
        addItem(Swatch(QColor(color.Rgb)), QString::fromUtf8(TranslateText(color.Name.Text, color.Name.Id)),
                QColor(color.Rgb));
    // Entry 1 is black, the initial SelectedColor, so box and field agree from the start.
    setCurrentIndex(1);
    connect(this, &QComboBox::activated, this, &TColorCombo::ParentSelect);
}

QColor TColorCombo::Selected() const
{
    return currentData().value<QColor>();
}

void TColorCombo::SelectColor(const QColor& color)
{
    // The search starts behind the custom entry, so a standard colour gets its named entry;
    // another one is put into the custom entry.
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
    OpenAboveAsker(ColorDialog, this);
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
        // The user's click may already have made the custom entry current, so the box goes back to
        // the stored colour.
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
    // Selected() reads the entry's data, which PickCustomColor has just replaced if the custom
    // entry was chosen.
    SelectedColor = Selected();
    emit OnSelect();
}
