/*
 * Builds a small dialog with an explanation and two labels that behave as web links. Each link
 * gets a TLinkClick event filter, which turns a left click into a call of OpenLink with that
 * link's address. The texts come from the caption table and are put in by TranslateWMFDialog once
 * the labels exist.
 */
#include "audio/ui/WMFDialog.h"

#include "foundation/ui/Shell.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

const char* const TWMFDialog::PlayerAddress = "https://ffmpeg.org/";
const char* const TWMFDialog::RedistributablesAddress = "https://ffmpeg.org/download.html";

namespace {

// Object names as the table names them: Label2 is the explanation (member Label1), Label1 the
// player link and Label11 the redistributables link.
constexpr TCaption WMFDialogTable[] = {
    {"", TCaptionKind::Caption, 454, "No WMA support"},
    {"Label11", TCaptionKind::Caption, 455, "Download WM Redistributables"},
    {"Label1", TCaptionKind::Caption, 456, "Download Windows Media Player"},
    {"Label2", TCaptionKind::Caption, 457,
     "You need Windows Media version 9.0 or higher to open this file.\n\n"
     "Please, download and install recent Windows Media Player or Windows Media Redistributables."},
};

// Lets a label act as a web link: a click opens its address.
class TLinkClick : public QObject {
public:
    // The label becomes the parent and deletes this object with itself, so the creator need not
    // keep a pointer.
    TLinkClick(QLabel* label, std::function<void()> open) : QObject(label), open(std::move(open))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Acts on the release of the left button and consumes the event; everything else takes
            // the normal path.
            open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open;
};

// Gives the label only the look of a link; the click is added by TLinkClick.
QLabel* MakeLink(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet("color: blue; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

const std::span<const TCaption> WMFDialogCaptions(WMFDialogTable);

TWMFDialog::TWMFDialog(QWidget* parent) : TSmallDialog(parent)
{
    Label1 = new QLabel(ClientArea);
    Label1->setObjectName("Label2");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlayerLink = MakeLink(ClientArea, "Label1");
    RedistLink = MakeLink(ClientArea, "Label11");
    // The lambda calls the virtual OpenLink at the time of the click, so an override in a derived
    // class takes effect.
    new TLinkClick(PlayerLink, [this] { OpenLink(QString::fromUtf8(PlayerAddress)); });
    new TLinkClick(RedistLink, [this] { OpenLink(QString::fromUtf8(RedistributablesAddress)); });
    CancelBtn->hide();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(16, 12, 16, 0);
    // The explanation takes the spare height. The links are aligned left and stay as wide as their
    // text, so a click beside them opens nothing.
    layout->addWidget(Label1, 1);
    layout->addWidget(PlayerLink, 0, Qt::AlignLeft);
    layout->addWidget(RedistLink, 0, Qt::AlignLeft);

    // Comes last because the captions are matched to the labels by object name.
    TranslateWMFDialog(*this);
}

void TWMFDialog::OpenLink(const QString& address)
{
    OpenWebAddress(address.toStdString());
}

void TranslateWMFDialog(TWMFDialog& dialog)
{
    // Must run before the clean-up below, which works on the text this puts into the label.
    ApplyCaptions(&dialog, WMFDialogCaptions);
    // A message file may break the lines with CR LF; a label wants only the line feeds.
    dialog.Label1->setText(dialog.Label1->text().remove(QLatin1Char('\r')));
}
