// frmAbout: the program lines, the library line made by VerMake, the colours.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"
#include "dialogs/about_dialog.h"

using namespace renzoku;
using namespace renzoku::dialogs;
using namespace renzoku::dialogs::test;

namespace {
using AboutTest = DialogTest;

QString label(frmAbout &d, const char *name)
{
    return d.findChild<QLabel *>(name)->text();
}
} // namespace

TEST(VerMake, HundredthsWithTwoDecimals)
{
    const std::pair<qint16, const char *> cases[] = {{100, "1.00"}, {1000, "10.00"}, {0, "0.00"},       {112, "1.12"},
                                                     {5, "0.05"},   {99, "0.99"},    {32767, "327.67"}, {-5, "-0.05"}};
    for (const auto &[version, text] : cases)
        EXPECT_EQ(frmAbout::VerMake(version), QString::fromLatin1(text)) << version;
}

TEST_F(AboutTest, LinesAndColours)
{
    frmAbout d(services(), true, 112);
    EXPECT_EQ(d.objectName(), "frmAbout");
    EXPECT_EQ(d.windowTitle(), "About");
    EXPECT_EQ(d.helpContext(), 14000);
    EXPECT_EQ(d.size(), QSize(px(&d, 3375), px(&d, 2175)));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());

    struct Line {
        const char *name, *text;
        QColor colour;
        int left, top, width;
    };
    const Line lines[] = {
        {"lblAboutProgName", "Renzoku for Win16", QColor(0, 0, 255), 120, 120, 3135},
        {"lblAboutVersion", "Ver.1.03", QColor(255, 0, 255), 120, 360, 3135},
        {"lblName", "ファイル連続圧縮ﾌﾟﾛｸﾞﾗﾑ", QColor(128, 64, 64), 120, 600, 3135},
        {"lblVer", "UNLHA.DLL Ver.1.12", QColor(64, 64, 0), 120, 1320, 3135},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.name);
        auto *w = d.findChild<QLabel *>(l.name);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->text(), QString::fromUtf8(l.text));
        EXPECT_EQ(w->palette().color(QPalette::WindowText), l.colour);
        EXPECT_EQ(w->alignment(), Qt::AlignCenter);
        EXPECT_EQ(w->geometry(), QRect(px(&d, l.left), px(&d, l.top), px(&d, l.width), px(&d, 255)));
        EXPECT_FALSE(w->autoFillBackground());
    }
    auto *credit = d.findChild<QLabel *>("lblAboutName");
    EXPECT_FALSE(credit->text().isEmpty());
    EXPECT_EQ(credit->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(credit->geometry(), QRect(px(&d, 1080), px(&d, 840), px(&d, 2175), px(&d, 255)));
    auto *image = d.findChild<QLabel *>("ImageAbout");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(image->geometry(), QRect(px(&d, 240), px(&d, 840), px(&d, 480), px(&d, 495)));
    auto *ok = d.findChild<QPushButton *>("btnOk");
    EXPECT_EQ(ok->text(), "ＯＫ");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(px(&d, 120), px(&d, 1680), px(&d, 3135), px(&d, 375)));
}

TEST_F(AboutTest, WithoutTheLibraryTheLineIsEmpty)
{
    frmAbout d(services(), false, 112);
    EXPECT_EQ(label(d, "lblVer"), QString());
    EXPECT_EQ(label(d, "lblAboutProgName"), "Renzoku for Win16");
    EXPECT_EQ(label(d, "lblAboutVersion"), "Ver.1.03");
}

// Enter and Esc both close it, as its only button does.
TEST_F(AboutTest, EnterAndEscHide)
{
    frmAbout d(services(), true, 100);
    runModal(d, [&]() {
        QTest::keyClick(&d, Qt::Key_F1);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    runModal(d, [&]() { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(helpTopics, QList<int>{14000});
    // Shown again: the texts were made at load and stay.
    runModal(d, [&]() {
        EXPECT_EQ(label(d, "lblVer"), "UNLHA.DLL Ver.1.00");
        QTest::mouseClick(d.findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
}
