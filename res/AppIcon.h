// Icon 128, the application icon: a unit's front panel with an install arrow,
// drawn at any size so that it stays sharp on every screen.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>

namespace qrd {

// The icon drawn on a size x size pixmap with a transparent background.
QPixmap DrawAppIcon(int size);
// The icon at the sizes window managers and task bars ask for.
QIcon LoadAppIcon();
// The icon as a Windows icon file (16 to 48 pixels as 32-bit bitmaps, 256 as PNG):
// the content of res/qrd20-installer.ico, which the Windows build carries.
QByteArray WriteIconFile();

}  // namespace qrd
