/*
 * Builds a fixed-size about dialog in code and opens its contact links. The constructor makes and
 * names the labels, places them over a background picture, applies the caption table and sets the
 * version line; only then does it measure itself and paint the picture to that size. A click runs
 * the function stored in the link label, which calls the dialog's click method and from there
 * OpenLink, where an opener shared by the whole program, if set, takes the place of
 * OpenWebAddress.
 */
#include "app/ui/AboutBox.h"

#include "app/ProgramVersion.h"
#include "foundation/ui/Shell.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Each name but the empty one is also the object name the constructor gives a label; keep the two
// in step.
constexpr TCaption AboutBoxTable[] = {
    {"", TCaptionKind::Caption, 1, "About"},
    {"Label15", TCaptionKind::Caption, 8, "Support:"},
    {"Label17", TCaptionKind::Caption, 9, "Mail:"},
    {"Label12", TCaptionKind::Caption, 10, "Forum:"},
    {"KestrumLbl", TCaptionKind::Caption, 1036, "Kestrum"},
    {"VendryLbl", TCaptionKind::Caption, 1037, "Vendry"},
};

std::function<bool(const std::string&)>& LinkOpener()
{
    static std::function<bool(const std::string&)> opener;
    return opener;
}

// The opener is looked up at each click, so one set while a box is open takes effect at once.
void OpenLink(const std::string& target)
{
    if (LinkOpener())
        LinkOpener()(target);
    else
        OpenWebAddress(target);
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// A clickable, underlined label with a hand cursor.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(QWidget* parent, const char* name, const QString& text, std::function<void()> click)
        : QLabel(text, parent), Click(std::move(click))
    {
        setObjectName(QString::fromLatin1(name));
        setCursor(Qt::PointingHandCursor);
        // The label's font and palette can't be changed in place, so copies are altered and set
        // back.
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette blue = palette();
        blue.setColor(QPalette::WindowText, QColor(0x1a, 0x3f, 0xa0));
        setPalette(blue);
    }

protected:
    // Click must not be empty, since calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent*) override { Click(); }

private:
    std::function<void()> Click;
};

// The stretched background picture: a soft gradient with a band in the program's colour.
QPixmap BackgroundPicture(QSize size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0xf4, 0xf8, 0xff));
    gradient.setColorAt(1, QColor(0xc8, 0xda, 0xf0));
    // A new QPixmap has undefined contents, so the gradient has to cover all of it; the band is
    // painted afterwards to stay visible.
    painter.fillRect(picture.rect(), gradient);
    painter.fillRect(QRect(0, 0, 8, size.height()), QColor(0x3a, 0x9f, 0xcf));
    return picture;
}

} // namespace

const std::span<const TCaption> AboutBoxCaptions(AboutBoxTable);

void TranslateAboutBox(TAboutBox* form)
{
    ApplyCaptions(form, AboutBoxCaptions);
}

// Applies to every box, open or not; an empty function brings back the default.
void TAboutBox::SetLinkOpener(std::function<bool(const std::string&)> opener)
{
    LinkOpener() = std::move(opener);
}

TAboutBox::TAboutBox(QWidget* parent, const std::string& fileVersion) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("About"));

    // Made before content, so it lies below it in the stacking order; the two later share one grid
    // cell.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);

    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(28, 22, 28, 22);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);

    TitleLabel = NewLabel(content, "TitleLabel", QStringLiteral("ZARN - Orvalen System"));
    QFont title = TitleLabel->font();
    title.setPointSizeF(title.pointSizeF() * 1.7);
    title.setBold(true);
    TitleLabel->setFont(title);
    KestrumLbl = NewLabel(content, "KestrumLbl", QStringLiteral("Kestrum"));
    VendryLbl = NewLabel(content, "VendryLbl", QStringLiteral("Vendry"));
    QFont edition = KestrumLbl->font();
    edition.setPointSizeF(edition.pointSizeF() * 1.3);
    edition.setItalic(true);
    KestrumLbl->setFont(edition);
    VendryLbl->setFont(edition);
    VerLabel = NewLabel(content, "VerLabel", QString::fromLatin1(DesignedVersionText));

    Label17 = NewLabel(content, "Label17", QStringLiteral("Mail:"));
    Label15 = NewLabel(content, "Label15", QStringLiteral("Support:"));
    Label14 = NewLabel(content, "Label14", QStringLiteral("Web:"));
    Label12 = NewLabel(content, "Label12", QStringLiteral("Forum:"));
    Label10 = new TLinkLabel(content, "Label10", QString::fromLatin1(MailAddress), [this] { Label10Click(); });
    Label7 = new TLinkLabel(content, "Label7", QString::fromLatin1(SupportAddress), [this] { Label7Click(); });
    Label11 = new TLinkLabel(content, "Label11", QString::fromLatin1(WebAddress), [this] { Label11Click(); });
    Label13 = new TLinkLabel(content, "Label13", QString::fromLatin1(ForumAddress), [this] { Label13Click(); });

    // The rows come out as title 0, editions 1, version 2, an empty gap of 14 pixels 3, and links
    // 4 to 7.
    int row = 0;
    grid->addWidget(TitleLabel, row++, 0, 1, 2);
    // The two edition labels share one place; this build shows its own.
    grid->addWidget(KestrumLbl, row, 0, 1, 2);
    grid->addWidget(VendryLbl, row++, 0, 1, 2);
    grid->addWidget(VerLabel, row++, 0, 1, 2);
    grid->setRowMinimumHeight(row++, 14);
    const std::pair<QLabel*, QLabel*> links[] = {
        {Label17, Label10}, {Label15, Label7}, {Label14, Label11}, {Label12, Label13}};
    for (const auto& [caption, link] : links) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(link, row++, 1);
    }
    grid->setColumnStretch(1, 1);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1, 0, 0);
    layout->addWidget(content, 0, 0);

    // Comes after the labels have their names and before the size is measured, so that the dialog
    // fits the final wording.
    TranslateAboutBox(this);
    KestrumLbl->show();
    VendryLbl->hide();

    // An empty argument means the build's own version; an empty line leaves DesignedVersionText in
    // the label.
    const std::string line = ProgramVersionLine(fileVersion.empty() ? GetProgramFileVersion() : fileVersion);
    if (!line.empty())
        VerLabel->setText(QString::fromStdString(line));

    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // Image1 has no picture until now, so the texts alone decide the size; the picture is then
    // drawn at exactly that size and does not enlarge the dialog.
    Image1->setPixmap(BackgroundPicture(sizeHint()));
}

// The two mail constants hold bare addresses, so the scheme is added at the click; the web and
// forum constants already carry theirs.
void TAboutBox::Label10Click()
{
    OpenLink(std::string("mailto:") + MailAddress);
}

void TAboutBox::Label7Click()
{
    OpenLink(std::string("mailto:") + SupportAddress);
}

void TAboutBox::Label11Click()
{
    OpenLink(WebAddress);
}

void TAboutBox::Label13Click()
{
    OpenLink(ForumAddress);
}

void ShowAboutBox(QWidget* parent)
{
    // exec returns only when the box has closed, so the box can live on the stack.
    TAboutBox box(parent);
    box.exec();
}
