// main() of the tests on a desktop of their own (DesktopSession.h): the tests themselves, or, when
// the arguments name one, a scene of them with a QApplication on the platform the test chose.
#include "platform/Registry.h"
#include "tests/support/DesktopSession.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--scene") == 0) {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        SetSettingsStoreMaker(&MakeUserStore);
        return zarn::test::RunSceneFromArguments(argc, argv).value_or(2);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
