// The main window's layout routine on tables of client sizes (twips).
#include <gtest/gtest.h>

#include "ui/main_layout.h"

using namespace renzoku::ui;

namespace {

// Gaps of 50 between the stacked controls of each column and 50 at the top.
void expectColumnsStacked(const MainGeometry &g)
{
    EXPECT_EQ(g.lblDriveIn.top, 50);
    EXPECT_EQ(g.dlbDriveIn.top, g.lblDriveIn.top + g.lblDriveIn.height + 50);
    EXPECT_EQ(g.dlbDirIn.top, g.dlbDriveIn.top + g.dlbDriveIn.height + 50);
    EXPECT_EQ(g.flbFileIn.top, g.dlbDirIn.top + g.dlbDirIn.height + 50);
    EXPECT_EQ(g.btnOneAdd.top, g.flbFileIn.top + g.flbFileIn.height + 50);
    EXPECT_EQ(g.ltbKaitouIn.top, g.btnAllDel.top + g.btnAllDel.height + 50);
    EXPECT_EQ(g.dlbDirIn.height, g.flbFileIn.height);
    EXPECT_EQ(g.flbFileIn.height, g.ltbKaitouIn.height);
    for (const TwipRect *r : {&g.btnAllAdd, &g.btnOneDel, &g.btnAllDel, &g.btnDirCopy})
        EXPECT_EQ(r->top, g.btnOneAdd.top);

    EXPECT_EQ(g.lblDriveOut.top, 50);
    EXPECT_EQ(g.dlbDriveOut.top, g.lblDriveOut.top + g.lblDriveOut.height + 50);
    EXPECT_EQ(g.dlbDirOut.top, g.dlbDriveOut.top + g.dlbDriveOut.height + 50);
    EXPECT_EQ(g.txbDirOutPath.top, g.dlbDirOut.top + g.dlbDirOut.height + 50);
    EXPECT_EQ(g.lstExec.top, g.txbDirOutPath.top + g.txbDirOutPath.height + 50);
    EXPECT_EQ(g.dlbDirOut.height, g.lstExec.height);
}

} // namespace

TEST(MainLayout, DesignedSizeComputedByHand)
{
    const MainGeometry g = LayoutMain(designedMainGeometry(), 6225, 4965);
    EXPECT_EQ(g.pnlDown, (TwipRect{0, 0, 6225, 630}));
    EXPECT_EQ(g.pnlLeft, (TwipRect{0, 630, 3113, 4335}));
    EXPECT_EQ(g.pnlRight, (TwipRect{3113, 630, 3113, 4335}));
    EXPECT_EQ(g.dlbDirIn, (TwipRect{120, 660, 2873, 1033}));
    EXPECT_EQ(g.flbFileIn, (TwipRect{120, 1743, 2873, 1033}));
    EXPECT_EQ(g.btnOneAdd, (TwipRect{120, 2826, 495, 375}));
    EXPECT_EQ(g.ltbKaitouIn, (TwipRect{120, 3251, 2873, 1033}));
    EXPECT_EQ(g.btnDirOutCopy.left, 2618);
    EXPECT_EQ(g.btnDirCopy.left, 2618);
    EXPECT_EQ(g.dlbDirOut, (TwipRect{120, 660, 2873, 1575}));
    EXPECT_EQ(g.txbDirOutPath, (TwipRect{120, 2285, 2873, 375}));
    EXPECT_EQ(g.lstExec, (TwipRect{120, 2710, 2873, 1575}));
    EXPECT_EQ(g.btnCancel.left, 4905);
    expectColumnsStacked(g);
}

TEST(MainLayout, WideningMovesOnlyWhatFollowsTheEdges)
{
    const MainGeometry designed = designedMainGeometry();
    for (const int width : {5000, 6225, 8000, 12001, 20000}) {
        const MainGeometry g = LayoutMain(designed, width, 6000);
        const int w = (width + 1) / 2;
        EXPECT_EQ(g.pnlLeft.width, w) << width;
        EXPECT_EQ(g.pnlRight.width, w) << width;
        for (const TwipRect *r : {&g.dlbDriveIn, &g.dlbDirIn, &g.flbFileIn, &g.ltbKaitouIn, &g.dlbDriveOut,
                                  &g.dlbDirOut, &g.txbDirOutPath, &g.lstExec}) {
            EXPECT_EQ(r->width, w - 240) << width;
            EXPECT_EQ(r->left, 120);
        }
        EXPECT_EQ(g.btnDirOutCopy.left + g.btnDirOutCopy.width, w - 120) << width;
        EXPECT_EQ(g.btnDirCopy.left, g.btnDirOutCopy.left);
        EXPECT_EQ(g.btnCancel.left + g.btnCancel.width, width - 120) << width;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g.btnUnall[i], designed.btnUnall[i]);
        EXPECT_EQ(g.btnDirInCopy, designed.btnDirInCopy);
        EXPECT_EQ(g.lblDriveOut.left, 600);
        expectColumnsStacked(g);
    }
}

TEST(MainLayout, AColumnTooLowOrNarrowKeepsItsEarlierGeometry)
{
    const MainGeometry before = LayoutMain(designedMainGeometry(), 6225, 4965);
    // The left column needs h > 7*50 + 195 + 315 + 375 = 1235 (+3 for a share of one
    // twip), the right one h > 6*50 + 195 + 315 + 375 = 1185 (+2). A kept share keeps
    // the column's earlier heights (1033 and 1575) and tops.
    struct Case {
        const char *what;
        int width, height;
        int listWidth, leftShare, rightShare;
    };
    const Case cases[] = {
        {"half width 240: list widths kept", 480, 4965, 2873, 1033, 1575},
        {"half width 241", 482, 4965, 1, 1033, 1575},
        {"too low for either column", 6225, 630 + 1186, 2873, 1033, 1575},
        {"left column kept, right re-arranged", 6225, 630 + 1237, 2873, 1033, 26},
        {"both re-arranged", 6225, 630 + 1238, 2873, 1, 26},
        {"nothing below the strip: the panels' height", 6225, 600, 2873, 1033, 1575},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MainGeometry g = LayoutMain(before, c.width, c.height);
        EXPECT_EQ(g.dlbDirIn.width, c.listWidth);
        EXPECT_EQ(g.lstExec.width, c.listWidth);
        EXPECT_EQ(g.dlbDirIn.height, c.leftShare);
        EXPECT_EQ(g.ltbKaitouIn.height, c.leftShare);
        EXPECT_EQ(g.dlbDirOut.height, c.rightShare);
        EXPECT_EQ(g.lstExec.height, c.rightShare);
        if (c.leftShare == 1033) {
            EXPECT_EQ(g.ltbKaitouIn.top, before.ltbKaitouIn.top);
        }
        if (c.rightShare == 1575) {
            EXPECT_EQ(g.lstExec.top, before.lstExec.top);
        }
        expectColumnsStacked(g);
        if (c.width <= 480) {
            EXPECT_EQ(g.btnDirOutCopy.left, before.btnDirOutCopy.left); // x would not be positive
        }
    }
}

TEST(MainLayout, RestoreFromMinimizedGivesTheSameArrangement)
{
    for (const auto &[w, h] : {std::pair{6225, 4965}, std::pair{9000, 7000}, std::pair{3000, 2500}}) {
        const MainGeometry normal = LayoutMain(designedMainGeometry(), w, h);
        const MainGeometry minimized = LayoutMain(normal, 0, 0);
        EXPECT_EQ(minimized.dlbDirIn, normal.dlbDirIn); // the columns keep their arrangement
        EXPECT_EQ(minimized.lstExec, normal.lstExec);
        EXPECT_EQ(LayoutMain(minimized, w, h), normal) << w << "x" << h;
    }
}

TEST(MainLayout, TallerFontShrinksTheListsOrKeepsTheColumn)
{
    MainGeometry g = LayoutMain(designedMainGeometry(), 6225, 4965);
    const int before = g.dlbDirIn.height;
    g.lblDriveIn.height = g.lblDriveOut.height = 300;
    g.dlbDriveIn.height = g.dlbDriveOut.height = 420;
    g.txbDirOutPath.height = 450;
    const MainGeometry bigger = LayoutMain(g, 6225, 4965);
    EXPECT_EQ(bigger.dlbDirIn.height, (4335 - 350 - 300 - 420 - 375) / 3);
    EXPECT_LT(bigger.dlbDirIn.height, before);
    expectColumnsStacked(bigger);

    g.lblDriveIn.height = 4000; // a share would be negative: the left column stays
    const MainGeometry huge = LayoutMain(bigger, 6225, 4965);
    EXPECT_EQ(huge.dlbDirIn, bigger.dlbDirIn);
    EXPECT_EQ(huge.ltbKaitouIn, bigger.ltbKaitouIn);
}
