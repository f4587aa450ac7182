// A test that runs the program in the language of a shipped message file, with the toolkit's own
// texts (standard buttons, key names) taken from it as the program takes them.
#pragma once

#include "foundation/Msgs.h"
#include "foundation/ui/QtTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>

namespace zarn::test {

class LanguageTest : public TempDirTest {
protected:
    void SetUp() override { QApplication::installTranslator(&translator); }
    void TearDown() override
    {
        QApplication::removeTranslator(&translator);
        LoadMessageTable(tmp.file("none"), tmp.file("none"));
    }
    // Loads data/Localizations/<file> as the program-wide message table.
    void UseLanguage(const char* file)
    {
        const std::string folder = tmp.file("messages");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(ZARN_SOURCE_DIR) + "/data/Localizations/" + file,
                                   folder + "/translate.txt", std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(LoadMessageTable(folder, folder));
    }

    TQtTextTranslator translator;
};

} // namespace zarn::test
