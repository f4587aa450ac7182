// How the editor options dialog shows the stave's clef flags and position with its radio buttons.
#pragma once

enum class TNEClefChoice { Treble, Bass, Both };

// "Treble" when the bass clef is off, "Both" when both are on, else "Bass" (both off shows "Treble").
constexpr TNEClefChoice NEClefChoice(bool treble, bool bass)
{
    if (!bass)
        return TNEClefChoice::Treble;
    return treble ? TNEClefChoice::Both : TNEClefChoice::Bass;
}
// Treble shown unless "Bass", bass shown unless "Treble".
constexpr bool NETrebleShown(TNEClefChoice choice)
{
    return choice != TNEClefChoice::Bass;
}
constexpr bool NEBassShown(TNEClefChoice choice)
{
    return choice != TNEClefChoice::Treble;
}

// The stave position of the buttons: 2 "Floating", 1 "Up", else 0 "Down".
constexpr unsigned char NEStavePosition(bool up, bool floating)
{
    return floating ? 2 : up ? 1 : 0;
}
