/*
 * Checks the notice shown when Windows Media support is missing: its texts, visible buttons,
 * links, help request and closing. The tests use a subclass that records link addresses, so clicks
 * on the links can be checked without opening anything.
 */
#include "audio/ui/WMFDialog.h"

#include "foundation/MessageBoxes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class RecordingWMFDialog : public TWMFDialog {
public:
    QStringList opened;

protected:
    // Does not call the base class, so the address ends up in the list and goes no further.
    void OpenLink(const QString& address) override { opened << address; }
};

TEST(WMFDialog, ShowsTheNoticeWithItsTextsAndButtons)
{
    RecordingWMFDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "No WMA support");
    EXPECT_EQ(dialog.Label1->text(),
              "You need Windows Media version 9.0 or higher to open this file.\n\n"
              "Please, download and install recent Windows Media Player or Windows Media Redistributables.");
    EXPECT_EQ(dialog.PlayerLink->text(), "Download Windows Media Player");
    EXPECT_EQ(dialog.RedistLink->text(), "Download WM Redistributables");
    EXPECT_EQ(dialog.OKBtn->text(), "OK");
    EXPECT_EQ(dialog.HelpBtn->text(), "Help");
    // A child widget counts as visible only once its window is shown, so this must come before the
    // visibility checks, or the one for CancelBtn would prove nothing.
    dialog.show();
    EXPECT_TRUE(dialog.OKBtn->isVisible());
    EXPECT_TRUE(dialog.HelpBtn->isVisible());
    EXPECT_FALSE(dialog.CancelBtn->isVisible());
    EXPECT_EQ(dialog.PlayerLink->cursor().shape(), Qt::PointingHandCursor);
}

TEST(WMFDialog, LinksOpenTheirAddressesAndHelpAsksForHelp)
{
    RecordingWMFDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.PlayerLink, Qt::LeftButton);
    QTest::mouseClick(dialog.RedistLink, Qt::LeftButton);
    // Stops the test here if a click was lost, since the next lines index both entries.
    ASSERT_EQ(dialog.opened.size(), 2);
    EXPECT_EQ(dialog.opened[0], TWMFDialog::PlayerAddress);
    EXPECT_EQ(dialog.opened[1], TWMFDialog::RedistributablesAddress);

    std::vector<int> help;
    SetHelpHandler([&](int context) { help.push_back(context); });
    QTest::mouseClick(dialog.HelpBtn, Qt::LeftButton);
    // The handler refers to the local vector, so it is removed before that vector goes out of
    // scope.
    SetHelpHandler(nullptr);
    // Expects one element with the value 0: a single request, with context 0.
    EXPECT_EQ(help, std::vector<int>{0});
    EXPECT_TRUE(dialog.isVisible());
}

TEST(WMFDialog, EveryCaptionTargetExists)
{
    RecordingWMFDialog dialog;
    // Both caption tables are checked against the dialog, as an entry without a matching target
    // would leave its text unapplied.
    EXPECT_TRUE(MissingCaptionTargets(&dialog, WMFDialogCaptions).empty());
    EXPECT_TRUE(MissingCaptionTargets(&dialog, SmallDialogCaptions).empty());
}

TEST(WMFDialog, OKClosesTheModalDialog)
{
    RecordingWMFDialog dialog;
    // Queued before exec, which blocks until the dialog closes; the click runs inside its event
    // loop.
    QTimer::singleShot(0, [&] { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

} // namespace
