// A colour combo box: the standard colours and a "Custom..." entry that runs a colour dialog. It keeps
// the selected colour in a field of its own and reports every selection the user makes (OnSelect).
// Cancelling the colour dialog keeps the colour shown before.
#pragma once

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QPointer>

class TColorCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TColorCombo(QWidget* parent = nullptr);

    // The colour stored in the control; setting a different one selects it in the box.
    QColor GetSelectedColor() const { return SelectedColor; }
    void SetSelectedColor(const QColor& color);
    // The colour of the box's current entry.
    QColor Selected() const;

    // The dialog for custom colours (not owned); made on first use when none is set.
    void SetColorDialog(QColorDialog* dialog) { ColorDialog = dialog; }
    QColorDialog* GetColorDialog() const { return ColorDialog; }

    // Runs the colour dialog preset with the stored colour; true when the user confirmed, and then
    // the custom entry shows the chosen colour and is selected. On cancel the old colour stays.
    bool PickCustomColor();

    static constexpr int CustomIndex = 0;

signals:
    void OnSelect();

protected:
    // Shows the dialog; true with the colour when confirmed (tests answer it without a window).
    virtual bool RunColorDialog(QColor& color);

private:
    void ParentSelect(int index);
    void SelectColor(const QColor& color);

    QColor SelectedColor = Qt::black;
    QPointer<QColorDialog> ColorDialog; // goes with the window it stands above
};
