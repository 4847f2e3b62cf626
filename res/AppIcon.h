// Icon 128, the application icon: a unit's front panel with an install arrow,
// drawn at any size so that it stays sharp on every screen.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace qrd {

// The icon drawn on a size x size pixmap with a transparent background.
QPixmap DrawAppIcon(int size);
// The icon at the sizes window managers and task bars ask for.
QIcon LoadAppIcon();

}  // namespace qrd
