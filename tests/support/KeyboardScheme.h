// The platform's keyboard scheme for a while: which keys its lists of standard keys hold (Undo,
// Delete, moving to the end of a line…) and so what a text field does with a key. The offscreen
// platform of the widget tests has the Windows scheme (Alt+Backspace undoes); the X11 desktop has the
// X11 one (Ctrl+D deletes, Ctrl+E goes to the end of the line, Alt+Backspace deletes a sign).
#pragma once

#include <string>

namespace zarn::test {

enum class TKeyScheme { Windows, X11 };
const char* KeySchemeName(TKeyScheme scheme);

// Puts the scheme in place for its lifetime; the platform's own comes back after it. Controls made
// while it holds read the keys of that scheme.
class TKeyboardScheme {
public:
    explicit TKeyboardScheme(TKeyScheme scheme);
    ~TKeyboardScheme();
    TKeyboardScheme(const TKeyboardScheme&) = delete;
    TKeyboardScheme& operator=(const TKeyboardScheme&) = delete;

private:
    void* Own = nullptr;
    void* Before = nullptr;
};

} // namespace zarn::test
