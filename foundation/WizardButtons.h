// The button rules of a wizard frame, without a window: Back and Next are enabled exactly when a
// handler is given; Finish and Cancel share one place, each is visible exactly when a handler is
// given, and giving one a handler hides the other. The wizard window mirrors this state.
#pragma once

#include <functional>

class TWizardButtons {
public:
    using THandler = std::function<void()>;

    void SetBackHandler(THandler handler) { Back = std::move(handler); }
    void SetNextHandler(THandler handler) { Next = std::move(handler); }
    void SetFinishHandler(THandler handler)
    {
        Finish = std::move(handler);
        if (Finish)
            Cancel = nullptr;
    }
    void SetCancelHandler(THandler handler)
    {
        Cancel = std::move(handler);
        if (Cancel)
            Finish = nullptr;
    }

    bool IsBackEnabled() const { return static_cast<bool>(Back); }
    bool IsNextEnabled() const { return static_cast<bool>(Next); }
    bool IsFinishVisible() const { return static_cast<bool>(Finish); }
    bool IsCancelVisible() const { return static_cast<bool>(Cancel); }

    // Runs the button's handler; false when the button has none (disabled or hidden). The handler is
    // copied first, so it may replace the handlers while it runs (a page change does).
    bool ClickBack() { return Run(Back); }
    bool ClickNext() { return Run(Next); }
    bool ClickFinish() { return Run(Finish); }
    bool ClickCancel() { return Run(Cancel); }

private:
    static bool Run(const THandler& handler)
    {
        if (!handler)
            return false;
        THandler copy = handler;
        copy();
        return true;
    }

    THandler Back, Next, Finish, Cancel;
};
