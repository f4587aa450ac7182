// What the program asks a window manager to offer on a window's frame, by the window's flags.
#include "foundation/ui/XWindowFunctions.h"

#include "foundation/ui/DialogBases.h"
#include "foundation/ui/LongOperationForm.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <optional>

namespace {

// Each case compares the whole optional result, so a wrong flag inside it fails as surely as a
// request made where none is due.
TEST(XWindowFunctions, AFrameOffersWhatTheFlagsAskForWhereTheToolkitsHintSaysMore)
{
    using F = TWindowFunctions;
    // CustomizeWindowHint turns off the toolkit's default hints, so the title bar comes without
    // the buttons a dialog would otherwise get.
    const Qt::WindowFlags titleAlone = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    struct TCase {
        const char* What;
        Qt::WindowFlags Flags;
        // Empty means nothing is asked; four falses are still a request, for a frame that offers
        // none of the functions.
        std::optional<TWindowFunctions> Asked;
    };
    // The fixed-size hint clears the first flag and the close-button hint sets the last: a fixed
    // dialog with a close button gives false, false, false, true.
    const TCase cases[] = {
        {"a dialog with a title alone", Qt::Dialog | titleAlone, F{true, false, false, false}},
        {"a fixed dialog with a title alone", Qt::Dialog | titleAlone | Qt::MSWindowsFixedSizeDialogHint,
         F{false, false, false, false}},
        {"a fixed dialog with a close button",
         Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint,
         F{false, false, false, true}},
        {"a fixed window with every button",
         Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint,
         F{false, true, false, true}},
        {"a dialog with a close button: the toolkit's own", Qt::Dialog | titleAlone | Qt::WindowCloseButtonHint,
         std::nullopt},
        {"a window of the toolkit's defaults", Qt::Window, std::nullopt},
        {"a window without a frame", Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint,
         std::nullopt},
        {"a popup", Qt::Popup | titleAlone, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(AskedWindowFunctions(c.Flags), c.Asked);
    }
}

// The progress window and the wizards: a frame of a fixed size with a title alone (and the progress
// window's hourglass).
TEST(XWindowFunctions, TheProgressWindowAndTheWizardsAskForAFixedFrameWithoutButtons)
{
    TiLongOperationForm progress;
    TWizardForm wizard;
    // The casts give both pointers one type, which the braced list needs. Neither window is shown,
    // so its flags must be set by construction.
    for (QWidget* window : {static_cast<QWidget*>(&progress), static_cast<QWidget*>(&wizard)}) {
        SCOPED_TRACE(window->metaObject()->className());
        // The parentheses keep the macro from splitting the braced value at its commas.
        EXPECT_EQ(AskedWindowFunctions(window->windowFlags()), (TWindowFunctions{false, false, false, false}));
    }
    EXPECT_EQ(progress.cursor().shape(), Qt::WaitCursor);
}

} // namespace
