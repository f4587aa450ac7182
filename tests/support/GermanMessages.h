// The program's German message table, loaded for as long as the object lives.
#pragma once

#include "foundation/Msgs.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

namespace zarn::test {

// The program speaks German while one lives, whatever way the test ends; English again after.
// Needs ZARN_SOURCE_DIR, which every test program has.
class GermanMessages {
public:
    GermanMessages()
    {
        std::filesystem::copy_file(ZARN_SOURCE_DIR "/data/Localizations/Deutsch.txt", folder_.file("translate.txt"));
        Loaded = LoadMessageTable(folder_.path().string(), "");
    }
    ~GermanMessages() { LoadMessageTable("", ""); }
    GermanMessages(const GermanMessages&) = delete;
    GermanMessages& operator=(const GermanMessages&) = delete;

    bool Loaded = false;

private:
    TempDir folder_;
};

} // namespace zarn::test
