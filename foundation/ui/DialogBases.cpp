/*
 * Builds the program's base dialogs: one with a bar of buttons, two made from it, a wizard of
 * pages and a shared prompt for one line of text. They derive from TPlacedDialog, which places a
 * dialog as the program shows it: the show handlers settle the size first, then PlaceDialog
 * centres it over its owner or a screen. Constructors create the named buttons before the caption
 * tables are applied, since the tables find them by those names. The wizard leaves the state of
 * its buttons to ButtonState, and UpdateButtons carries that state over to the widgets.
 */
#include "foundation/ui/DialogBases.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/WindowOwner.h"
#include "foundation/ui/WindowPlace.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr TCaption SmallDialogTable[] = {
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
    {"OKBtn", TCaptionKind::Caption, 28, "OK"},
    {"CancelBtn", TCaptionKind::Caption, 30, "Cancel"},
};

constexpr TCaption BasicOptionsTable[] = {
    {"OKBtn", TCaptionKind::Caption, 28, "OK"},
    {"DefaultBtn", TCaptionKind::Caption, 17, "Default"},
    {"CancelBtn", TCaptionKind::Caption, 30, "Cancel"},
    {"HelpBtn", TCaptionKind::Caption, 26, "Help"},
};

// The empty name in the first entry stands for the form itself and sets its window title.
constexpr TCaption WizardFormTable[] = {
    {"", TCaptionKind::Caption, 895, "Wizard"},
    {"FinishButton", TCaptionKind::Caption, 896, "Finish"},
    {"CancelButton", TCaptionKind::Caption, 30, "Cancel"},
    {"NextButton", TCaptionKind::Caption, 897, "&Next >"},
    {"HelpButton", TCaptionKind::Caption, 26, "Help"},
    {"BackButton", TCaptionKind::Caption, 898, "< &Back"},
    {"RichEditFinish", TCaptionKind::Caption, 899, "  When you click Finish..."},
};

// The object name is the key by which the caption tables find the button; it has no text until a
// table is applied.
QPushButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setMinimumWidth(90);
    return button;
}

// A dialog's client area above a bottom bar of 64 pixels.
QWidget* MakeBottomPanel(QDialog* dialog, QWidget*& clientArea)
{
    clientArea = new QWidget(dialog);
    clientArea->setObjectName("ClientArea");
    auto* panel = new QWidget(dialog);
    panel->setObjectName("BottomPanel");
    panel->setFixedHeight(64);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the client area has a stretch, so it takes up every change in height while the bar
    // stays at 64: a dialog 185 high leaves it 121.
    layout->addWidget(clientArea, 1);
    layout->addWidget(panel);
    return panel;
}

QHBoxLayout* ButtonRow(QWidget* panel)
{
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch();
    return row;
}

// KeepFixedSize: fits the window each time its layout has changed.
class TFixedSize : public QObject {
public:
    TFixedSize(QWidget* window, QSize size) : QObject(window), Window(window), Size(size)
    {
        window->installEventFilter(this);
        Fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout takes a change in before the filters see it; as the window shows, the texts set
        // since the last change are in the layout and the window is placed with its size.
        if (watched == Window &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
             event->type() == QEvent::WindowTitleChange))
            Fit();
        return false;
    }

private:
    void Fit()
    {
        // Each fit starts from Size and not from the present size, so the window shrinks back when
        // its contents do. With Size 700x460 and a layout minimum of 740x430 the result is
        // 740x460, before the title is looked at.
        QSize fit = Size;
        if (const QLayout* layout = Window->layout())
            fit = fit.expandedTo(layout->totalMinimumSize());
        // The title bar shows the whole title.
        fit.setWidth(std::max(fit.width(), TitleRoom(Window)));
        if (Window->minimumSize() != fit || Window->maximumSize() != fit)
            Window->setFixedSize(fit);
    }

    QWidget* Window;
    QSize Size;
};

Qt::WindowFlags DialogFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
        Qt::WindowCloseButtonHint;
}

} // namespace

const std::span<const TCaption> SmallDialogCaptions(SmallDialogTable);
const std::span<const TCaption> BasicOptionsCaptions(BasicOptionsTable);
const std::span<const TCaption> WizardFormCaptions(WizardFormTable);

void TranslateSmallDialog(TSmallDialog* form)
{
    ApplyCaptions(form, SmallDialogCaptions);
}

void TranslateBasicOptions(TBasicOptions* form)
{
    ApplyCaptions(form, BasicOptionsCaptions);
}

void TranslateWizardForm(TWizardForm* form)
{
    ApplyCaptions(form, WizardFormCaptions);
}

// ---------------------------------------------------------------------------------------------

QPoint DialogPlace(const QRect& over, QSize size, const QMargins& frame, const QRect& room)
{
    // Centres the client area: over a rectangle of 1000x800 at (100, 100), a size of 400x200 goes
    // to 100 + 600 / 2 = 400 across and 100 + 600 / 2 = 400 down.
    QPoint place(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
    if (room.isEmpty())
        return place;
    // QRect::right() is the last pixel inside, hence the + 1. In a room from 0 to 1919 with a
    // right frame of 8, a width of 400 may start at 1920 - 8 - 400 = 1512 at most.
    const int lastX = room.right() + 1 - frame.right() - size.width();
    const int lastY = room.bottom() + 1 - frame.bottom() - size.height();
    // The left and top limits are applied last and so win when the dialog does not fit: its title
    // bar stays in the room and the far side runs over.
    place.setX(std::max(std::min(place.x(), lastX), room.left() + frame.left()));
    place.setY(std::max(std::min(place.y(), lastY), room.top() + frame.top()));
    return place;
}

void KeepFixedSize(QWidget* window, QSize size)
{
    new TFixedSize(window, size);
}

void PlaceDialog(QDialog* dialog)
{
    const QWidget* parent = dialog->parentWidget();
    const QWidget* owner = parent && parent->window()->isVisible() ? parent->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : nullptr;
    // Without a window to open over, it opens on the screen of the mouse, as the toolkit's dialogs do.
    if (const QScreen* primary = QGuiApplication::primaryScreen();
        !owner && primary && primary->virtualSiblings().size() > 1)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = dialog->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : room;
    if (over.isEmpty())
        return;
    // When the dialog's own margins are null, those of the owner or the asking window stand in for
    // them, so that the limits still leave room for a title bar.
    QMargins frame = FrameOf(dialog);
    const QWidget* framed = owner ? owner : AskingWindow();
    if (frame.isNull() && framed)
        frame = FrameOf(framed);
    // A dialog larger than the work area is first made as small as its layout allows.
    const QSize size = FitOnWorkArea(QRect(QPoint(), dialog->size()), frame, room, SmallestFit(dialog)).size();
    dialog->setGeometry(QRect(DialogPlace(over, size, frame, room), size));
}

void TPlacedDialog::setVisible(bool visible)
{
    // Has to run before the base call, while the dialog is still hidden. exec() has set the
    // modality by then; non-modal dialogs and a repeated setVisible(true) skip it.
    if (visible && !isVisible() && windowModality() != Qt::NonModal)
        KeepAboveWindowsOnTop(this);
    QDialog::setVisible(visible);
}

// A caller that moves the dialog before showing it sets WA_Moved by that, and the dialog then
// stays where it was put.
bool TPlacedDialog::event(QEvent* event)
{
    // Only a showing by the program is placed, not the window system's bringing the dialog back.
    if (event->type() != QEvent::Show || event->spontaneous() || testAttribute(Qt::WA_Moved))
        return QDialog::event(event);
    // The toolkit's own centring stays out: it moves the frame to the place it finds for the client
    // area, and the frame is known only once the window manager has framed the dialog, so every later
    // opening would be lower by the title bar than the first.
    setAttribute(Qt::WA_Moved);
    // The base handling goes first because the showEvent of a derived dialog may change the size,
    // as TButtonBarDialog does, and the centring needs the final one.
    const bool handled = QDialog::event(event);
    PlaceDialog(this);
    // Not a place of the dialog's own: the next opening places it anew.
    setAttribute(Qt::WA_Moved, false);
    return handled;
}

// ---------------------------------------------------------------------------------------------

TButtonBarDialog::TButtonBarDialog(QWidget* parent, QSize clientSize) : TPlacedDialog(parent, DialogFlags())
{
    resize(clientSize);
    BottomPanel = MakeBottomPanel(this, ClientArea);
    OKBtn = MakeButton(BottomPanel, "OKBtn");
    HelpBtn = MakeButton(BottomPanel, "HelpBtn");
    CancelBtn = MakeButton(BottomPanel, "CancelBtn");
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TButtonBarDialog::OKBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TButtonBarDialog::HelpBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TButtonBarDialog::CancelBtnClick);
}

// The list gives the order from left to right. Call it once for a dialog: the panel can have only
// one layout, and Qt refuses a second.
void TButtonBarDialog::ArrangeButtons(std::initializer_list<QPushButton*> buttons)
{
    auto* row = ButtonRow(BottomPanel);
    for (QPushButton* button : buttons)
        row->addWidget(button);
}

void TButtonBarDialog::showEvent(QShowEvent* event)
{
    // Only a showing by the program: brought back from minimised, the dialog keeps the size the
    // user gave it.
    if (FitsContents && !event->spontaneous() && ClientArea->layout() && layout()) {
        // Activating the layout first brings in texts set since its last pass, so that the hint
        // counts them.
        layout()->activate();
        const QSize hint = layout()->totalSizeHint();
        // The width only grows, while the height follows the contents both ways, though not below
        // the layout's minimum. A dialog of 400x185 with a hint of 450x160 and a minimum height of
        // 150 becomes 450x160.
        resize(std::max(width(), hint.width()), std::max(hint.height(), layout()->totalMinimumSize().height()));
    }
    QDialog::showEvent(event);
}

void TButtonBarDialog::OKBtnClick()
{
    accept();
}

void TButtonBarDialog::CancelBtnClick()
{
    reject();
}

void TButtonBarDialog::HelpBtnClick()
{
    ShowHelpContext(HelpContext);
}

TSmallDialog::TSmallDialog(QWidget* parent) : TButtonBarDialog(parent, QSize(400, 185))
{
    ArrangeButtons({OKBtn, HelpBtn, CancelBtn});
    // Turns on the fitting in showEvent, which also needs a layout on ClientArea; without one the
    // size is left alone.
    FitsContents = true;
    TranslateSmallDialog(this);
}

TBasicOptions::TBasicOptions(QWidget* parent) : TButtonBarDialog(parent, QSize(632, 426))
{
    DefaultBtn = MakeButton(BottomPanel, "DefaultBtn");
    ArrangeButtons({OKBtn, DefaultBtn, HelpBtn, CancelBtn});
    TranslateBasicOptions(this);
}

// ---------------------------------------------------------------------------------------------

TWizardForm::TWizardForm(QWidget* parent)
    // A frame of a fixed size with a title and no buttons: the wizard ends by its own buttons.
    : TPlacedDialog(parent,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    LeftPanel = new QWidget(this);
    LeftPanel->setObjectName("LeftPanel");
    LeftPanel->setFixedWidth(170);
    LeftPanel->setAutoFillBackground(true);
    QPalette white = LeftPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    LeftPanel->setPalette(white);
    Image = new QLabel(LeftPanel);
    Image->setObjectName("Image");
    Image->setAlignment(Qt::AlignCenter);
    Image->setScaledContents(false);
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(Image);

    MainPanel = new QFrame(this);
    MainPanel->setObjectName("MainPanel");
    MainPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Pages = new QStackedLayout(MainPanel);
    PanelFinish = new QWidget(MainPanel);
    PanelFinish->setObjectName("PanelFinish");
    PanelFinish->setAutoFillBackground(true);
    PanelFinish->setPalette(white);
    RichEditFinish = new QTextEdit(PanelFinish);
    RichEditFinish->setObjectName("RichEditFinish");
    RichEditFinish->setReadOnly(true);
    // Disabled, the text takes no focus and no selection. That is why the palette below sets black
    // for the disabled group too, which would otherwise draw it in its own colour.
    RichEditFinish->setEnabled(false);
    RichEditFinish->setFrameStyle(QFrame::NoFrame);
    RichEditFinish->viewport()->setAutoFillBackground(false);
    QFont font = RichEditFinish->font();
    font.setPixelSize(17);
    RichEditFinish->setFont(font);
    QPalette black = RichEditFinish->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        black.setColor(group, QPalette::Text, Qt::black);
    RichEditFinish->setPalette(black);
    auto* finish = new QVBoxLayout(PanelFinish);
    finish->setContentsMargins(15, 15, 15, 15);
    finish->addWidget(RichEditFinish);
    // The first page added becomes the current one, so the finish page shows until ShowPage names
    // another.
    Pages->addWidget(PanelFinish);

    BottomPanel = new QFrame(this);
    BottomPanel->setObjectName("BottomPanel");
    static_cast<QFrame*>(BottomPanel)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    BottomPanel->setFixedHeight(64);
    HelpButton = MakeButton(BottomPanel, "HelpButton");
    BackButton = MakeButton(BottomPanel, "BackButton");
    NextButton = MakeButton(BottomPanel, "NextButton");
    FinishButton = MakeButton(BottomPanel, "FinishButton");
    CancelButton = MakeButton(BottomPanel, "CancelButton");
    NextButton->setDefault(true);
    auto* row = new QHBoxLayout(BottomPanel);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(HelpButton);
    row->addStretch();
    row->addWidget(BackButton);
    row->addWidget(NextButton);
    row->addSpacing(12);
    row->addWidget(FinishButton);
    row->addWidget(CancelButton);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(LeftPanel);
    middle->addWidget(MainPanel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(middle, 1);
    layout->addWidget(BottomPanel);

    // Called once the layout stands, since the first fit reads its minimum size; the captions set
    // at the end are taken in by later fits of the filter.
    KeepFixedSize(this, QSize(700, 460));

    connect(HelpButton, &QPushButton::clicked, this, &TWizardForm::HelpButtonClick);
    // Back and Next just pass the click on. Of these handlers only Finish and Cancel close the
    // wizard, and only when the ButtonState call returns true.
    connect(BackButton, &QPushButton::clicked, this, [this] { ButtonState.ClickBack(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { ButtonState.ClickNext(); });
    connect(FinishButton, &QPushButton::clicked, this, [this] {
        if (ButtonState.ClickFinish())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // The base version is named on purpose: TWizardForm::reject clicks this very button, so
        // calling it here would come round to this handler again.
        if (ButtonState.ClickCancel())
            QDialog::reject();
    });
    UpdateButtons();
    TranslateWizardForm(this);
}

void TWizardForm::AddPage(QWidget* page)
{
    Pages->addWidget(page);
}

void TWizardForm::ShowPage(QWidget* page)
{
    Pages->setCurrentWidget(page);
}

QWidget* TWizardForm::CurrentPage() const
{
    return Pages->currentWidget();
}

void TWizardForm::UpdateButtons()
{
    BackButton->setEnabled(ButtonState.IsBackEnabled());
    NextButton->setEnabled(ButtonState.IsNextEnabled());
    FinishButton->setVisible(ButtonState.IsFinishVisible());
    CancelButton->setVisible(ButtonState.IsCancelVisible());
    QPushButton* forward = ForwardButton();
    // One of the two is always the default. With no forward button the pointer is null, so Next is
    // marked even though it is disabled.
    NextButton->setDefault(forward != FinishButton);
    FinishButton->setDefault(forward == FinishButton);
}

// Next wins while it is enabled, even if Finish is visible too; null means that neither can be
// used.
QPushButton* TWizardForm::ForwardButton() const
{
    if (ButtonState.IsNextEnabled())
        return NextButton;
    if (ButtonState.IsFinishVisible())
        return FinishButton;
    return nullptr;
}

void TWizardForm::FocusForwardButton()
{
    // A field of the page shown keeps the keyboard, or the first one takes it, since Return there presses
    // the default button; only a push button takes Return for itself.
    const auto isField = [this](QWidget* w) {
        return w && w != this && !qobject_cast<QPushButton*>(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* field = focusWidget();
    // The focus chain is a ring, so reaching the form again ends the walk. With Help and then a
    // line edit in the chain, the first pass takes Help, which fails as a push button, and the
    // second takes the edit and stops.
    for (QWidget* w = nextInFocusChain(); !isField(field) && w && w != this; w = w->nextInFocusChain())
        field = w;
    if (isField(field)) {
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QPushButton* forward = ForwardButton())
        forward->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// What the buttons show can depend on the handlers set, so this setter and the three below end
// with UpdateButtons.
void TWizardForm::SetBackHandler(THandler handler)
{
    ButtonState.SetBackHandler(std::move(handler));
    UpdateButtons();
}

void TWizardForm::SetNextHandler(THandler handler)
{
    ButtonState.SetNextHandler(std::move(handler));
    UpdateButtons();
}

void TWizardForm::SetFinishHandler(THandler handler)
{
    ButtonState.SetFinishHandler(std::move(handler));
    UpdateButtons();
}

void TWizardForm::SetCancelHandler(THandler handler)
{
    ButtonState.SetCancelHandler(std::move(handler));
    UpdateButtons();
}

// Escape and the closing of the window come here and act as a click on Cancel, so ClickCancel
// still decides. With Cancel hidden nothing happens and the wizard stays open.
void TWizardForm::reject()
{
    if (ButtonState.IsCancelVisible())
        CancelButton->click();
}

void TWizardForm::HelpButtonClick()
{
    ShowHelpContext(HelpContext);
}

void TWizardForm::SetFinishText(const QString& text)
{
    RichEditFinish->setPlainText(text);
}

void TWizardForm::HighlightFinishText(const QString& text, int style)
{
    const int position = FindRichText(RichEditFinish, text, 0);
    if (position >= 0)
        ApplyStyle(RichEditFinish, position, static_cast<int>(text.size()), style);
}

// Gives the start of the first match from start on, or -1. Whole words and case count: "Finish" is
// not found in "finish" or "Finished". Empty text is turned away, since HighlightAll could not
// move on past a match of length 0.
int TWizardForm::FindRichText(QTextEdit* edit, const QString& text, int start)
{
    if (text.isEmpty())
        return -1;
    const QTextCursor found =
        edit->document()->find(text, start, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
    return found.isNull() ? -1 : found.selectionStart();
}

void TWizardForm::HighlightAll(QTextEdit* edit, const QString& text, int style)
{
    int position = 0;
    for (;;) {
        const int found = FindRichText(edit, text, position);
        if (found < 0)
            break;
        ApplyStyle(edit, found, static_cast<int>(text.size()), style);
        // The search goes on behind the match: 4 characters found at 10 make it resume at 14, so
        // the loop comes to an end.
        position = found + static_cast<int>(text.size());
    }
}

// Styles 0 to 3 are bold, italic, underline and strike-out; another number changes nothing.
// Merging sets just that one property, so a text marked with 0 and then with 1 is both bold and
// italic.
void TWizardForm::ApplyStyle(QTextEdit* edit, int start, int length, int style)
{
    QTextCharFormat format;
    switch (style) {
    case 0:
        format.setFontWeight(QFont::Bold);
        break;
    case 1:
        format.setFontItalic(true);
        break;
    case 2:
        format.setFontUnderline(true);
        break;
    case 3:
        format.setFontStrikeOut(true);
        break;
    default:
        return;
    }
    QTextCursor cursor(edit->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

// ---------------------------------------------------------------------------------------------

TInputStringForm::TInputStringForm(QWidget* parent) : TSmallDialog(parent)
{
    LabelMessage = new QLabel(ClientArea);
    LabelMessage->setObjectName("LabelMessage");
    LabelMessage->setAlignment(Qt::AlignCenter);
    LabelMessage->setWordWrap(true);
    // With the side margins of 24 each this takes 349 + 48 = 397 pixels, which fits the dialog's
    // starting width of 400.
    LabelMessage->setMinimumSize(349, 25);
    EditString = new QLineEdit(ClientArea);
    EditString->setObjectName("EditString");
    EditString->setMinimumSize(349, 28);
    QFont font = EditString->font();
    font.setPixelSize(17);
    EditString->setFont(font);
    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(24, 16, 24, 0);
    layout->addWidget(LabelMessage);
    layout->addWidget(EditString);
    layout->addStretch();
}

void TInputStringForm::showEvent(QShowEvent* event)
{
    TSmallDialog::showEvent(event);
    // Brought back from minimised by the window system, the keyboard stays where the user left it.
    if (!event->spontaneous())
        EditString->setFocus();
}

TInputStringForm& InputStringForm()
{
    // Lives until the program ends, or until the window it belongs to goes (then made anew).
    static QPointer<TInputStringForm> form;
    // The QPointer turns null when the form is deleted, so the next call makes a new one instead
    // of using a dead pointer.
    if (!form)
        form = new TInputStringForm;
    return *form;
}

bool InputStringDialog(QWidget* owner, const std::string& caption, const std::string& message, std::string& text,
                       int helpContext)
{
    QPointer<TInputStringForm> form = &InputStringForm();
    const QPointer<QWidget> window = OpenAboveAsker(form, owner);
    // All callers share the one form, so help context, title, message and text are set anew each
    // time.
    form->HelpContext = helpContext;
    form->setWindowTitle(QString::fromStdString(caption));
    form->LabelMessage->setText(QString::fromStdString(message));
    form->EditString->setText(QString::fromStdString(text));
    form->EditString->selectAll();
    const int result = form->exec();
    // exec() runs an event loop in which the form can be deleted along with its window; the
    // caller's text then stays as it was.
    if (!form)
        return false;
    // Comes before the result is looked at, so that it happens on OK and Cancel alike.
    BringBackAfterBox(window);
    if (result == QDialog::Rejected)
        return false;
    // Only an accepted dialog writes to text. The input is not checked, so it can become empty.
    text = form->EditString->text().toStdString();
    return true;
}
