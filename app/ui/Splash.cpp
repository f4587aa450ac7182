#include "app/ui/Splash.h"

#include "app/ProgramVersion.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TLogoForm::TLogoForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LogoForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("helpContext", HelpContext);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x80, 0xFF, 0xFF)); // 0xFFFF80 in blue-green-red order
    setPalette(background);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(SplashPicture());
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
    setFixedSize(Image1->pixmap().size());

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(ShowTimeMs);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TLogoForm::Timer1Timer);

    // Every modal window of the program is seen before it shows.
    qApp->installEventFilter(this);

    // Showing a window may run events of start-up that wait in a nested loop (an error box about the
    // settings): the timer starts only once the form is on the screen, so that it cannot close and
    // free the form in the middle of being shown.
    show();
    repaint();
    Constructing = false;
    if (Dismissed)
        close(); // a modal window came while the form was being shown
    else
        Timer1->start();
}

void TLogoForm::Timer1Timer()
{
    Timer1->stop();
    close();
}

void TLogoForm::Image1Click()
{
    Timer1->stop();
    close();
}

void TLogoForm::Dismiss()
{
    if (Dismissed)
        return;
    Dismissed = true;
    Timer1->stop();
    qApp->removeEventFilter(this);
    hide();
    // Freed only once the constructor is through (a nested loop of the modal window could
    // otherwise free it in the middle of being made).
    if (!Constructing)
        close();
}

bool TLogoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        return true;
    }
    // The show event comes before the window is on the screen.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && window->isModal())
            Dismiss();
    }
    return QWidget::eventFilter(watched, event);
}

void ShowMainWindowWithSplash(QWidget* mainWindow)
{
    mainWindow->show();
    new TLogoForm;
}

QPixmap TLogoForm::SplashPicture()
{
    QPixmap picture(480, 270);
    picture.fill(QColor(0x80, 0xFF, 0xFF));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 270);
    gradient.setColorAt(0, QColor(0x80, 0xFF, 0xFF));
    gradient.setColorAt(1, QColor(0x3a, 0x9f, 0xcf));
    painter.fillRect(picture.rect(), gradient);
    // A stave with a few notes.
    painter.setPen(QPen(QColor(0x1f, 0x3f, 0x6f, 120), 2));
    for (int i = 0; i < 5; ++i)
        painter.drawLine(30, 170 + i * 12, 450, 170 + i * 12);
    painter.setBrush(QColor(0x1f, 0x3f, 0x6f));
    const int notes[][2] = {{90, 212}, {150, 200}, {210, 188}, {270, 194}, {330, 176}, {390, 182}};
    for (const auto& note : notes) {
        painter.drawEllipse(QPoint(note[0], note[1]), 8, 6);
        painter.drawLine(note[0] + 7, note[1], note[0] + 7, note[1] - 38);
    }
    QFont title = painter.font();
    title.setPixelSize(64);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x1f, 0x3f, 0x6f));
    painter.drawText(QRect(0, 30, 480, 80), Qt::AlignCenter, QStringLiteral("ZARN"));
    QFont subtitle = title;
    subtitle.setPixelSize(18);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.drawText(QRect(0, 105, 480, 30), Qt::AlignCenter, QStringLiteral("Orvalen System  \u00b7  Kestrum"));
    const std::string line = ProgramVersionLine(GetProgramFileVersion());
    subtitle.setPixelSize(12);
    painter.setFont(subtitle);
    painter.drawText(QRect(0, 240, 470, 24), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(line));
    return picture;
}
