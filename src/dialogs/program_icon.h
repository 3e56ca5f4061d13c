// The program's picture: three sheets dropping one after another into a box, drawn in
// the 16 colours of the standard palette. The window icon of every dialog and the
// picture of the About box.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace renzoku::dialogs {

// 32 × 32 pixels.
QPixmap programPicture();
QIcon programIcon();

} // namespace renzoku::dialogs
