// Every test of the editor windows starts where a user's first window would: no store file (so no
// stored toolbar or dock layout, stave heights or dialog colours), the default options and colour
// scheme, and no window hooks. Whatever an earlier test left behind cannot reach the next one, in
// any order the tests run.
#include "editor/window/NEColorScheme.h"
#include "editor/window/NEPlugin.h"
#include "foundation/GenData.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class TCleanStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code ignored;
        std::filesystem::remove(TRegistry::DefaultStoreFile(), ignored);
        *GetGenData() = zGenData();
        *GetNEColorScheme() = GetDefaultNEColorScheme();
        GetNEWindowHooks() = TNEWindowHooks();
    }
};

// Installed before main() runs the tests; the listeners take ownership.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TCleanStart);
    return true;
}();

} // namespace
