// main() of the widget tests: they run on Qt's offscreen platform unless told otherwise (the tests of
// windows over several screens on one of two screens), and a modal window that a test did not
// arrange fails that test instead of waiting for a click (ModalGuard.h).
// They keep their settings in the user's store file, as the program does.
#include "platform/Registry.h"
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
#ifdef ZARN_TEST_SCREENS
    // The programs that test windows over several screens have their offscreen screens.
    if (!platform || std::string_view(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZARN_TEST_SCREENS, 1);
#else
    if (!platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetSettingsStoreMaker(&MakeUserStore);
    ::testing::InitGoogleTest(&argc, argv);
    zarn::test::InstallModalGuard();
    return RUN_ALL_TESTS();
}
