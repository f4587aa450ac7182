#include "app/ui/AboutBox.h"
#include "app/ui/Splash.h"
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(AboutBoxTest, ShowsTheVersionLineTheEditionAndTheCaptions)
{
    TAboutBox box(nullptr, "4.10.0.77");
    EXPECT_EQ(box.VerLabel->text(), QStringLiteral("Version 4.10 Build 77"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(box.KestrumLbl->isHidden());
    EXPECT_TRUE(box.VendryLbl->isHidden());
    EXPECT_EQ(box.Label17->text(), QStringLiteral("Mail:"));
    EXPECT_TRUE(MissingCaptionTargets(&box, AboutBoxCaptions).empty());

    TAboutBox designed(nullptr, "not a version");
    EXPECT_EQ(designed.VerLabel->text(), QString::fromLatin1(TAboutBox::DesignedVersionText));
}

TEST(AboutBoxTest, TheLinksOpenMailAndWebAddresses)
{
    std::vector<std::string> opened;
    TAboutBox::SetLinkOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    TAboutBox box;
    box.show();
    QTest::mouseClick(box.Label10, Qt::LeftButton);
    box.Label7Click();
    box.Label11Click();
    box.Label13Click();
    TAboutBox::SetLinkOpener({});
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], std::string("mailto:") + TAboutBox::MailAddress);
    EXPECT_EQ(opened[1], std::string("mailto:") + TAboutBox::SupportAddress);
    EXPECT_EQ(opened[2], TAboutBox::WebAddress);
    EXPECT_EQ(opened[3], TAboutBox::ForumAddress);
}

TEST(SplashTest, ClosesOnAClickAndFreesItself)
{
    QPointer<TLogoForm> splash = new TLogoForm;
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->Timer1->interval(), 3000);
    EXPECT_TRUE(splash->Timer1->isActive());
    QTest::mouseClick(splash->Image1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(SplashTest, ClosesWhenItsTimerRunsOut)
{
    QPointer<TLogoForm> splash = new TLogoForm;
    splash->Timer1->start(5); // the same timer, run out early
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
}

// Start-up runs its steps while the splash is being shown; one of them may hold a modal box open
// for longer than the splash stays. The splash outlives that and closes afterwards.
TEST(SplashTest, OutlivesAModalBoxOpenedWhileItIsBeingShown)
{
    struct TBoxWhileShowing : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* splash = qobject_cast<TLogoForm*>(watched);
            if (splash && event->type() == QEvent::Show && !Ran) {
                Ran = true;
                // The box stays open past the splash's time (its timer, if running, runs out early).
                if (splash->Timer1->isActive())
                    splash->Timer1->start(1);
                QEventLoop box;
                QTimer::singleShot(100, &box, &QEventLoop::quit);
                box.exec();
            }
            return false;
        }
        bool Ran = false;
    } boxWhileShowing;
    qApp->installEventFilter(&boxWhileShowing);
    QPointer<TLogoForm> splash = new TLogoForm;
    qApp->removeEventFilter(&boxWhileShowing);
    EXPECT_TRUE(boxWhileShowing.Ran);
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    splash->Timer1->start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
}

// The splash stays on top, so a modal window would open under it: the splash goes before any
// modal window shows, also one that opens while the splash itself is being shown (it is freed only
// once it is made). A window that is not modal leaves it.
TEST(SplashTest, GoesBeforeAModalWindowShows)
{
    for (const bool whileShown : {false, true}) {
        SCOPED_TRACE(whileShown ? "while being shown" : "once shown");
        auto arranged = zarn::test::ArrangeModal("QDialog");
        QPointer<TLogoForm> splash;
        int splashVisibleUnderDialog = -1;
        auto runDialog = [&] {
            QDialog dialog;
            QTimer::singleShot(0, &dialog, [&] {
                splashVisibleUnderDialog = 0;
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (qobject_cast<TLogoForm*>(window) && window->isVisible())
                        splashVisibleUnderDialog = 1;
                dialog.accept();
            });
            dialog.exec();
        };
        struct TDialogWhileShowing : QObject {
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (qobject_cast<TLogoForm*>(watched) && event->type() == QEvent::Show && Run) {
                    auto run = std::move(Run);
                    run();
                }
                return false;
            }
            std::function<void()> Run;
        } dialogWhileShowing;
        if (whileShown) {
            dialogWhileShowing.Run = runDialog;
            qApp->installEventFilter(&dialogWhileShowing);
        }
        splash = new TLogoForm;
        qApp->removeEventFilter(&dialogWhileShowing);
        if (!whileShown) {
            QWidget plain;
            plain.show();
            EXPECT_TRUE(splash->isVisible()) << "a window that is not modal";
            runDialog();
        }
        EXPECT_EQ(splashVisibleUnderDialog, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 1000));
    }
}

} // namespace
