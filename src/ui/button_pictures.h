// The pictures of the main window's seven 3D buttons, drawn by us: 32 × 32 shapes in
// the colours of the 16-colour palette.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace renzoku::ui {

enum class ButtonPicture {
    ChevronDown,       // btnOneAdd
    DoubleChevronDown, // btnAllAdd
    Cross,             // btnOneDel
    DoubleCross,       // btnAllDel
    ChevronUp,         // btnDirCopy
    ChevronRight,      // btnDirOutCopy
    ChevronLeft,       // btnDirInCopy
};

QPixmap buttonPixmap(ButtonPicture picture, int size = 32);
QIcon buttonIcon(ButtonPicture picture);

} // namespace renzoku::ui
