// Document windows through their base: opening, captions, the workspace state, saving, the close
// query, and the main window's file commands following the active window.
#include "app/ShellHelpers.h"
#include "app/ui/FileDialogs.h"
#include "app/ui/ShellWindows.h"
#include "foundation/Msgs.h"
#include "foundation/ui/MessageBoxes.h"
#include "model/ZarnState.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/support/ModalGuard.h"

#include <QAbstractButton>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

namespace {

using namespace zarn::test;

class DocumentWindow : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        previousRunner = SetSaveDialogRunner([this](QWidget*, const TSaveDialogSpec& dialog, const std::string& name) {
            offered.push_back(name);
            filters.push_back(dialog.Filter);
            titles.push_back(dialog.Title);
            if (chosen.empty())
                return std::string();
            std::string path = chosen.front();
            chosen.erase(chosen.begin());
            return path;
        });
        Start();
    }
    void TearDown() override
    {
        SetSaveDialogRunner(previousRunner);
        ShellTest::TearDown();
    }

    TSaveDialogRunner previousRunner;
    std::vector<std::string> chosen, offered, filters, titles;
    TempDir files;
};

TEST_F(DocumentWindow, OpensAndClosesThroughTheBase)
{
    TDummyWindow* window = OpenDummy("Take");
    TPtr<TWinData> document = TMDIChild::GetDocument(window);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Window, window);
    EXPECT_EQ(window->windowTitle(), "Unsaved \"Take.mid\" #1");
    EXPECT_EQ(TMDIChild::GetDocumentKind(window), WINDATA_MIDI);
    EXPECT_EQ(GetZarnState()->GetList().size(), 1u);
    EXPECT_EQ(form->GetActiveDocumentWindow(), window);

    form->UpdateMenuItems();
    EXPECT_TRUE(form->doCloseFile->isEnabled());
    EXPECT_TRUE(form->doSave->isEnabled());
    EXPECT_TRUE(form->doSaveAsMIDI->isEnabled());
    EXPECT_FALSE(form->doNEColors->isVisible());

    boxes.Answer(mrNo);
    form->doCloseFile->trigger();
    Settle();
    EXPECT_TRUE(form->GetMdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(GetZarnState()->GetList().empty());
    EXPECT_EQ(document->Window, nullptr);
    form->UpdateMenuItems();
    EXPECT_FALSE(form->doCloseFile->isEnabled());
    EXPECT_FALSE(form->doSave->isEnabled());
    EXPECT_EQ(form->windowTitle(), "ZARN Kestrum");
    EXPECT_TRUE(Exit());
}

TEST_F(DocumentWindow, NoteEditorCommandsShowOnlyForNoteEditorDocuments)
{
    OpenDummy("Song", WINDATA_NOTE_EDITOR);
    form->UpdateMenuItems();
    EXPECT_TRUE(form->doNEColors->isVisible());
    EXPECT_TRUE(form->doCustomizeNoteEditorToolbars->isVisible());
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(DocumentWindow, SavingRecordsThePathCaptionAndRecentFile)
{
    TDummyWindow* window = OpenDummy("Take");
    const std::string path = files.file("take.mid");
    chosen = {path};
    form->doSave->trigger(); // a new document saves through the dialog
    ASSERT_EQ(offered, std::vector<std::string>{"Take"});
    EXPECT_EQ(window->windowTitle().toStdString(), path);
    EXPECT_TRUE(TMDIChild::GetDocument(window)->Saved);
    EXPECT_EQ(GetRecentFiles().Items().front(), path);
    EXPECT_TRUE(std::filesystem::exists(path));

    // Saved again: in place, no dialog. Save As offers the path without its extension.
    form->doSave->trigger();
    EXPECT_EQ(offered.size(), 1u);
    form->doSaveAs->trigger();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], files.file("take"));

    // Save as MIDI swaps the filter and the title for the time of its dialog.
    window->SaveDlg.Title = "Save Take";
    form->doSaveAsMIDI->trigger();
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[2], "MIDI Files (*.mid)|*.mid|All Files (*.*)|*.*");
    EXPECT_EQ(titles[2], "Save MIDI File");
    EXPECT_EQ(window->SaveDlg.Filter, "All Files (*.*)|*.*");
    EXPECT_EQ(window->SaveDlg.Title, "Save Take");
    EXPECT_TRUE(Exit()); // saved: no question
    EXPECT_TRUE(boxes.Shown.empty());
}

// With German chosen the save and open dialogs name the file types in German and keep every pattern.
TEST_F(DocumentWindow, FileTypeNamesFollowTheLanguage)
{
    const std::string englishOpen = GetOpenDialogFilter();
    TempDir german;
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", german.file("translate.txt"));
    ASSERT_TRUE(LoadMessageTable(german.path().string(), ""));
    OpenDummy("Take");
    form->doSaveAsMIDI->trigger();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], "MIDI-Dateien (*.mid)|*.mid|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(ToQtFilter(filters[0]).toStdString(), "MIDI-Dateien (*.mid);;Alle Dateien (*.*)");

    const std::string germanOpen = GetOpenDialogFilter();
    EXPECT_NE(germanOpen.find("|Sarvel-Editor-Dateien (*.zne)|*.zne|"), std::string::npos);
    EXPECT_NE(germanOpen.find("|WAV-, MP3- und CDA-Dateien (*.wav,*.mp3,*.cda)|*.wav;*.mp3;*.cda|"), std::string::npos);
    EXPECT_EQ(JoinFilterPatterns(germanOpen), JoinFilterPatterns(englishOpen));
    LoadMessageTable("", "");
    boxes.Answer(mrNo); // the unsaved window closes unsaved
    EXPECT_TRUE(Exit());
}

TEST_F(DocumentWindow, TheCloseQueryKeepsOrClosesTheWindow)
{
    TDummyWindow* window = OpenDummy("Take");
    QMdiSubWindow* sub = form->GetMdiArea()->subWindowList().first();
    boxes.Answer(mrCancel);
    EXPECT_FALSE(sub->close());
    EXPECT_EQ(GetZarnState()->GetList().size(), 1u);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.substr(0, 31), "Save Unsaved \"Take.mid\" #1 ?\n");

    // Yes, then a cancelled save dialog: asked again; Yes with a name saves and closes.
    boxes.Answer(mrYes);
    boxes.Answer(mrYes);
    chosen = {"", files.file("kept.mid")};
    // The runner answers "" first (cancelled) and then the name.
    EXPECT_TRUE(sub->close());
    EXPECT_EQ(boxes.Shown.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(files.file("kept.mid")));
    Settle();
    EXPECT_TRUE(GetZarnState()->GetList().empty());
    (void)window;
    EXPECT_TRUE(Exit());
}

// The middle of the close box that the sub-window draws in its title bar, in its own coordinates.
QPoint CloseBoxCentre(QMdiSubWindow* sub)
{
    QStyleOptionTitleBar options;
    options.initFrom(sub);
    options.subControls = QStyle::SC_All;
    options.titleBarFlags = sub->windowFlags();
    options.titleBarState = sub->windowState();
    options.text = sub->windowTitle();
    const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options, sub);
    const int border = sub->style()->styleHint(QStyle::SH_TitleBar_NoBorder, &options, sub) ? 0 : 4;
    options.rect = QRect(border, border, sub->width() - 2 * border, height - border);
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &options, QStyle::SC_TitleBarCloseButton, sub).center();
}

// The question of the close box is a real box over the main window: while it asks, the pointer is
// the box's. After Cancel, each click on the close box asks again, though the pointer has not moved
// since (the box answered without it).
TEST_F(DocumentWindow, EachClickOnTheCloseBoxAsksAgainAfterCancel)
{
    TDummyWindow* window = OpenDummy("Take");
    QMdiSubWindow* sub = form->GetMdiArea()->subWindowList().first();
    const QPoint closeBox = CloseBoxCentre(sub);
    {
        TQtMessageBoxes realBoxes;
        realBoxes.SetMainWindow(form.get());
        auto arranged = ArrangeModal("QMessageBox");
        int asked = 0;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++asked;
            box->button(QMessageBox::Cancel)->click();
        });
        answer.start();
        QTest::mouseMove(sub, closeBox + QPoint(0, sub->height() / 2)); // from the window's middle
        QTest::mouseMove(sub, closeBox);
        for (int click = 1; click <= 3; ++click) {
            QTest::mouseClick(sub, Qt::LeftButton, {}, closeBox);
            EXPECT_EQ(asked, click) << "click " << click;
        }
    }
    EXPECT_EQ(TMDIChild::GetDocument(window)->Window, window);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

TEST_F(DocumentWindow, ExitAsksEachUnsavedWindowAndNoToAllEndsWithTheExit)
{
    OpenDummy("One");
    OpenDummy("Two");
    OpenDummy("Three");
    boxes.Answer(mrCancel);
    EXPECT_FALSE(Exit()); // the program stays
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 3);

    boxes.Answer(mrNo);
    boxes.Answer(mrNoToAll); // the third window is not asked
    EXPECT_TRUE(Exit());
    EXPECT_EQ(boxes.Shown.size(), 3u);
}

TEST_F(DocumentWindow, NoToAllOnOneWindowDoesNotSilenceLaterQuestions)
{
    OpenDummy("One");
    OpenDummy("Two");
    boxes.Answer(mrNoToAll);
    form->doCloseFile->trigger();
    Settle();
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
    EXPECT_EQ(boxes.Shown.size(), 2u); // the last window still asked
}

TEST_F(DocumentWindow, ArrangePutsTheAudioWindowOnTop)
{
    OpenDummy("One");
    TDummyWindow* audio = OpenDummy("Take", WINDATA_AUDIO);
    OpenDummy("Two");
    form->doCustomArrange->trigger();
    const QList<QMdiSubWindow*> subs = form->GetMdiArea()->subWindowList();
    const QRect top = subs[1]->geometry();
    EXPECT_EQ(subs[1]->widget(), audio);
    EXPECT_EQ(top, QRect(0, 0, form->width() - 5, form->GetMdiArea()->viewport()->height() / 2));
    for (QMdiSubWindow* sub : {subs[0], subs[2]})
        EXPECT_GE(sub->geometry().top(), top.bottom());
    boxes.Answer(mrNoToAll);
    EXPECT_TRUE(Exit());
}

TEST_F(DocumentWindow, OneAudioWindowAtATime)
{
    EXPECT_TRUE(CloseAudioWindowIfAllowed()); // none open
    TDummyWindow* audio = OpenDummy("Take", WINDATA_AUDIO);
    TDummyWindow* midi = OpenDummy("Song");
    ASSERT_EQ(GetZarnState()->GetWaveWindow(), audio);

    boxes.Answer(mrNo);
    EXPECT_FALSE(CloseAudioWindowIfAllowed());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.substr(0, 44), "Only one Audio file may be opened at a time.");
    EXPECT_EQ(GetZarnState()->GetWaveWindow(), audio);

    // Yes, but the window's own question is cancelled: it stays.
    boxes.Answer(mrYes);
    boxes.Answer(mrCancel);
    EXPECT_FALSE(CloseAudioWindowIfAllowed());

    // Without the option the window closes without the question (its own save question remains).
    GetGenData()->AskClosePreviousWave = false;
    boxes.Answer(mrNo);
    EXPECT_TRUE(CloseAudioWindowIfAllowed());
    Settle();
    EXPECT_EQ(boxes.Shown.size(), 4u);
    EXPECT_EQ(form->GetMdiArea()->subWindowList().size(), 1);

    BringWindowToFront(midi);
    EXPECT_EQ(GetActiveDocumentWindow(), midi);
    boxes.Answer(mrNo);
    EXPECT_TRUE(Exit());
}

} // namespace
