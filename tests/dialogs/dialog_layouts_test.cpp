// The layout routines of frmDefault and frmMkdir over tables of client sizes.
#include <gtest/gtest.h>

#include "dialogs/dialog_layouts.h"

using namespace renzoku::dialogs;

namespace renzoku::dialogs {
// GoogleTest finds this printer through the namespace of the argument's type, so it cannot move to
// the unnamed one below. A rectangle then prints as 120,360 4575x315.
void PrintTo(const TwipRect &r, std::ostream *os)
{
    *os << r.left << ',' << r.top << ' ' << r.width << 'x' << r.height;
}
} // namespace renzoku::dialogs

namespace {

// The designed dialog with the heights a 10-point face gives its labels and drive lists.
DefaultGeometry startDefault()
{
    DefaultGeometry g = designedDefaultGeometry();
    for (DefaultPaneGeometry *p : {&g.in, &g.out, &g.tmp}) {
        // No row of the table computes 1500, so a label that kept its width can be told from one
        // that was set anew.
        p->label.width = 1500;
        p->label.height = 195;
        p->drive.height = 315;
    }
    return g;
}

// Sizes are in twips. The computed results in the table are all positive, which leaves -1 free as
// the mark for an unchanged value.
struct DefaultCase {
    const char *name;
    int width, height;
    // Expected; -1: the value of the starting geometry.
    int paneHeight, listWidth, labelWidth, tmpLabelWidth, dirTop, dirHeight, pathTop;
    int okLeft, cancelLeft;
};

} // namespace

TEST(LayoutDefault, DesignedStateIsTheDesignTable)
{
    const DefaultGeometry g = designedDefaultGeometry();
    // The path box ends at 1320 + 375 = 1695, and 120 below it closes the pane at 1815.
    EXPECT_EQ(g.paneHeight, 1815);
    EXPECT_EQ(g.downHeight, 615);
    for (const DefaultPaneGeometry *p : {&g.in, &g.out, &g.tmp}) {
        EXPECT_EQ(p->drive, (TwipRect{120, 360, 4575, 315}));
        EXPECT_EQ(p->dir, (TwipRect{120, 720, 4575, 480}));
        EXPECT_EQ(p->path, (TwipRect{120, 1320, 4575, 375}));
    }
    for (const DefaultPaneGeometry *p : {&g.in, &g.out}) {
        EXPECT_EQ(p->sw, (TwipRect{120, 100, 255, 210}));
        EXPECT_EQ(p->label.left, 360);
        EXPECT_EQ(p->label.top, 120);
    }
    EXPECT_EQ(g.tmp.label.left, 120);
    EXPECT_EQ(g.tmp.label.top, 100);
    // The design leaves 3600 - 2400 - 1095 = 105 between the buttons, the layout 120, so Cancel
    // goes to 2385 even at the designed size while OK stays.
    EXPECT_EQ(g.btnCancel, (TwipRect{2400, 120, 1095, 375}));
    EXPECT_EQ(g.btnOk, (TwipRect{3600, 120, 1095, 375}));

    const MkdirGeometry m = designedMkdirGeometry();
    EXPECT_EQ(m.height, 1575);
    EXPECT_EQ(m.lblMkdirGenDir, (TwipRect{2400, 120, 1260, 180}));
    EXPECT_EQ(m.tbxMkdir, (TwipRect{2400, 480, 2055, 270}));
    EXPECT_EQ(m.btnCancel, (TwipRect{2160, 120, 1095, 375}));
    EXPECT_EQ(m.btnOk, (TwipRect{3360, 120, 1095, 375}));
}

TEST(LayoutDefault, FollowsTheClientSize)
{
    // P is a third of the client height less the strip of 615: (6060 - 615) / 3 = 1815. The 250
    // are five gaps of 50 around and between the four rows of a pane. Lists get the client width
    // less 240, the in and out labels less 600; a result of 0 leaves the old value.
    const DefaultGeometry start = startDefault();
    // D = P - 250 - 195 - 315 - 375 = P - 1135.
    const DefaultCase cases[] = {
        {"designed", 4815, 6060, 1815, 4575, 4215, 4575, 660, 680, 1390, 3600, 2385},
        {"taller and wider", 7000, 9615, 3000, 6760, 6400, 6760, 660, 1865, 2575, 5785, 4570},
        {"D exactly 0 keeps the panes' insides", 4815, 4020, 1135, 4575, 4215, 4575, -1, -1, -1, 3600, 2385},
        {"D of 1 re-arranges", 4815, 4023, 1136, 4575, 4215, 4575, 660, 1, 711, 3600, 2385},
        {"a third's whole part, not rounded", 4815, 4025, 1136, 4575, 4215, 4575, 660, 1, 711, 3600, 2385},
        {"lower than the strip keeps the pane height", 4815, 600, -1, 4575, 4215, 4575, -1, -1, -1, 3600, 2385},
        {"240 wide keeps the widths", 240, 6060, 1815, -1, -1, -1, 660, 680, 1390, -1, 2385},
        {"label width not positive", 600, 6060, 1815, 360, -1, 360, 660, 680, 1390, -1, 2385},
        {"ok fits, cancel does not", 1300, 6060, 1815, 1060, 700, 1060, 660, 680, 1390, 85, -1},
    };
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultGeometry g = LayoutDefault(start, c.width, c.height);
        auto expect = [](int expected, int startValue) { return expected < 0 ? startValue : expected; };
        EXPECT_EQ(g.paneHeight, expect(c.paneHeight, start.paneHeight));
        EXPECT_EQ(g.downHeight, start.downHeight);
        for (const auto *p : {&g.in, &g.out, &g.tmp}) {
            // One pane can stand for all three here, because their drive, dir and path rectangles
            // start alike.
            const DefaultPaneGeometry &s = start.in;
            EXPECT_EQ(p->drive.width, expect(c.listWidth, s.drive.width));
            EXPECT_EQ(p->dir.width, expect(c.listWidth, s.dir.width));
            EXPECT_EQ(p->path.width, expect(c.listWidth, s.path.width));
            // A negative dirTop marks a row whose panes keep their insides, so it decides the
            // label, drive and switch tops as well. Otherwise the column is stacked from 50: the
            // drive list comes to 50 + 195 + 50 = 295.
            EXPECT_EQ(p->label.top, c.dirTop < 0 ? (p == &g.tmp ? 100 : 120) : 50);
            EXPECT_EQ(p->drive.top, c.dirTop < 0 ? s.drive.top : 295);
            EXPECT_EQ(p->dir.top, expect(c.dirTop, s.dir.top));
            EXPECT_EQ(p->dir.height, expect(c.dirHeight, s.dir.height));
            EXPECT_EQ(p->path.top, expect(c.pathTop, s.path.top));
            // Heights and Lefts other than the directory list's are never touched.
            EXPECT_EQ(p->drive.height, s.drive.height);
            EXPECT_EQ(p->path.height, s.path.height);
            EXPECT_EQ(p->drive.left, 120);
        }
        EXPECT_EQ(g.in.label.width, expect(c.labelWidth, start.in.label.width));
        EXPECT_EQ(g.out.label.width, expect(c.labelWidth, start.out.label.width));
        EXPECT_EQ(g.tmp.label.width, expect(c.tmpLabelWidth, start.tmp.label.width));
        EXPECT_EQ(g.in.sw.top, c.dirTop < 0 ? 100 : 50);
        EXPECT_EQ(g.out.sw.top, g.in.sw.top);
        EXPECT_EQ(g.tmp.sw, start.tmp.sw);
        // OK stands 1095 + 120 = 1215 from the right edge, and Cancel 1215 left of wherever OK
        // ended up. At 240 wide OK would be at -975 and keeps 3600, yet Cancel still moves to
        // 2385. At 1300 OK takes 85 and Cancel, at -1130, keeps 2400.
        EXPECT_EQ(g.btnOk.left, expect(c.okLeft, start.btnOk.left));
        EXPECT_EQ(g.btnCancel.left, expect(c.cancelLeft, start.btnCancel.left));
        EXPECT_EQ(g.btnOk.top, 120);
    }
}

TEST(LayoutDefault, LaterHeightsComeFromTheControlsAsTheyAre)
{
    // A larger font: taller labels and drive lists leave less for the directory lists.
    DefaultGeometry start = startDefault();
    for (DefaultPaneGeometry *p : {&start.in, &start.out, &start.tmp}) {
        p->label.height = 300;
        p->drive.height = 405;
    }
    const DefaultGeometry g = LayoutDefault(start, 4815, 6060);
    EXPECT_EQ(g.in.drive.top, 400);
    EXPECT_EQ(g.in.dir.top, 855);
    // This gives 485 instead of 680: the label grew by 105 and the drive list by 90. The path box
    // still lands on 1390, as the directory list alone absorbs the difference.
    EXPECT_EQ(g.in.dir.height, 1815 - 250 - 300 - 405 - 375);
    EXPECT_EQ(g.tmp.path.top, 200 + 300 + 405 + g.in.dir.height);
    // Laid out again at the same size, nothing moves.
    EXPECT_EQ(LayoutDefault(g, 4815, 6060), g);
}

TEST(LayoutMkdir, KeepsTheHeightAndFollowsTheWidth)
{
    struct Case {
        const char *name;
        int width;
        // The box starts at 2400 and ends 120 before the right edge, so 4575 gives 4575 - 2520 =
        // 2055. At 1200 OK would be at -15 and keeps 3360, from which Cancel still gets 3360 -
        // 1215 = 2145.
        int tbxWidth, okLeft, cancelLeft; // -1: unchanged
    };
    const Case cases[] = {
        {"designed", 4575, 2055, 3360, 2145},
        {"wider", 6000, 3480, 4785, 3570},
        {"the folder label's Left plus 120 keeps the box", 2520, -1, 1305, 90},
        {"one twip more", 2521, 1, 1306, 91},
        {"ok does not fit", 1200, -1, -1, 2145},
    };
    const MkdirGeometry start = designedMkdirGeometry();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a matching, a smaller and a larger height shows that the result does not
        // depend on the height before.
        for (int startHeight : {1575, 900, 3000}) {
            MkdirGeometry from = start;
            from.height = startHeight;
            const MkdirGeometry g = LayoutMkdir(from, c.width, 1575);
            EXPECT_EQ(g.height, 1575);
            EXPECT_EQ(g.tbxMkdir.width, c.tbxWidth < 0 ? start.tbxMkdir.width : c.tbxWidth);
            EXPECT_EQ(g.btnOk.left, c.okLeft < 0 ? start.btnOk.left : c.okLeft);
            EXPECT_EQ(g.btnCancel.left, c.cancelLeft < 0 ? start.btnCancel.left : c.cancelLeft);
            EXPECT_EQ(g.tbxMkdir.left, 2400);
            EXPECT_EQ(g.tbxMkdir.height, 270);
            EXPECT_EQ(g.lblMkdirGenDir, start.lblMkdirGenDir);
        }
    }
}
