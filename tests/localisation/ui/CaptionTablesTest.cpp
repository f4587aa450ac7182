// Every form of the shell, the settings dialogs and the shared dialog bases against its caption
// tables: each target exists, each text shows its default without a message file, one message-file
// line changes a text on every form at once, and across all tables one id has one default.
#include "app/ui/AboutBox.h"
#include "app/ui/BatchForm.h"
#include "app/ui/MIDIChild.h"
#include "app/ui/MainForm.h"
#include "app/ui/MidiPropertyForm.h"
#include "app/ui/NoteEditorChild.h"
#include "app/ui/StartupWizard.h"
#include "app/ui/TipsFrame.h"
#include "app/ui/TranscriptionWizard.h"
#include "app/ui/WaveChild.h"
#include "app/ui/WaveRecForm.h"
#include "audio/AudioFileProbe.h"
#include "audio/WavData.h"
#include "audio/WaveFileWriter.h"
#include "audio/ui/LatencyForm.h"
#include "audio/ui/WMFDialog.h"
#include "editor/model/NEData.h"
#include "editor/window/ui/NEAttributeForms.h"
#include "editor/window/ui/NENoteFilterForm.h"
#include "editor/window/ui/NESmallDialogs.h"
#include "editor/window/ui/NETappingForm.h"
#include "editor/window/ui/NETrackPanel.h"
#include "editor/window/ui/NoteEditor.h"
#include "foundation/Msgs.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/LongOperationForm.h"
#include "foundation/ui/PresetFrame.h"
#include "localisation/ui/LocManagerForm.h"
#include "model/MidData.h"
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"
#include "tests/app/ui/ShellFixture.h"
#include "tests/audio/WaveDeviceTestSupport.h"
#include "tests/localisation/ui/NoteEditorCaptionList.h"
#include "tests/support/AudioFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace zarn::test;

namespace {

using TTables = std::vector<std::span<const TCaption>>;

// One form: how to make it (the fixture owns it or its main window does) and its tables, base first.
struct TFormCase {
    const char* Name;
    std::function<QWidget*()> Make;
    TTables Tables;
    // Targets whose text the form rewrites from its state once shown (checked only to exist).
    std::set<std::string> Live = {};
};

// The entries that decide what the form shows: the last one for each target property (a derived
// table may override a base text).
std::vector<const TCaption*> EffectiveEntries(const TTables& tables)
{
    std::map<std::tuple<std::string, int, int>, const TCaption*> last;
    for (const auto& table : tables)
        for (const TCaption& entry : table)
            last[{entry.Object, static_cast<int>(entry.Kind), entry.Index}] = &entry;
    std::vector<const TCaption*> entries;
    for (const auto& [key, entry] : last)
        entries.push_back(entry);
    return entries;
}

class CaptionTables : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        GetGenData()->StartupWizard = false;
        GetGenData()->AskSaveWave = false;
        InstallAudioFileProbe();
        UseMessageFile("");
    }
    void TearDown() override
    {
        owned.clear();
        ShellTest::TearDown();
        UseMessageFile("");
    }

    // Loads the message table from a file of the given contents (none when empty).
    void UseMessageFile(const std::string& contents)
    {
        const std::string folder = (files.path() / "messages").string();
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/translate.txt";
        std::filesystem::remove(path);
        if (!contents.empty())
            WriteFileText(path, contents);
        LoadMessageTable(folder, folder);
    }

    template <typename T, typename... A> QWidget* Own(A&&... args)
    {
        owned.push_back(std::make_unique<T>(std::forward<A>(args)...));
        return owned.back().get();
    }

    std::string MakeWav()
    {
        const std::string path = files.file("take.wav");
        TWaveFileWriter writer;
        EXPECT_TRUE(writer.Open(path.c_str(), 22050, 2, 16));
        std::vector<int16_t> samples = SineSamples(22050, 2, 8000, 440.0);
        writer.Write(samples.data(), static_cast<unsigned>(samples.size() * sizeof(int16_t)));
        writer.Close();
        return path;
    }

    // Every form with its tables. The main window is started for the document windows.
    std::vector<TFormCase> Forms()
    {
        Start();
        return {
            {"TSmallDialog", [this] { return Own<TSmallDialog>(); }, {SmallDialogCaptions}},
            {"TBasicOptions", [this] { return Own<TBasicOptions>(); }, {BasicOptionsCaptions}},
            {"TWizardForm", [this] { return Own<TWizardForm>(); }, {WizardFormCaptions}},
            {"TPresetFrame", [this] { return Own<TPresetFrame>(); }, {PresetFrameCaptions}},
            {"TiLongOperationForm", [this] { return Own<TiLongOperationForm>(); }, {LongOperationFormCaptions}},
            {"TMainForm", [this] { return form.get(); }, {GetMainFormCaptions()}},
            {"TAboutBox", [this] { return Own<TAboutBox>(); }, {AboutBoxCaptions}},
            {"TBatchConvertForm", [this] { return Own<TBatchConvertForm>(); }, {BatchConvertFormCaptions}},
            {"TWaveRecForm", [this] { return Own<TWaveRecForm>(); }, {GetWaveRecFormCaptions()}},
            {"TMidiPropertyForm",
             [this] { return Own<TMidiPropertyForm>(); },
             {SmallDialogCaptions, GetMidiPropertyFormCaptions()}},
            {"TWMFDialog", [this] { return Own<TWMFDialog>(); }, {SmallDialogCaptions, WMFDialogCaptions}},
            {"TTipsFrame", [this] { return Own<TTipsFrame>(); }, {TipsFrameCaptions}},
            {"TStartUpWizardForm",
             [this] { return Own<TStartUpWizardForm>(); },
             {WizardFormCaptions, StartUpWizardFormCaptions}},
            {"TTranscribeWizardForm",
             [this] { return Own<TTranscribeWizardForm>(); },
             {WizardFormCaptions, TranscribeWizardFormCaptions}},
            {"TNELatencyForm", [this] { return Own<TNELatencyForm>(); }, {LatencyFormCaptions}},
            {"TNETappingForm", [this] { return Own<TNETappingForm>(); }, {TappingFormCaptions}},
            {"TLocManagerForm",
             [this] { return Own<TLocManagerForm>(nullptr, LanguagePaths()); },
             {SmallDialogCaptions, LocManagerFormCaptions}},
            {"TWaveChild",
             [this]() -> QWidget* {
                 TPtr<TWavData> document;
                 TWavData::Open(MakeWav(), document, false);
                 EXPECT_NE(OpenWaveDocument(document), nullptr);
                 Settle();
                 return GetWaveWindow();
             },
             {GetWaveChildCaptions()}},
            {"TMIDIChild",
             []() -> QWidget* {
                 auto data = TPtr<TMidData>::New();
                 data->Name = "Song";
                 data->Notes->AddNote(0, 11025, 60, 0, 3, 1, 1);
                 TMIDIChild* window = OpenMidiDocument(data);
                 Settle();
                 return window;
             },
             {GetMIDIChildCaptions()}},
            // The note editor with its menus, which live in the document window that holds it.
            {"TNoteEditor", []() -> QWidget* { return OpenNoteEditor(); }, {GetNoteEditorCaptions()}, {"StatusPanel0"}},
            {"TTrackPropertyFrame",
             [this] {
                 return Own<TTrackPropertyFrame>(
                     1, [](int, const char*) {}, nullptr);
             },
             {GetTrackPropertyFrameCaptions()}},
            {"TOptions", [this] { return Own<TOptions>(); }, {BasicOptionsCaptions, OptionsCaptions}},
            {"TSettings", [this] { return Own<TSettings>(); }, {BasicOptionsCaptions, SettingsCaptions}},
            {"TEquaForm", [this] { return Own<TEquaForm>(); }, {BasicOptionsCaptions, EquaFormCaptions}},
            {"TDrumDetectionForm",
             [this] { return Own<TDrumDetectionForm>(); },
             {BasicOptionsCaptions, DrumDetectionCaptions}},
            {"TEuclidSettingsForm",
             [this] { return Own<TEuclidSettingsForm>(); },
             {BasicOptionsCaptions, EuclidSettingsCaptions}},
            {"TQuantizeForm", [this] { return Own<TQuantizeForm>(); }, {SmallDialogCaptions, QuantizeFormCaptions}},
            {"TEditLengthForm",
             [this] { return Own<TEditLengthForm>(); },
             {SmallDialogCaptions, EditLengthFormCaptions}},
            {"TNotePropertyForm",
             [this] { return Own<TNotePropertyForm>(); },
             {SmallDialogCaptions, NotePropertyFormCaptions}},
            {"TNEDefNoteAttributesForm",
             [this] { return Own<TNEDefNoteAttributesForm>(); },
             {SmallDialogCaptions, NEDefNoteAttributesFormCaptions}},
            {"TNENoteAttributesForm",
             [this] { return Own<TNENoteAttributesForm>(); },
             {SmallDialogCaptions, NEDefNoteAttributesFormCaptions, NENoteAttributesFormCaptions}},
            {"TNENoteFilterForm",
             [this] { return Own<TNENoteFilterForm>(); },
             {BasicOptionsCaptions, NENoteFilterFormCaptions}},
            // A form added later takes one line here: {name, how to make it, its tables, base first}.
        };
    }

    static TNoteEditorChild* OpenNoteEditor()
    {
        auto notes = TPtr<TNotes>::New();
        notes->AddNote(0, 11025, 60, 0, 3, 1, 1);
        TNoteEditorChild* window =
            OpenNoteEditorWindow(CreateNEData(TPtr<TGSData>(), notes, TPtr<TFeatures>(), "Song"));
        Settle();
        return window;
    }

    TLanguagePaths LanguagePaths() const
    {
        TLanguagePaths paths;
        paths.LanguageFolder = (files.path() / "Localizations").string() + "/";
        paths.MessageFile = (files.path() / "translate.txt").string();
        paths.SeedFolder = (files.path() / "seed").string();
        return paths;
    }

    TVirtualWaveScope wave;
    TempDir files;
    std::vector<std::unique_ptr<QWidget>> owned;
};

TEST_F(CaptionTables, EveryTargetExistsAndShowsItsDefaultWithoutAMessageFile)
{
    for (const TFormCase& c : Forms()) {
        QWidget* form = c.Make();
        ASSERT_NE(form, nullptr) << c.Name;
        for (const auto& table : c.Tables)
            for (const TCaption* missing : MissingCaptionTargets(form, table))
                ADD_FAILURE() << c.Name << ": no \"" << missing->Object << "\" for id " << missing->Id;
        for (const TCaption* entry : EffectiveEntries(c.Tables))
            if (!c.Live.count(entry->Object)) {
                EXPECT_EQ(CaptionText(form, *entry).toStdString(), entry->Default)
                    << c.Name << " \"" << entry->Object << "\" id " << entry->Id;
            }
    }
}

// Every text a form shows: window titles, tool tips, the captions of labels, buttons, group boxes,
// tabs, menus and actions, each with where it is shown.
std::vector<std::pair<std::string, QString>> ShownTexts(QWidget* form)
{
    std::vector<std::pair<std::string, QString>> texts;
    const auto add = [&texts](const QObject* where, const char* what, const QString& text) {
        texts.emplace_back(where->objectName().toStdString() + " " + what, text);
    };
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    std::set<QAction*> actions;
    for (QWidget* widget : widgets) {
        add(widget, "title", widget->windowTitle());
        add(widget, "hint", widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(widget, "caption", label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(widget, "caption", button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            add(widget, "caption", group->title());
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            add(widget, "caption", menu->title());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, "tab", tabs->tabText(i));
        for (QAction* action : widget->actions())
            actions.insert(action);
    }
    for (QAction* action : form->findChildren<QAction*>())
        actions.insert(action);
    for (QAction* action : actions) {
        add(action, "caption", action->text());
        add(action, "hint", action->toolTip());
    }
    return texts;
}

// A message id shown where its text belongs: a bare number of two to five digits (a mnemonic
// ampersand aside).
bool LooksLikeMessageId(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    static const QRegularExpression id(QStringLiteral("^0*[1-9][0-9]{1,4}$"));
    return id.match(text).hasMatch();
}

// Controls whose caption is a number by design: the recorder's sample-size choice, the
// equalizer's percentage.
const std::set<std::string> ValueFields = {"RB16 caption", "NotePercentLbl caption"};

TEST_F(CaptionTables, NoFormShowsAMessageIdInsteadOfAText)
{
    EXPECT_TRUE(LooksLikeMessageId("&00512"));
    EXPECT_FALSE(LooksLikeMessageId("Play 2"));
    for (const TFormCase& c : Forms()) {
        QWidget* form = c.Make();
        ASSERT_NE(form, nullptr) << c.Name;
        size_t checked = 0;
        for (const auto& [where, text] : ShownTexts(form)) {
            if (ValueFields.count(where))
                continue;
            EXPECT_FALSE(LooksLikeMessageId(text))
                << c.Name << " " << where << " shows \"" << text.toStdString() << "\"";
            checked += text.isEmpty() ? 0 : 1;
        }
        EXPECT_GT(checked, 0u) << c.Name;
    }
}

// Every note-editor window of a run shows the message file's texts, and the texts that share a
// control with something else survive the control's changes: a menu item keeps its key, the
// start/stop button its own hint, the small zoom buttons their glyphs.
TEST_F(CaptionTables, EveryNoteEditorWindowShowsTheMessageFilesTexts)
{
    UseMessageFile("00052=Spielen\r\n00485=Spur-Editor\r\n00523=Hinein\r\n00666=Takt&raster\r\n");
    Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TNoteEditorChild* window = OpenNoteEditor();
        ASSERT_NE(window, nullptr);
        TNoteEditor* editor = window->GetEditor();
        EXPECT_EQ(editor->findChild<QWidget*>("dxTrackEditorDockPanel")->windowTitle(), "Spur-Editor");

        auto* barGrid = window->findChild<QAction*>("BarGrid1");
        ASSERT_NE(barGrid, nullptr);
        EXPECT_EQ(barGrid->text(), "Takt&raster\tCtrl+B");

        auto* startStop = editor->findChild<QAction*>("doStartStopPlay");
        auto* startStopButton = editor->findChild<QWidget*>("dxBarButtonStartStopPlay");
        ASSERT_TRUE(startStop && startStopButton);
        startStop->setEnabled(!startStop->isEnabled());
        startStop->setEnabled(!startStop->isEnabled());
        EXPECT_EQ(startStopButton->toolTip(), "Spielen");

        auto* zoomIn = editor->findChild<QAction*>("doZoomYIn");
        ASSERT_NE(zoomIn, nullptr);
        zoomIn->setEnabled(!zoomIn->isEnabled());
        zoomIn->setEnabled(!zoomIn->isEnabled());
        int glyphButtons = 0;
        for (auto* button : editor->findChildren<QToolButton*>())
            if (button->defaultAction() == zoomIn) {
                EXPECT_EQ(button->text(), "+");
                EXPECT_EQ(button->toolTip(), "Hinein");
                ++glyphButtons;
            }
        EXPECT_EQ(glyphButtons, 1);
    }
}

// The transcription wizard's routine runs after its preset frame's: its group box reads
// "Recognition Preset", while other preset frames keep "Presets".
TEST_F(CaptionTables, ADerivedFormOverridesTheTextOfItsFrame)
{
    TTranscribeWizardForm wizard;
    EXPECT_EQ(wizard.PresetFrame->findChild<QGroupBox*>("GroupBox")->title(), "Recognition Preset");
    TPresetFrame frame;
    EXPECT_EQ(frame.findChild<QGroupBox*>("GroupBox")->title(), "Presets");
}

TEST_F(CaptionTables, OneMessageFileLineChangesTheTextOnEveryForm)
{
    UseMessageFile("; only Cancel\r\n00030=Abbruch!\r\n");
    std::set<std::string> formsWithCancel;
    for (const TFormCase& c : Forms()) {
        QWidget* form = c.Make();
        ASSERT_NE(form, nullptr) << c.Name;
        for (const TCaption* entry : EffectiveEntries(c.Tables)) {
            if (c.Live.count(entry->Object))
                continue;
            const QString shown = CaptionText(form, *entry);
            if (entry->Id == 30) {
                EXPECT_EQ(shown, "Abbruch!") << c.Name << " \"" << entry->Object << "\"";
                formsWithCancel.insert(c.Name);
            } else
                EXPECT_EQ(shown.toStdString(), entry->Default) << c.Name << " \"" << entry->Object << "\"";
        }
    }
    EXPECT_GE(formsWithCancel.size(), 12u);
    // The toolbar customising's strings too.
    EXPECT_EQ(ToolbarString("dxSBAR_CANCEL"), "Abbruch!");
    EXPECT_EQ(ToolbarString("dxSBAR_LOOKUPDIALOGCANCEL"), "Abbruch!");
    EXPECT_EQ(ToolbarString("dxSBAR_CLOSE"), "Close");
}

// Within the caption tables one id has one default and one text one id; the exceptions are id 747
// (two defaults that differ in the case of one letter) and "Default" (17 for the option dialogs'
// button, 29 for the default command category).
TEST_F(CaptionTables, OneIdHasOneDefaultAcrossAllTables)
{
    std::map<int, std::set<std::string>> textsOfId;
    std::map<std::string, std::set<int>> idsOfText;
    TTables tables{ToolbarStrings};
    for (const TFormCase& c : Forms())
        tables.insert(tables.end(), c.Tables.begin(), c.Tables.end());
    for (const auto& table : tables)
        for (const TCaption& entry : table) {
            textsOfId[entry.Id].insert(entry.Default);
            idsOfText[entry.Default].insert(entry.Id);
        }
    ASSERT_GT(textsOfId.size(), 300u);
    for (const auto& [id, texts] : textsOfId) {
        if (id != 747) {
            EXPECT_EQ(texts.size(), 1u) << "id " << id << " has " << texts.size() << " defaults";
        }
    }
    for (const auto& [text, ids] : idsOfText) {
        if (text != "Default") {
            EXPECT_EQ(ids.size(), 1u) << "\"" << text << "\" has " << ids.size() << " ids";
        }
    }
    EXPECT_LE(idsOfText["Default"].size(), 2u);
}

// The note editor's tables against the list of its texts: no text dropped, none added, each on the
// object and with the kind the list gives, and every one in both shipped message files.
TEST(NoteEditorCaptionTables, HoldEveryListedTextOnItsObjects)
{
    using TKey = std::tuple<std::string, int, int>; // object, kind, id
    std::set<TKey> listed;
    std::set<int> ids;
    for (const TListedCaption& entry : NoteEditorCaptionList) {
        ids.insert(entry.Id);
        for (const QString& object : QString::fromLatin1(entry.Objects).split(QLatin1Char(',')))
            EXPECT_TRUE(listed.insert({object.toStdString(), int(entry.Kind), entry.Id}).second)
                << object.toStdString() << " id " << entry.Id;
    }
    EXPECT_EQ(ids.size(), 212u);

    std::set<TKey> built;
    for (const auto& table : {GetNoteEditorCaptions(), GetNoteEditorStaveCaptions()})
        for (const TCaption& entry : table)
            EXPECT_TRUE(built.insert({entry.Object, int(entry.Kind), entry.Id}).second)
                << entry.Object << " id " << entry.Id << " twice";
    for (const TKey& key : listed)
        EXPECT_TRUE(built.count(key)) << "missing: " << std::get<0>(key) << " kind " << std::get<1>(key) << " id "
                                      << std::get<2>(key);
    for (const TKey& key : built)
        EXPECT_TRUE(listed.count(key)) << "not listed: " << std::get<0>(key) << " kind " << std::get<1>(key) << " id "
                                       << std::get<2>(key);

    for (const char* file : {"English.txt", "Deutsch.txt"}) {
        TMsgs messages;
        ASSERT_TRUE(messages.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/" + file, false));
        for (const int id : ids)
            EXPECT_TRUE(messages.Find(id)) << file << " has no text " << id;
    }
}

} // namespace
