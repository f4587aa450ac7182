// Icons of the shell's commands: the style's standard pictures, and round signs for commands the
// style has no picture for.
#pragma once

#include <QColor>
#include <QIcon>
#include <QStyle>

// The style's picture; one the style has only smaller than the large toolbar size is drawn at the
// toolbars' sizes as well.
QIcon StandardIcon(QStyle::StandardPixmap which);
// A round icon in the colour with a short sign (one or two characters) in white.
QIcon GlyphIcon(const QColor& colour, const QString& sign);
