// The layout routine of the main window as a pure function on twips: it takes the
// geometry the controls have now and the new client size, and returns the geometry they
// get; what a step leaves alone keeps its value.
#pragma once

#include "dialogs/dialog_layouts.h"

namespace renzoku::ui {

using dialogs::TwipRect;

inline constexpr int kMainMargin = 120;
inline constexpr int kMainGap = 50;

// Every rectangle is relative to its panel; the panels' own are relative to the client
// area below the menu bar.
struct MainGeometry {
    TwipRect pnlDown;
    TwipRect pnlLeft;
    TwipRect pnlRight;
    // pnlDown
    TwipRect btnUnall[3];
    TwipRect btnCancel;
    // pnlLeft
    TwipRect lblDriveIn;
    TwipRect btnDirOutCopy;
    TwipRect dlbDriveIn;
    TwipRect dlbDirIn;
    TwipRect flbFileIn;
    TwipRect btnOneAdd;
    TwipRect btnAllAdd;
    TwipRect btnOneDel;
    TwipRect btnAllDel;
    TwipRect btnDirCopy;
    TwipRect ltbKaitouIn;
    // pnlRight
    TwipRect btnDirInCopy;
    TwipRect lblDriveOut;
    TwipRect dlbDriveOut;
    TwipRect dlbDirOut;
    TwipRect txbDirOutPath;
    TwipRect lstExec;

    friend bool operator==(const MainGeometry &, const MainGeometry &) = default;
};

// The designed state (client area 6225 × 4965).
MainGeometry designedMainGeometry();

// The panels' alignment, which the platform keeps by itself: pnlDown spans the client
// width at the top; pnlLeft and pnlRight stack against the left edge below it and take
// the height that is left (kept as it is when none is left, as while minimized).
MainGeometry AlignPanels(MainGeometry g, int clientWidth, int clientHeight);

// The Resize routine: the panels' alignment, then the six steps of the routine in
// their order (pane halves, list widths, the left column of three stretching lists, the
// right column of two, the cancel button).
MainGeometry LayoutMain(MainGeometry g, int clientWidth, int clientHeight);

} // namespace renzoku::ui
