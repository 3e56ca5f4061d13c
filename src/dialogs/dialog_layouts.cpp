#include "dialogs/dialog_layouts.h"

namespace renzoku::dialogs {

DefaultGeometry designedDefaultGeometry()
{
    DefaultGeometry g;
    g.paneHeight = 1815;
    g.downHeight = 615;
    // The caption labels size themselves to their text; only their place is designed.
    auto pane = [](TwipRect label) {
        DefaultPaneGeometry p;
        p.sw = {120, 100, 255, 210};
        p.label = label;
        p.drive = {120, 360, 4575, 315};
        p.dir = {120, 720, 4575, 480};
        p.path = {120, 1320, 4575, 375};
        return p;
    };
    g.in = pane({360, 120, 0, 0});
    g.out = pane({360, 120, 0, 0});
    g.tmp = pane({120, 100, 0, 0});
    g.btnCancel = {2400, 120, 1095, 375};
    g.btnOk = {3600, 120, 1095, 375};
    return g;
}

DefaultGeometry LayoutDefault(DefaultGeometry g, int clientWidth, int clientHeight)
{
    const int w = clientWidth;
    const int iw = w - 2 * kLayoutMargin;
    const int p = (clientHeight - g.downHeight) / 3;
    if (p > 0)
        g.paneHeight = p;

    DefaultPaneGeometry *panes[] = {&g.in, &g.out, &g.tmp};
    if (iw > 0) {
        for (DefaultPaneGeometry *pane : panes) {
            pane->drive.width = iw;
            pane->dir.width = iw;
            pane->path.width = iw;
        }
        g.tmp.label.width = iw;
        const int lw = iw - g.in.label.left;
        if (lw > 0) {
            g.in.label.width = lw;
            g.out.label.width = lw;
        }
    }

    // Every pane gets the arrangement computed from the source pane's heights; the
    // directory lists take what the fixed-height controls leave.
    const int a = g.in.label.height;
    const int b = g.in.drive.height;
    const int t = g.in.path.height;
    const int d = p - 5 * kLayoutGap - a - b - t;
    if (d > 0) {
        for (DefaultPaneGeometry *pane : panes) {
            if (pane != &g.tmp)
                pane->sw.top = kLayoutGap;
            pane->label.top = kLayoutGap;
            pane->drive.top = 2 * kLayoutGap + a;
            pane->dir.top = 3 * kLayoutGap + a + b;
            pane->dir.height = d;
            pane->path.top = 4 * kLayoutGap + a + b + d;
        }
    }

    int x = w - kLayoutMargin - g.btnOk.width;
    if (x > 0)
        g.btnOk.left = x;
    x = g.btnOk.left - kLayoutMargin - g.btnCancel.width;
    if (x > 0)
        g.btnCancel.left = x;
    return g;
}

MkdirGeometry designedMkdirGeometry()
{
    MkdirGeometry g;
    g.height = 1575;
    g.lblMkdirGenDir = {2400, 120, 1260, 180};
    g.tbxMkdir = {2400, 480, 2055, 270};
    g.btnCancel = {2160, 120, 1095, 375};
    g.btnOk = {3360, 120, 1095, 375};
    return g;
}

MkdirGeometry LayoutMkdir(MkdirGeometry g, int clientWidth, int baseHeight)
{
    g.height = baseHeight;
    const int w = clientWidth;
    const int left = g.lblMkdirGenDir.left;
    if (w > left + kLayoutMargin)
        g.tbxMkdir.width = w - left - kLayoutMargin;
    int x = w - kLayoutMargin - g.btnOk.width;
    if (x > 0)
        g.btnOk.left = x;
    x = g.btnOk.left - kLayoutMargin - g.btnCancel.width;
    if (x > 0)
        g.btnCancel.left = x;
    return g;
}

} // namespace renzoku::dialogs
