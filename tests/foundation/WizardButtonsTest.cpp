/*
 * Checks how a wizard's buttons follow their handlers: setting one makes a button usable, and
 * clearing it makes its click return false. Finish and Cancel share a place, which the handler set
 * last takes.
 */
#include "foundation/WizardButtons.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WizardButtons, FinishAndCancelShareOnePlace)
{
    TWizardButtons buttons;
    EXPECT_FALSE(buttons.IsBackEnabled() || buttons.IsNextEnabled());
    EXPECT_FALSE(buttons.IsFinishVisible() || buttons.IsCancelVisible());

    buttons.SetCancelHandler([] {});
    buttons.SetFinishHandler([] {});
    // Finish has taken the place already, so clearing Cancel must not empty it.
    buttons.SetCancelHandler(nullptr);
    EXPECT_TRUE(buttons.IsFinishVisible());
    EXPECT_FALSE(buttons.IsCancelVisible());

    buttons.SetCancelHandler([] {});
    buttons.SetFinishHandler(nullptr);
    EXPECT_FALSE(buttons.IsFinishVisible());
    EXPECT_TRUE(buttons.IsCancelVisible());
    EXPECT_FALSE(buttons.ClickFinish());
}

TEST(WizardButtons, APageChangeInsideAHandlerTakesEffectForTheNextClick)
{
    // Three pages driven the way wizards drive them: each page sets the handlers of the next.
    TWizardButtons buttons;
    std::string pages;
    std::function<void(int)> show = [&](int page) {
        pages += std::to_string(page);
        // The page is captured by value because the parameter is gone by the time of the click. A
        // running handler replaces itself through show.
        buttons.SetBackHandler(page > 0 ? TWizardButtons::THandler([&, page] { show(page - 1); }) : nullptr);
        buttons.SetNextHandler(page < 2 ? TWizardButtons::THandler([&, page] { show(page + 1); }) : nullptr);
        if (page == 2)
            buttons.SetFinishHandler([&] { pages += "F"; });
        else
            buttons.SetCancelHandler([&] { pages += "C"; });
    };
    show(0);
    EXPECT_FALSE(buttons.ClickBack());
    EXPECT_TRUE(buttons.ClickNext());
    EXPECT_TRUE(buttons.ClickNext());
    EXPECT_FALSE(buttons.ClickNext());
    EXPECT_FALSE(buttons.IsCancelVisible());
    EXPECT_TRUE(buttons.ClickBack());
    EXPECT_TRUE(buttons.IsCancelVisible());
    EXPECT_TRUE(buttons.ClickCancel());
    // Pages 0, 1 and 2, back to 1, then Cancel; refused clicks add nothing.
    EXPECT_EQ(pages, "0121C");
}

} // namespace
