// The note editor's keys in the shell: every key of every action of the main window and of an open
// note editor reaches one action, with the focus in the editor and in the main window beside it.
#include "app/ui/NoteEditorChild.h"
#include "app/ui/ProgramWiring.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NoteEditor.h"
#include "tests/app/ui/ShellFixture.h"

#include <QMdiArea>
#include <QShortcutEvent>
#include <QTest>

#include <set>

namespace {

using namespace zarn::test;

class NoteEditorKeys : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        WireProgramWithoutWizard();
    }
    // No UnwireProgram here: it shuts the shared MIDI output down for the tests after this one.
    TempDir files;
};

TEST_F(NoteEditorKeys, EveryKeyReachesOneActionWithTheEditorOpen)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(0, 11025, 36, -624, 0, 1, 1);
    const std::string path = files.file("take.zne");
    CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Take")->SaveToFile(path);
    Start();
    OpenDocumentFile(path);
    Settle();
    auto* window = qobject_cast<TNoteEditorChild*>(form->GetActiveDocumentWindow());
    ASSERT_NE(window, nullptr);
    TNoteEditor* editor = window->GetEditor();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    std::set<int> keys;
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& sequence : action->shortcuts())
            if (sequence.count() == 1)
                keys.insert(sequence[0].toCombined());
    ASSERT_GT(keys.size(), 40u);

    TShortcutCatcher catcher;
    qApp->installEventFilter(&catcher);
    for (QWidget* place : {static_cast<QWidget*>(editor->EditPanel), static_cast<QWidget*>(form->GetMdiArea())}) {
        place->setFocus();
        QApplication::processEvents();
        for (const int combined : keys) {
            const QKeyCombination key = QKeyCombination::fromCombined(combined);
            catcher.Ambiguous.clear();
            QTest::keyClick(place, key.key(), key.keyboardModifiers());
            EXPECT_TRUE(catcher.Ambiguous.empty())
                << place->objectName().toStdString() << ": " << QKeySequence(combined).toString().toStdString();
        }
    }
    qApp->removeEventFilter(&catcher);
    EXPECT_GT(catcher.Caught, 40);
}

} // namespace
