// The layout routines of the two sizable dialogs, frmDefault and frmMkdir, as pure
// functions on twips. Each takes the geometry the controls have now and the new client
// size, and returns the geometry they get; what a step leaves alone keeps its value.
#pragma once

namespace renzoku::dialogs {

// Left, Top, Width, Height in twips, relative to the containing panel.
struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipRect &, const TwipRect &) = default;
};

inline constexpr int kLayoutMargin = 120;
inline constexpr int kLayoutGap = 50;

// One pane of frmDefault. The work pane has no switch; its `sw` is carried unchanged.
struct DefaultPaneGeometry {
    TwipRect sw;    // cbxDriveIn / cbxDriveOut
    TwipRect label; // lblDriveIn / lblDriveOut / lblDriveTmp
    TwipRect drive; // dlbDrive*
    TwipRect dir;   // dlbDir*
    TwipRect path;  // txbDir*Path
    friend bool operator==(const DefaultPaneGeometry &, const DefaultPaneGeometry &) = default;
};

struct DefaultGeometry {
    int paneHeight = 0; // pnlDefaultIn, pnlDefaultOut, pnlDefaultTmp (one height for all)
    int downHeight = 0; // pnlDown
    DefaultPaneGeometry in;
    DefaultPaneGeometry out;
    DefaultPaneGeometry tmp;
    TwipRect btnOk;
    TwipRect btnCancel;
    friend bool operator==(const DefaultGeometry &, const DefaultGeometry &) = default;
};

// The designed state of frmDefault (client area 4815 × 6060).
DefaultGeometry designedDefaultGeometry();
// The Resize routine of frmDefault.
DefaultGeometry LayoutDefault(DefaultGeometry g, int clientWidth, int clientHeight);

struct MkdirGeometry {
    int height = 0;          // the dialog's client height
    TwipRect lblMkdirGenDir; // only its Left is read
    TwipRect tbxMkdir;
    TwipRect btnCancel;
    TwipRect btnOk;
    friend bool operator==(const MkdirGeometry &, const MkdirGeometry &) = default;
};

// The designed state of frmMkdir (client area 4575 × 1575).
MkdirGeometry designedMkdirGeometry();
// The Resize routine of frmMkdir: the height goes back to baseHeight, the text box and
// the buttons follow the width.
MkdirGeometry LayoutMkdir(MkdirGeometry g, int clientWidth, int baseHeight);

} // namespace renzoku::dialogs
