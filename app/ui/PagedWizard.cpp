#include "app/ui/PagedWizard.h"

#include "foundation/ui/WindowOwner.h"

#include <QEventLoop>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The picture of the left panel: the program's colours with a few notes on a stave.
QPixmap WizardPicture(int width, int height)
{
    QPixmap picture(width, height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(0x80, 0xFF, 0xFF));
    gradient.setColorAt(1, QColor(0x2a, 0x7f, 0xb8));
    painter.fillRect(picture.rect(), gradient);
    QFont title = painter.font();
    title.setPixelSize(38);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x1f, 0x3f, 0x6f));
    painter.drawText(QRect(0, 24, width, 50), Qt::AlignCenter, QStringLiteral("ZARN"));
    const int top = height / 2;
    painter.setPen(QPen(QColor(0x1f, 0x3f, 0x6f, 110), 1.5));
    for (int i = 0; i < 5; ++i)
        painter.drawLine(12, top + i * 10, width - 12, top + i * 10);
    painter.setBrush(QColor(0x1f, 0x3f, 0x6f));
    const int notes[][2] = {{34, 35}, {66, 25}, {98, 15}, {130, 20}};
    for (const auto& note : notes) {
        painter.drawEllipse(QPoint(note[0], top + note[1]), 6, 4);
        painter.drawLine(note[0] + 5, top + note[1], note[0] + 5, top + note[1] - 30);
    }
    return picture;
}

} // namespace

TPagedWizard::TPagedWizard(QWidget* parent) : TWizardForm(parent)
{
    Image->setPixmap(WizardPicture(LeftPanel->width(), 396));
    Image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

void TPagedWizard::SetHandlers(THandler back, THandler next, THandler cancel, THandler finish)
{
    SetBackHandler(std::move(back));
    SetNextHandler(std::move(next));
    SetFinishHandler(std::move(finish));
    SetCancelHandler(std::move(cancel));
    FocusForwardButton();
}

void TPagedWizard::SetModalResult(int result)
{
    if (ResultSet)
        return;
    Result = result;
    ResultSet = true;
    FormClose();
    if (Loop)
        Loop->exit();
}

void TPagedWizard::done(int result)
{
    // Accept and reject of the frame come after the Finish or Cancel handler set the result.
    SetModalResult(result == QDialog::Accepted ? WizardResultOk : WizardResultCancel);
    // Ended, it goes at once, as every dialog does, not only once its loop returns (a loop opened
    // inside its own may still run): closed, it is closed, and the program's quit is not refused by
    // a wizard that is over.
    hide();
}

int TPagedWizard::RunModal()
{
    Result = 0;
    ResultSet = false;
    FormShow();
    setWindowModality(Qt::ApplicationModal);
    ShowAsAsked(this);
    QEventLoop loop;
    Loop = &loop;
    if (!ResultSet)
        loop.exec(QEventLoop::DialogExec);
    Loop = nullptr;
    hide();
    return Result;
}
