// The Open dialog of the main window (Ctrl+O) on a real desktop (an X server with a window manager,
// DesktopSession.h), answered with real clicks of the mouse: it opens what the user clicked last.
#include "app/ui/MainForm.h"
#include "audio/AudioFileProbe.h"
#include "foundation/FileInfo.h"
#include "platform/Paths.h"
#include "tests/app/desktop/DesktopProgram.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DesktopScene.h"
#include "tests/support/DesktopSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarn::test;
using std::chrono::milliseconds;

// ---- the scene ---------------------------------------------------------------------------------

// The folder the dialog shows, and the entries of it the scene tells the places of, by the short names
// the test clicks them by.
std::string Music()
{
    return GetUserDataFolder() + "/music";
}

const std::map<std::string, QString> Entries = {
    {"hi", QStringLiteral("say \"hi\".wav")}, {"version", QStringLiteral("Song (12\" Version).wav")},
    {"take", QStringLiteral("take.wav")},     {"sub", QStringLiteral("sub")},
    {"b", QStringLiteral("b.wav")},
};

bool Opening = false;

// The first file the program begins to open, said as "opening <its path in the folder>".
TAudioFileKind SayOpening(const std::string& path)
{
    if (!Opening) {
        Opening = true;
        Say("opening " +
            QDir(QString::fromStdString(Music())).relativeFilePath(QString::fromStdString(path)).toStdString());
    }
    return ProbeAudioFile(path);
}

QFileDialog* OpenDialog()
{
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

// The places on the screen of the entries of the dialog's folder named, and of its Open button
// ("open"), once its list shows them all: "hi=x,y … open=x,y"; empty until then.
std::string Places(QFileDialog* dialog, const std::vector<std::string>& names)
{
    if (!dialog || !HasKeyboard(dialog))
        return {};
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list && !list->isVisible())
        list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!list || !buttons)
        return {};
    const auto place = [](const QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        return std::to_string(global.x()) + "," + std::to_string(global.y());
    };
    std::string places;
    for (const std::string& name : names) {
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                           Qt::DisplayRole, Entries.at(name), 1, Qt::MatchExactly);
        if (found.isEmpty() || !list->viewport()->rect().contains(list->visualRect(found.first())))
            return {};
        places += name + "=" + place(list->viewport(), list->visualRect(found.first()).center()) + " ";
    }
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return places + "open=" + place(button, button->rect().center());
    return {};
}

// The places, once the list has them as it had them when the scene last looked (it sorts what it
// lists after listing it); empty until then.
std::string SettledPlaces(const std::vector<std::string>& names)
{
    static std::string before;
    const std::string now = Places(OpenDialog(), names);
    const bool settled = !now.empty() && now == before;
    before = now;
    return settled ? now : std::string();
}

// A box shown (the dialog's "… File not found."): "box <its text on one line>".
bool SaidABox()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            Say("box " + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
            return true;
        }
    return false;
}

// The main window ("ready"); the test opens its Open dialog (Ctrl+O), which shows the folder: "listed"
// with the places of its entries. Then, after the test's clicks, what came first of: the program
// began to open a file ("opening …"), a box ("box …"), the dialog entered the folder sub ("entered" with
// the places there); after an "entered", the same again.
int OpenDialogScene()
{
    TProgram program;
    TMainForm& main = program.Window();
    std::filesystem::create_directories(Music() + "/sub");
    const std::vector<unsigned char> bytes = PcmWav(22050, 1, 16, Pcm16Bytes(SineSamples(22050, 1, 2205, 440)));
    for (const char* name : {"say \"hi\".wav", "Song (12\" Version).wav", "take.wav", "sub/b.wav"})
        std::ofstream(Music() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The dialog starts in the folder, offering no name.
    main.findChild<QObject*>(QStringLiteral("OpenDialog"))
        ->setProperty("fileName", QString::fromStdString(Music() + "/"));
    SetAudioFileProbe(&SayOpening);
    main.UpdateMenuItems();
    TSceneSteps steps;
    main.show();
    steps.Then(
        "the main window", [&main] { return HasKeyboard(&main); }, [] { Say("ready"); });
    steps.Then(
        "the dialog listing the folder",
        [] {
            return OpenDialog() && OpenDialog()->directory() == QDir(QString::fromStdString(Music())) &&
                !SettledPlaces({"hi", "version", "take", "sub"}).empty();
        },
        [] {
            Say("listed " + Places(OpenDialog(), {"hi", "version", "take", "sub"}));
        });
    const auto entered = [] {
        return OpenDialog() && OpenDialog()->directory() == QDir(QString::fromStdString(Music() + "/sub")) &&
            !SettledPlaces({"b"}).empty();
    };
    steps.Then(
        "a file opening, a box, or the folder sub", [entered] { return Opening || SaidABox() || entered(); },
        [] {
            if (!Opening && OpenDialog())
                Say("entered " + Places(OpenDialog(), {"b"}));
        });
    steps.Then(
        "a file opening or a box", [] { return Opening || SaidABox(); }, [] {});
    return steps.Run();
}

const TSceneRegistration OpenDialogRoads("open-dialog", [] { return OpenDialogScene(); });

// ---- the test ----------------------------------------------------------------------------------

class OpenDialog : public TDesktopSuite {};

// What the user does: a click or a double-click on an entry of the dialog (or its Open button,
// "open") by the short name the scene tells its place by; or what the scene must say next ("opening
// <path in the folder>", "entered" with the places in sub).
enum TAct { Click, DoubleClick, Said };
struct TRoadStep {
    TAct Act;
    std::string Text;
};

// The Open dialog opens what the user clicked last: a name with double quotes, clicked and opened or
// double-clicked; a folder clicked after a file is entered with Open, and a file there opened.
TEST_F(OpenDialog, OpensWhatTheUserClickedLast)
{
    ASSERT_EQ(Desktop->Failure(), "");
    const struct {
        const char* What;
        std::vector<TRoadStep> Steps;
    } cases[] = {
        {"a name with quotes clicked", {{Click, "hi"}, {Click, "open"}, {Said, "opening say \"hi\".wav"}}},
        {"a name with quotes double-clicked", {{DoubleClick, "version"}, {Said, "opening Song (12\" Version).wav"}}},
        {"a file, then a folder",
         {{Click, "take"},
          {Click, "sub"},
          {Click, "open"},
          {Said, "entered"},
          {Click, "b"},
          {Click, "open"},
          {Said, "opening sub/b.wav"}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!CaseOfThisPart(i, "open-dialog"))
            continue;
        SCOPED_TRACE(cases[i].What);
        std::unique_ptr<TChildProcess> process = Desktop->StartScene("open-dialog");
        ASSERT_TRUE(Expect(*process, "ready", milliseconds(120000))) << "the scene did not start";
        ASSERT_TRUE(Desktop->Key("ctrl+o"));
        std::optional<std::string> places = Expect(*process, "listed", milliseconds(30000));
        ASSERT_TRUE(places) << "the dialog did not list the folder";
        for (const TRoadStep& step : cases[i].Steps) {
            if (step.Act == Said) {
                std::optional<std::string> line;
                while ((line = process->ReadLine(Patient(milliseconds(30000)))))
                    if (line->rfind("opening ", 0) == 0 || line->rfind("box ", 0) == 0 ||
                        line->rfind("entered", 0) == 0 || line->rfind("stuck ", 0) == 0)
                        break;
                ASSERT_TRUE(line) << "the scene said nothing of " << step.Text;
                if (step.Text == "entered") {
                    ASSERT_EQ(line->substr(0, 7), step.Text) << *line;
                    places = line->substr(7);
                } else {
                    EXPECT_EQ(*line, step.Text);
                }
                continue;
            }
            const std::string at = Word(*places, step.Text);
            ASSERT_NE(at, "") << "the scene told no place of " << step.Text;
            const int x = std::stoi(at.substr(0, at.find(','))), y = std::stoi(at.substr(at.find(',') + 1));
            ASSERT_TRUE(Desktop->Click(x, y, step.Act == DoubleClick ? 2 : 1)) << step.Text;
        }
        ASSERT_TRUE(process->Finish(milliseconds(60000))) << "the scene did not end";
    }
}

} // namespace
