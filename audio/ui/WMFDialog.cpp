#include "audio/ui/WMFDialog.h"

#include "foundation/Msgs.h"
#include "foundation/ui/Shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

const char* const TWMFDialog::PlayerAddress = "https://ffmpeg.org/";
const char* const TWMFDialog::RedistributablesAddress = "https://ffmpeg.org/download.html";

namespace {

// Lets a label act as a web link: a click opens its address.
class TLinkClick : public QObject {
public:
    TLinkClick(QLabel* label, std::function<void()> open) : QObject(label), open(std::move(open))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open;
};

QLabel* MakeLink(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet("color: blue; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

TWMFDialog::TWMFDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(400, 185);

    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlayerLink = MakeLink(this);
    RedistLink = MakeLink(this);
    new TLinkClick(PlayerLink, [this] { OpenLink(QString::fromUtf8(PlayerAddress)); });
    new TLinkClick(RedistLink, [this] { OpenLink(QString::fromUtf8(RedistributablesAddress)); });

    BottomPanel = new QWidget(this);
    BottomPanel->setFixedHeight(64);
    OKBtn = new QPushButton(BottomPanel);
    HelpBtn = new QPushButton(BottomPanel);
    CancelBtn = new QPushButton(BottomPanel);
    OKBtn->setDefault(true);
    CancelBtn->hide();
    auto* buttons = new QHBoxLayout(BottomPanel);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(HelpBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    connect(OKBtn, &QPushButton::clicked, this, &TWMFDialog::OKBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TWMFDialog::HelpBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TWMFDialog::CancelBtnClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->addWidget(Label1, 1);
    layout->addWidget(PlayerLink);
    layout->addWidget(RedistLink);
    layout->addWidget(BottomPanel);

    TranslateWMFDialog(*this);
}

void TWMFDialog::OpenLink(const QString& address)
{
    ShellOpen(address.toStdString());
}

void TWMFDialog::OKBtnClick()
{
    accept();
}

void TWMFDialog::HelpBtnClick()
{
    emit helpRequested(0);
}

void TWMFDialog::CancelBtnClick()
{
    reject();
}

void TranslateWMFDialog(TWMFDialog& dialog)
{
    auto text = [](const char* english, int id) { return QString::fromUtf8(TranslateText(english, id)); };
    dialog.setWindowTitle(text("No WMA support", 454));
    // The stored text breaks its lines with CR LF; a label wants only the line feeds.
    dialog.Label1->setText(text("You need Windows Media version 9.0 or higher to open this file.\r\n\r\n"
                                "Please, download and install recent Windows Media Player or Windows Media "
                                "Redistributables.",
                                457)
                               .remove(QLatin1Char('\r')));
    dialog.RedistLink->setText(text("Download WM Redistributables", 455));
    dialog.PlayerLink->setText(text("Download Windows Media Player", 456));
    dialog.HelpBtn->setText(text("Help", 26));
    dialog.OKBtn->setText(text("OK", 28));
    dialog.CancelBtn->setText(text("Cancel", 30));
}
