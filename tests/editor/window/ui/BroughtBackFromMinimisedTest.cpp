// Dialogs minimised and brought back by the window manager: that is no new opening, so the keyboard
// stays on the control the user left it on and the dialog keeps the size the user gave it.
#include "audio/ui/LatencyForm.h"
#include "editor/window/ui/NETappingForm.h"
#include "foundation/ui/DialogBases.h"
#include "foundation/ui/ZarnSpinEdit.h"
#include "tests/support/WindowSystem.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace zarn::test;

TEST(BroughtBackFromMinimised, DialogsKeepTheKeyboardPlaceAndTheSize)
{
    struct TCase {
        const char* What;
        std::function<std::unique_ptr<QDialog>()> Make;
        // Where the user leaves the keyboard: not where the dialog puts it when it opens.
        std::function<QWidget*(QDialog&)> Control;
    };
    const std::vector<TCase> cases = {
        {"the tapping tool, on the MIDI speed", [] { return std::make_unique<TNETappingForm>(); },
         [](QDialog& form) { return static_cast<TNETappingForm&>(form).SMIDISpeed; }},
        {"the latency calibration, on OK after a result", [] { return std::make_unique<TNELatencyForm>(); },
         [](QDialog& form) {
             QPushButton* ok = static_cast<TNELatencyForm&>(form).ButtonOK;
             ok->setEnabled(true);
             return ok;
         }},
        {"the text input form, on OK", [] { return std::make_unique<TInputStringForm>(); },
         [](QDialog& form) { return static_cast<TInputStringForm&>(form).OKBtn; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::unique_ptr<QDialog> form = c.Make();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QWidget* control = c.Control(*form);
        control->setFocus();
        ASSERT_EQ(form->focusWidget(), control);
        // Made larger by the user, as far as the dialog lets itself be.
        form->resize(form->size() + QSize(40, 60));
        const std::pair size(form->width(), form->height());

        WindowManagerMinimises(form.get());
        ASSERT_TRUE(form->isMinimized());
        WindowManagerRestores(form.get());
        ASSERT_FALSE(form->isMinimized());

        EXPECT_EQ(form->focusWidget(), control);
        EXPECT_EQ(std::pair(form->width(), form->height()), size);
    }
}

} // namespace
