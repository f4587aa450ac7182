// The picture tiled behind the document windows of the main window's MDI area: drawn by our own
// code (a pale stave with a few notes).
#pragma once

#include <QPixmap>

class QMdiArea;

// One tile of the background.
QPixmap MakeMDIBackgroundTile();
// Tiles the picture over the area's background (the default tile when none is given).
void InstallMDIBackground(QMdiArea* area, const QPixmap& picture = QPixmap());
