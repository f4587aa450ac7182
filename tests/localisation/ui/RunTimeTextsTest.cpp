// The texts whose ids the sources put together at run time (tables of rows, names numbered from a
// first id), which no scan of the sources sees: read through the tables themselves, each is in both
// shipped language files, with the table's default as the English text.
#include "editor/window/NEColorsEditing.h"
#include "editor/window/NEDialogValues.h"
#include "foundation/Msgs.h"
#include "model/MusicNames.h"
#include "realtime/RealTimeZarn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TRunTimeText {
    int Id;
    std::string Text;
};

std::vector<TRunTimeText> RunTimeTexts()
{
    std::vector<TRunTimeText> texts;
    for (const TQuantizeStep& step : QuantizeSteps)
        texts.push_back({step.Id, step.Name});
    for (const TRealTimeAlgorithm& algorithm : RealTimeAlgorithms)
        texts.push_back({algorithm.TextId, algorithm.Name});
    for (const TNEColorGrid grid : {TNEColorGrid::General, TNEColorGrid::MIDI, TNEColorGrid::Stave})
        for (int row = 0; row < NEColorGridRows(grid); ++row)
            texts.push_back({NEColorGridRow(grid, row).Id, NEColorGridRow(grid, row).Caption});
    // The names in English: taken without a message file.
    LoadMessageTable("", "");
    InitMusicNames();
    for (int n = 0; n < ProgramNameCount; ++n)
        texts.push_back({10008 + n, GetProgramNames()[std::size_t(n)]});
    for (int k = 0; k < PercussionNameCount; ++k)
        texts.push_back({11200 + k, GetPercussionNames()[std::size_t(k)]});
    return texts;
}

} // namespace

TEST(RunTimeTexts, AreInBothLanguageFiles)
{
    const std::vector<TRunTimeText> texts = RunTimeTexts();
    ASSERT_GT(texts.size(), 200u);
    for (const char* file : {"English.txt", "Deutsch.txt"}) {
        TMsgs messages;
        ASSERT_TRUE(messages.LoadFromFile(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/" + file, false));
        for (const TRunTimeText& text : texts) {
            const std::string* shipped = messages.Find(text.Id);
            ASSERT_TRUE(shipped) << file << " has no text " << text.Id << " \"" << text.Text << "\"";
            if (file == std::string("English.txt")) {
                EXPECT_EQ(*shipped, text.Text) << text.Id;
            }
        }
    }
}
