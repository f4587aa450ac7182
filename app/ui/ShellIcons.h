// Icons of the shell's commands: the style's standard pictures, and round signs for commands the
// style has no picture for.
#pragma once

#include <QColor>
#include <QIcon>
#include <QStyle>

QIcon StandardIcon(QStyle::StandardPixmap icon);
// A round icon in the colour with a short sign (one or two characters) in white.
QIcon GlyphIcon(const QColor& colour, const QString& sign);
