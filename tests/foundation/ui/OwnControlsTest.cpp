/*
 * Drives the program's own input controls with simulated keys, mouse presses and signals, and
 * checks the text, values and signals that result. The spin edit is tested mostly inside a shown
 * dialog, because its text is corrected when the focus leaves it. The colour combo runs with its
 * colour dialog replaced by a prepared answer, and the scroll bar is pressed at the arrow
 * positions its style reports.
 */
#include "foundation/ui/AdvancedScrollBar.h"
#include "foundation/ui/ColorCombo.h"
#include "foundation/ui/ZarnSpinEdit.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ZarnSpin::TZarnSpinEdit;

namespace {

// A dialog with a spin edit and a second field to move the focus to.
struct TSpinDialog {
    // The widgets are children of `Dialog`, which deletes them; the raw pointers are valid as long
    // as this struct lives.
    TSpinDialog()
    {
        auto* layout = new QVBoxLayout(&Dialog);
        Spin = new TZarnSpinEdit(&Dialog);
        Other = new QLineEdit(&Dialog);
        Ok = new QPushButton("OK", &Dialog);
        Ok->setDefault(true);
        QObject::connect(Ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
        layout->addWidget(Spin);
        layout->addWidget(Other);
        layout->addWidget(Ok);
        Dialog.show();
        Dialog.activateWindow();
        // Focus moves between the fields take effect only in an active window, and the tests rely
        // on the spin edit really losing focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        Spin->setFocus();
    }
    // Clears the field directly, then sends the text key by key so that it passes the field's key
    // handling. `SetText` skips that filter, which is why tests use it to stand for pasted text.
    void Type(const QString& text)
    {
        Spin->setFocus();
        Spin->SetText("");
        QTest::keyClicks(Spin, text);
    }
    // Losing the focus is what makes the field rewrite a number outside its limits.
    void Leave() { Other->setFocus(); }

    QDialog Dialog;
    TZarnSpinEdit* Spin;
    QLineEdit* Other;
    QPushButton* Ok;
};

TEST(ZarnSpinEdit, ClampsWhenLeftAndStepsWithinItsLimits)
{
    TSpinDialog d;
    d.Spin->SetMaxValue(100);
    d.Spin->SetMinValue(0);
    d.Type("150");
    // While typing goes on, the text may exceed the limit and only the value read is clamped: 150
    // reads as 100, and the text follows on leaving.
    EXPECT_EQ(d.Spin->Text(), "150");
    EXPECT_EQ(d.Spin->GetValue(), 100);
    d.Leave();
    EXPECT_EQ(d.Spin->Text(), "100.00");
    d.Spin->setFocus();
    QTest::keyClick(d.Spin, Qt::Key_Up);
    EXPECT_EQ(d.Spin->Text(), "100.00");
    QTest::keyClick(d.Spin, Qt::Key_Down);
    EXPECT_EQ(d.Spin->Text(), "99.00");
    d.Spin->SetIncrement(0); // refused
    d.Spin->SetIncrement(2.5);
    // One step down with the new increment: 99 - 2.5 = 96.5.
    d.Spin->stepBy(-1);
    EXPECT_EQ(d.Spin->Text(), "96.50");
    d.Spin->SetPrecision(0);
    EXPECT_EQ(d.Spin->Text(), "97"); // rounded for show; the value is the text's
    // A lowered limit applies to the text at once, without the focus leaving the field.
    d.Spin->SetMaxValue(50);
    EXPECT_EQ(d.Spin->Text(), "50");

    TZarnSpinEdit free;
    free.SetValue(-5);
    EXPECT_EQ(free.Text(), "-5.00");
}

TEST(ZarnSpinEdit, RefusesWhatCannotBeANumber)
{
    TSpinDialog d;
    // Letters and "!" are dropped, and so is the comma, because the text already has a decimal
    // point: 1, 2, ".", 5, 7 remain. In the next case the comma comes first and becomes the point.
    d.Type("1a2!b.5,7");
    EXPECT_EQ(d.Spin->Text(), "12.57");
    d.Type("-3,25");
    EXPECT_EQ(d.Spin->Text(), "-3.25");
    d.Type("4 5");
    EXPECT_EQ(d.Spin->Text(), "45");

    // Pasted letters (or "inf", "nan") read as MinValue, but leaving the field keeps them, so that
    // reading the dialog can report them; a number out of range is rewritten.
    d.Spin->SetMinValue(-10);
    d.Spin->SetMaxValue(10);
    // "1e999" has the form of a number but is too large for a double, so it is treated like the
    // words.
    for (const char* text : {"abc", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(text);
        d.Spin->setFocus();
        d.Spin->SetText(text);
        EXPECT_FALSE(d.Spin->HoldsNumber());
        EXPECT_EQ(d.Spin->GetValue(), -10);
        d.Leave();
        EXPECT_EQ(d.Spin->Text(), text);
    }
    d.Spin->setFocus();
    // A finite number, 1000, so leaving the field clamps it to the maximum of 10.
    d.Spin->SetText("1e3");
    EXPECT_TRUE(d.Spin->HoldsNumber());
    d.Leave();
    EXPECT_EQ(d.Spin->Text(), "10.00");

    d.Spin->SetEditorEnabled(false);
    // The field is still cleared, as that goes through `SetText`, but the key is refused. The
    // empty text reads as -10, so one step up gives -9.
    d.Type("7");
    EXPECT_EQ(d.Spin->Text(), "");
    QTest::keyClick(d.Spin, Qt::Key_Up);
    EXPECT_EQ(d.Spin->Text(), "-9.00"); // the buttons still step
}

TEST(ZarnSpinEdit, AnEmptyFieldStaysEmptyOnlyWhenAllowed)
{
    TSpinDialog d;
    d.Spin->SetMaxValue(9);
    d.Spin->SetMinValue(3);
    d.Spin->SetAllowEmpty(true);
    // A lone space counts as empty: it reads as the minimum, 3, but leaving must not write that
    // number into the field.
    d.Type(" ");
    EXPECT_EQ(d.Spin->GetValue(), 3);
    d.Leave();
    EXPECT_EQ(d.Spin->Text(), " ");
    // Without it an empty field is no number: it reads as MinValue, and leaving keeps it empty for
    // the dialog to report.
    d.Spin->SetAllowEmpty(false);
    d.Type("");
    EXPECT_FALSE(d.Spin->HoldsNumber());
    EXPECT_EQ(d.Spin->GetValue(), 3);
    d.Leave();
    EXPECT_EQ(d.Spin->Text(), "");
}

TEST(ZarnSpinEdit, EnterReachesTheDialogsDefaultButton)
{
    TSpinDialog d;
    d.Type("5");
    // The field has to let Return through to the dialog, which then clicks `Ok`; if it kept the
    // key, the dialog would stay open.
    QTest::keyClick(d.Spin, Qt::Key_Return);
    EXPECT_EQ(d.Dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(d.Dialog.isVisible());
}

// Answers in place of the colour dialog, so no modal window opens, and counts how often one was
// asked for.
class TAnsweredColorCombo : public TColorCombo {
public:
    QColor Answer; // invalid: cancel
    int Runs = 0;

protected:
    bool RunColorDialog(QColor& color) override
    {
        ++Runs;
        // On cancel `color` is left untouched and the false result tells the combo to keep its
        // selection.
        if (!Answer.isValid())
            return false;
        color = Answer;
        return true;
    }
};

TEST(ColorCombo, CustomColoursAreChosenOrCancelled)
{
    TAnsweredColorCombo combo;
    QSignalSpy selected(&combo, &TColorCombo::OnSelect);
    combo.SetSelectedColor(Qt::red);
    EXPECT_EQ(combo.Selected(), QColor(Qt::red));
    EXPECT_EQ(selected.count(), 0); // only the user's choices are reported

    // Setting an index in code does not emit `activated`, so the user's choice is imitated by
    // emitting it by hand.
    emit combo.activated(TColorCombo::CustomIndex);
    EXPECT_EQ(combo.Runs, 1);
    EXPECT_EQ(combo.GetSelectedColor(), QColor(Qt::red));
    EXPECT_EQ(combo.Selected(), QColor(Qt::red));
    EXPECT_EQ(selected.count(), 0);

    combo.Answer = QColor(12, 34, 56);
    // Emitting the signal does not move the index, so it is set first, as a real choice would do.
    combo.setCurrentIndex(TColorCombo::CustomIndex);
    emit combo.activated(TColorCombo::CustomIndex);
    EXPECT_EQ(combo.GetSelectedColor(), QColor(12, 34, 56));
    EXPECT_EQ(combo.currentIndex(), TColorCombo::CustomIndex);
    EXPECT_EQ(selected.count(), 1);

    combo.setCurrentIndex(3);
    emit combo.activated(3);
    EXPECT_EQ(combo.GetSelectedColor(), combo.itemData(3).value<QColor>());
    EXPECT_EQ(selected.count(), 2);
}

TEST(AdvancedScrollBar, TellsWhichArrowAPressLandedOnAndWhenItEnds)
{
    TAdvancedScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setValue(50);
    bar.resize(20, 200);
    bar.show();
    QStyleOptionSlider option;
    // The option repeats the bar's range, value and orientation so that the style computes the
    // arrow rectangles where the bar has them.
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 50;
    option.subControls = QStyle::SC_All;
    const QRect up = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar);
    const QRect down = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar);
    // A style without arrows would give an empty rectangle, and the presses below would miss their
    // target.
    ASSERT_FALSE(up.isEmpty());

    QSignalSpy start(&bar, &TAdvancedScrollBar::OnStartArrowClick);
    QSignalSpy end(&bar, &TAdvancedScrollBar::OnEndArrowClick);
    QSignalSpy pressed(&bar, &TAdvancedScrollBar::OnMouseDown);
    QSignalSpy released(&bar, &TAdvancedScrollBar::OnMouseUp);
    QTest::mousePress(&bar, Qt::LeftButton, {}, up.center());
    EXPECT_EQ(start.count(), 1);
    EXPECT_TRUE(bar.IsOnStartArrow());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), TAdvancedScrollBar::scLineUp);
    // The position reported with the press is already the stepped one: 50 - 1 = 49.
    EXPECT_EQ(pressed[0][1].toInt(), 49);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, up.center());
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toInt(), TAdvancedScrollBar::scLineUp);
    EXPECT_FALSE(bar.IsOnStartArrow());

    QTest::mousePress(&bar, Qt::LeftButton, {}, down.center());
    EXPECT_EQ(end.count(), 1);
    EXPECT_TRUE(bar.IsOnEndArrow());
    EXPECT_FALSE(bar.IsOnStartArrow());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, down.center());
    // The spies keep counting across both arrows, so two means one press and one release for each.
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(released.count(), 2);
}

} // namespace
