#include "recognition/ui/ShowFeaturesForm.h"

#include "foundation/ui/WindowOwner.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

constexpr TCaption ShowFeaturesFormTable[] = {
    {"", TCaptionKind::Caption, 69, "Composition Analysis"},
    {"RedeterminateBtn", TCaptionKind::Caption, 310, "Analyse"},
    {"TuningGBox", TCaptionKind::Caption, 424, "Tuning"},
    {"OKBtn", TCaptionKind::Caption, 436, "Close"},
    {"Label1", TCaptionKind::Caption, 438, "Tuning:"},
    {"CurrentTonalityDescLbl", TCaptionKind::Caption, 442, "Current tonality is:"},
    {"Label3", TCaptionKind::Caption, 444, "Probable Tonalities:"},
    {"AcceptBtn", TCaptionKind::Caption, 445, "Accept"},
    {"GroupBox2", TCaptionKind::Caption, 935, "Tonality"},
};

constexpr int HelpContext = 30300;

// Paints a key's bar in column 1: proportional to the inverse of its distance, light blue.
class TKeyBarDelegate : public QStyledItemDelegate {
public:
    TKeyBarDelegate(const TFeaturesView& view, QObject* parent) : QStyledItemDelegate(parent), View(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 1 || View.GetShownKeyCount() == 0 || index.row() >= View.GetShownKeyCount())
            return;
        const QRect cell = option.rect;
        const double ratio = KeyBarRatio(View.GetBestDistance(), View.RowDistance(index.row()));
        const TBarRect bar = KeyBarRect(cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1, ratio);
        painter->fillRect(QRect(QPoint(bar.Left, bar.Top), QPoint(bar.Right - 1, bar.Bottom - 1)),
                          QColor(0x9B, 0xCD, 0xFF));
    }

private:
    const TFeaturesView& View;
};

QLabel* MakeLabel(QWidget* parent, const char* name, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

const std::span<const TCaption> ShowFeaturesFormCaptions(ShowFeaturesFormTable);

void TranslateShowFeaturesForm(QWidget& form)
{
    ApplyCaptions(&form, ShowFeaturesFormCaptions);
}

TShowFeaturesForm::TShowFeaturesForm(QWidget* parent) : TSmallDialog(parent)
{
    setObjectName("ShowFeaturesForm");
    HelpContext = ::HelpContext;
    setFixedSize(405, 350);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    CancelBtn->hide();
    OKBtn->setDefault(false);
    // Close is the cancel button: Esc and the button close the dialog alike.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Tonality group above the tuning group.
    GroupBox2 = new QGroupBox(ClientArea);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(4, 2, 397, 211);
    Label3 = MakeLabel(GroupBox2, "Label3");
    Label3->setGeometry(25, 22, 250, 20);
    KeyGrid = new QTableWidget(1, 2, GroupBox2);
    KeyGrid->setObjectName("KeyGrid");
    KeyGrid->setGeometry(25, 47, 251, 126);
    KeyGrid->horizontalHeader()->hide();
    KeyGrid->verticalHeader()->hide();
    KeyGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KeyGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KeyGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    KeyGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    KeyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KeyGrid->setColumnWidth(0, 108);
    KeyGrid->setColumnWidth(1, 168);
    KeyGrid->verticalHeader()->setDefaultSectionSize(30);
    KeyGrid->setItemDelegate(new TKeyBarDelegate(FeaturesView, KeyGrid));
    connect(KeyGrid, &QTableWidget::cellDoubleClicked, this, [this] { AcceptBtnClick(); });

    AcceptBtn = new QPushButton(GroupBox2);
    AcceptBtn->setObjectName("AcceptBtn");
    AcceptBtn->setGeometry(295, 47, 92, 28);
    connect(AcceptBtn, &QPushButton::clicked, this, &TShowFeaturesForm::AcceptBtnClick);
    RedeterminateBtn = new QPushButton(GroupBox2);
    RedeterminateBtn->setObjectName("RedeterminateBtn");
    RedeterminateBtn->setGeometry(295, 97, 92, 28);
    connect(RedeterminateBtn, &QPushButton::clicked, this, &TShowFeaturesForm::RedeterminateBtnClick);

    CurrentTonalityDescLbl = MakeLabel(GroupBox2, "CurrentTonalityDescLbl");
    CurrentTonalityDescLbl->setGeometry(25, 185, 170, 20);
    CurrentTonalityDescLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CurrentTonalityLbl = MakeLabel(GroupBox2, "CurrentTonalityLbl", true);
    CurrentTonalityLbl->setGeometry(200, 185, 180, 20);

    // Tuning group at the bottom of the client area, 71 high.
    TuningGBox = new QGroupBox(ClientArea);
    TuningGBox->setObjectName("TuningGBox");
    TuningGBox->setGeometry(4, 213, 397, 71);
    TuningDetailsPanel = new QWidget(TuningGBox);
    TuningDetailsPanel->setObjectName("TuningDetailsPanel");
    TuningDetailsPanel->setGeometry(2, 18, 169, 48);
    Label1 = MakeLabel(TuningDetailsPanel, "Label1");
    Label1->setGeometry(0, 14, 80, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TuningLbl = MakeLabel(TuningDetailsPanel, "TuningLbl", true);
    TuningLbl->setGeometry(86, 14, 83, 20);
    Panel1 = new QWidget(TuningGBox);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(171, 18, 222, 48);
    CommentLbl = MakeLabel(Panel1, "CommentLbl");
    CommentLbl->setGeometry(0, 4, 222, 40);
    CommentLbl->setAlignment(Qt::AlignCenter);
    CommentLbl->setWordWrap(true);

    TranslateShowFeaturesForm(*this);
}

void TShowFeaturesForm::Execute(TFeatures* features, TNotes* notes, bool& changed)
{
    if (!FeaturesView.Begin(features, notes))
        return;
    ShowFeatures();
    // Above the window that asks, over its middle.
    if (QWidget* owner = OpenAboveAsker(this))
        move(owner->frameGeometry().center() - rect().center());
    exec();
    changed = FeaturesView.End(features);
}

void TShowFeaturesForm::ShowFeatures()
{
    ShowTuning();
    ShowTonalities();
}

void TShowFeaturesForm::ShowTuning()
{
    const TTuningView view = MakeTuningView(FeaturesView.GetFeatures().Tuning);
    CommentLbl->setText(QString::fromStdString(view.Comment));
    TuningDetailsPanel->setVisible(view.DetailsVisible);
    TuningLbl->setText(QString::fromStdString(view.Tuning));
}

void TShowFeaturesForm::ShowTonalities()
{
    const std::vector<std::string> names = FeaturesView.KeyNames();
    KeyGrid->clearContents();
    KeyGrid->setRowCount(int(names.size()));
    for (int row = 0; row < int(names.size()); ++row) {
        KeyGrid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(names[std::size_t(row)])));
        KeyGrid->setItem(row, 1, new QTableWidgetItem());
    }
    KeyGrid->setEnabled(FeaturesView.GridEnabled());
    AcceptBtn->setEnabled(FeaturesView.AcceptEnabled());
    if (FeaturesView.GridEnabled())
        KeyGrid->selectRow(0);
    CurrentTonalityDescLbl->setVisible(FeaturesView.CurrentKeyVisible());
    CurrentTonalityLbl->setText(QString::fromStdString(FeaturesView.CurrentKeyName()));
    KeyGrid->setColumnWidth(1, KeyGrid->width() - KeyGrid->columnWidth(0) - 4);
}

void TShowFeaturesForm::AcceptBtnClick()
{
    if (!FeaturesView.Accept(KeyGrid->currentRow()))
        return;
    CurrentTonalityLbl->setText(QString::fromStdString(FeaturesView.CurrentKeyName()));
    reject(); // closes the dialog; Execute does not look at the result
}

void TShowFeaturesForm::RedeterminateBtnClick()
{
    if (FeaturesView.Redetermine())
        ShowTonalities();
}

TShowFeaturesForm& GetShowFeaturesForm()
{
    // Made anew should the window it belonged to have gone and taken it along.
    static QPointer<TShowFeaturesForm> form;
    if (!form)
        form = new TShowFeaturesForm();
    return *form;
}
