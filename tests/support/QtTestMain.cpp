// main() of the widget tests: they run on Qt's offscreen platform unless told otherwise, and a modal
// window that a test did not arrange fails that test instead of waiting for a click (ModalGuard.h).
// They keep their settings in the user's store file, as the program does.
#include "platform/Registry.h"
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetSettingsStoreMaker(&MakeUserStore);
    ::testing::InitGoogleTest(&argc, argv);
    zarn::test::InstallModalGuard();
    return RUN_ALL_TESTS();
}
