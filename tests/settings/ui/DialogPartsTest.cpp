/*
 * Checks how a spin edit's text becomes a number: finite values are clamped to the edit's range,
 * while anything else throws, which ReadControls turns into a message and a false result.
 */
#include "settings/ui/DialogParts.h"

#include "foundation/MessageBoxes.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogParts, SpinValuesThatAreNoFiniteNumberAreIncorrect)
{
    TZarnSpinEdit edit;
    edit.SetMinValue(-5);
    edit.SetMaxValue(50);
    // Clamping applies to finite numbers: 99 gives 50 and -1e3 gives -5. The text 1e999 overflows
    // a double, so it is refused instead of becoming 50.
    struct TCase {
        const char* Text;
        bool Correct;
        double Value;
    } cases[] = {{"12", true, 12},       {" 7.5 ", true, 7.5}, {"99", true, 50},  {"-1e3", true, -5},
                 {"inf", false, 0},      {"-inf", false, 0},   {"nan", false, 0}, {"1e999", false, 0},
                 {"Infinity", false, 0}, {"12x", false, 0},    {"", false, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        edit.SetText(QString::fromUtf8(c.Text));
        if (c.Correct) {
            EXPECT_DOUBLE_EQ(SpinValue(&edit), c.Value);
        } else {
            EXPECT_THROW(SpinValue(&edit), TIncorrectValue);
        }
    }

    // Reading the dialog shows the message and reports the failure.
    TScriptedMessageBoxes boxes;
    // The scripted boxes record the message, so no real one waits for a click.
    edit.SetText("nan");
    EXPECT_FALSE(ReadControls([&] { SpinValue(&edit); }));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Incorrect Value in Dialog");
}

} // namespace
