// The small equalizer picture of the main window's status bar: the gain curve mirrored by the
// equalizer window into an 84 x 51 bitmap, stretched over the control. A click shows the window.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class TEqualizerPicture : public QWidget {
    Q_OBJECT
public:
    explicit TEqualizerPicture(QWidget* parent = nullptr);

    QImage Bitmap;
    // Run on a click; by default the equalizer plug-in's Show without a modal loop.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
