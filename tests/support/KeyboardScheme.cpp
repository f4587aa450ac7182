/*
 * Swaps Qt's global theme pointer for a wrapper that answers the keyboard scheme hint itself and
 * passes other hints, palettes and fonts to the theme it replaced. The destructor puts the old
 * pointer back, so objects whose lives overlap must end in reverse order of their making.
 */
#include "tests/support/KeyboardScheme.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace zarn::test {

namespace {

// The platform's theme with another keyboard scheme: the lists of standard keys follow the scheme
// (QPlatformTheme::keyBindings reads it); everything else is the platform theme's.
class TSchemeTheme final : public QPlatformTheme {
public:
    TSchemeTheme(QPlatformTheme* platform, KeyboardSchemes scheme) : Platform(platform), Scheme(scheme) {}

    QVariant themeHint(ThemeHint hint) const override
    {
        if (hint == KeyboardScheme)
            return int(Scheme);
        // Without a platform theme the base class's defaults answer.
        return Platform ? Platform->themeHint(hint) : QPlatformTheme::themeHint(hint);
    }
    const QPalette* palette(Palette type) const override
    {
        return Platform ? Platform->palette(type) : QPlatformTheme::palette(type);
    }
    const QFont* font(Font type) const override { return Platform ? Platform->font(type) : QPlatformTheme::font(type); }

private:
    QPlatformTheme* Platform;
    KeyboardSchemes Scheme;
};

} // namespace

const char* KeySchemeName(TKeyScheme scheme)
{
    return scheme == TKeyScheme::Windows ? "Windows keys" : "X11 keys";
}

TKeyboardScheme::TKeyboardScheme(TKeyScheme scheme)
{
    QPlatformTheme* platform = QGuiApplicationPrivate::platform_theme;
    auto* own = new TSchemeTheme(platform, scheme == TKeyScheme::Windows ? QPlatformTheme::WindowsKeyboardScheme
                                                                         : QPlatformTheme::X11KeyboardScheme);
    // Both are held as void*, which keeps Qt's private headers out of our header; the destructor
    // casts them back.
    Before = platform;
    Own = own;
    QGuiApplicationPrivate::platform_theme = own;
}

TKeyboardScheme::~TKeyboardScheme()
{
    // Restored before the delete, so that the global pointer never refers to a deleted theme.
    QGuiApplicationPrivate::platform_theme = static_cast<QPlatformTheme*>(Before);
    delete static_cast<TSchemeTheme*>(Own);
}

} // namespace zarn::test
