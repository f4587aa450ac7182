// When a window that stays on top and has the keyboard asks the window manager to place it anew above
// the other windows that stay on top: only while it has the keyboard, stands under one of them and
// the window manager notes the keyboard in it (a window manager that notes it late would place it
// under the window it still notes), never while it is being placed anew, and never for ever against
// a window manager that puts it back under each time. Without X nothing is asked.
#include "foundation/ui/XWindowStates.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <vector>

namespace {

using TSeen = TStackAboveRule::TSeen;

// What happens to the window, in order: it takes or loses the keyboard, the window manager writes
// its record of the window, or the window is looked at.
struct TStep {
    enum { Took, Lost, Written, Looked } Kind = Looked;
    TSeen Seen = {};
    bool Asks = false; // when looked at
};

constexpr TSeen Under{true, true, true};
constexpr TSeen Above{false, true, true};
constexpr TSeen UnderNotNoted{true, false, true};
constexpr TSeen UnderBeingPlaced{true, true, false};

TEST(StackAboveRule, TheWindowManagerIsAskedOnlyWhenItCanPlaceTheWindowInFrontAndNotForEver)
{
    const TStep took{TStep::Took}, lost{TStep::Lost}, written{TStep::Written};
    const auto look = [](TSeen seen, bool asks) { return TStep{TStep::Looked, seen, asks}; };
    // Taking the keyboard, then asked and put back under each time, as long as the rule asks.
    std::vector<TStep> fought = {took};
    for (int i = 0; i < TStackAboveRule::MostAsks; ++i)
        fought.insert(fought.end(), {look(Under, true), written});
    fought.insert(fought.end(), {look(Under, false), written, look(Under, false)});
    const auto then = [](std::vector<TStep> steps, std::initializer_list<TStep> more) {
        steps.insert(steps.end(), more);
        return steps;
    };
    struct TCase {
        const char* What;
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> cases = {
        {"under another window that stays on top", {took, look(Under, true)}},
        {"in front", {took, look(Above, false)}},
        {"the keyboard not yet noted by the window manager, then noted",
         {took, look(UnderNotNoted, false), look(UnderNotNoted, false), look(Under, true)}},
        {"being placed anew: not asked again before the window manager wrote its record, nor while it "
         "lacks the on-top state",
         {took, look(Under, true), look(Under, false), look(UnderBeingPlaced, false), written,
          look(UnderBeingPlaced, false), written, look(Above, false)}},
        {"put under again later, while it keeps the keyboard",
         {took, look(Under, true), written, look(Above, false), look(Under, true)}},
        {"a window manager that puts it back under each time", fought},
        {"the keyboard taken again: a new count", then(fought, {lost, took, look(Under, true)})},
        {"without the keyboard", {look(Under, false), took, lost, look(Under, false)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStackAboveRule rule;
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const TStep& step = c.Steps[i];
            if (step.Kind == TStep::Took)
                rule.TookKeyboard();
            else if (step.Kind == TStep::Lost)
                rule.LostKeyboard();
            else if (step.Kind == TStep::Written)
                rule.RecordWritten();
            else
                EXPECT_EQ(rule.AskNow(step.Seen), step.Asks) << "step " << i;
        }
    }
}

// On a platform without X (the tests' offscreen one) nothing is asked of a window manager.
TEST(StackAboveRule, WithoutXNothingIsAsked)
{
    QWidget front, other;
    front.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    front.show();
    TStackAboveRule rule;
    rule.TookKeyboard();
    EXPECT_EQ(XConnection(), nullptr);
    EXPECT_FALSE(StackAboveWindowsOnTop(front.windowHandle(), {other.windowHandle()}, rule));
}

} // namespace
