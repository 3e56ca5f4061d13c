#include "ui/main_layout.h"

#include <cmath>
#include <initializer_list>

namespace renzoku::ui {

MainGeometry designedMainGeometry()
{
    MainGeometry g;
    g.pnlDown = {0, 0, 6225, 630};
    g.pnlLeft = {0, 630, 3135, 4335};
    g.pnlRight = {3135, 630, 3075, 4335};
    g.btnUnall[0] = {120, 120, 1200, 375};
    g.btnUnall[1] = {1320, 120, 1200, 375};
    g.btnUnall[2] = {2520, 120, 1200, 375};
    g.btnCancel = {4920, 120, 1200, 375};

    g.lblDriveIn = {120, 45, 1755, 195};
    g.btnDirOutCopy = {2520, 10, 375, 250};
    g.dlbDriveIn = {120, 285, 2775, 315};
    g.dlbDirIn = {120, 720, 2775, 930};
    g.flbFileIn = {120, 1800, 2775, 840};
    g.btnOneAdd = {120, 2880, 495, 375};
    g.btnAllAdd = {720, 2880, 495, 375};
    g.btnOneDel = {1320, 2880, 495, 375};
    g.btnAllDel = {1920, 2880, 495, 375};
    g.btnDirCopy = {2640, 2880, 375, 255};
    g.ltbKaitouIn = {120, 3360, 2775, 840};

    g.btnDirInCopy = {120, 10, 375, 250};
    g.lblDriveOut = {600, 45, 1920, 195};
    g.dlbDriveOut = {120, 280, 2775, 315};
    g.dlbDirOut = {120, 720, 2775, 930};
    g.txbDirOutPath = {120, 1800, 2775, 375};
    g.lstExec = {120, 2280, 2775, 1815};
    return g;
}

MainGeometry AlignPanels(MainGeometry g, int clientWidth, int clientHeight)
{
    g.pnlDown.left = 0;
    g.pnlDown.top = 0;
    g.pnlDown.width = clientWidth > 0 ? clientWidth : g.pnlDown.width;
    const int below = clientHeight - g.pnlDown.height;
    g.pnlLeft.left = 0;
    g.pnlLeft.top = g.pnlDown.height;
    g.pnlRight.top = g.pnlDown.height;
    if (below > 0) {
        g.pnlLeft.height = below;
        g.pnlRight.height = below;
    }
    g.pnlRight.left = g.pnlLeft.width;
    return g;
}

MainGeometry LayoutMain(MainGeometry g, int clientWidth, int clientHeight)
{
    g = AlignPanels(g, clientWidth, clientHeight);
    const int m = kMainMargin;
    const int gap = kMainGap;

    // 1. Available height.
    int h = clientHeight - g.pnlDown.height;
    if (h <= 0)
        h = g.pnlLeft.height;

    // 2. Half width.
    const int w = static_cast<int>(std::lround(clientWidth / 2.0));
    g.pnlLeft.width = w;
    g.pnlRight.width = w;
    g.pnlRight.left = g.pnlLeft.width; // pnlRight stacks against pnlLeft

    // 3. Inner width.
    const int iw = w - 2 * m;
    if (iw > 0) {
        for (TwipRect *r : {&g.dlbDriveIn, &g.dlbDirIn, &g.flbFileIn, &g.ltbKaitouIn, &g.dlbDriveOut, &g.dlbDirOut,
                            &g.txbDirOutPath, &g.lstExec})
            r->width = iw;
        const int x = w - m - g.btnDirOutCopy.width;
        if (x > 0) {
            g.btnDirOutCopy.left = x;
            g.btnDirCopy.left = x;
        }
    }

    // 4. Left column: three lists share the spare height (cut to the twip below).
    {
        const int a = g.lblDriveIn.height;
        const int b = g.dlbDriveIn.height;
        const int c = g.btnAllDel.height;
        const int spare = h - 7 * gap - a - b - c;
        const int L = spare > 0 ? spare / 3 : 0;
        if (L > 0) {
            g.lblDriveIn.top = gap;
            g.dlbDriveIn.top = 2 * gap + a;
            g.dlbDirIn.top = 3 * gap + a + b;
            g.dlbDirIn.height = L;
            g.flbFileIn.top = 4 * gap + a + b + L;
            g.flbFileIn.height = L;
            const int row = 5 * gap + a + b + 2 * L;
            for (TwipRect *r : {&g.btnOneAdd, &g.btnAllAdd, &g.btnOneDel, &g.btnAllDel, &g.btnDirCopy})
                r->top = row;
            g.ltbKaitouIn.top = 6 * gap + a + b + 2 * L + c;
            g.ltbKaitouIn.height = L;
        }
    }

    // 5. Right column: two lists share theirs.
    {
        const int a = g.lblDriveOut.height;
        const int b = g.dlbDriveOut.height;
        const int t = g.txbDirOutPath.height;
        const int spare = h - 6 * gap - a - b - t;
        const int R = spare > 0 ? spare / 2 : 0;
        if (R > 0) {
            g.lblDriveOut.top = gap;
            g.dlbDriveOut.top = 2 * gap + a;
            g.dlbDirOut.top = 3 * gap + a + b;
            g.dlbDirOut.height = R;
            g.txbDirOutPath.top = 4 * gap + a + b + R;
            g.lstExec.top = 5 * gap + a + b + R + t;
            g.lstExec.height = R;
        }
    }

    // 6. Cancel button, 120 from the right edge.
    const int x = g.pnlDown.width - m - g.btnCancel.width;
    if (x > 0)
        g.btnCancel.left = x;
    return g;
}

} // namespace renzoku::ui
