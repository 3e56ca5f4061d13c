// frmOption: the Activate fill, Dirty, "初期値", "設定", "ｷｬﾝｾﾙ" and the disabled speed box.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"
#include "dialogs/option_dialog.h"

using namespace renzoku;
using namespace renzoku::dialogs;
using namespace renzoku::dialogs::test;

namespace {

class OptionTest : public DialogTest {
protected:
    QCheckBox *box(frmOption &d, const char *name) { return d.findChild<QCheckBox *>(name); }
    QPushButton *button(frmOption &d, const char *name) { return d.findChild<QPushButton *>(name); }
};

} // namespace

TEST_F(OptionTest, SurfaceAsDesigned)
{
    frmOption d(services());
    EXPECT_EQ(d.objectName(), "frmOption");
    EXPECT_EQ(d.windowTitle(), "Option");
    EXPECT_EQ(d.helpContext(), 10000);
    EXPECT_EQ(d.size(), QSize(px(&d, 4875), px(&d, 1710)));
    EXPECT_EQ(d.minimumSize(), d.maximumSize()); // not resizable
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    struct Control {
        const char *name, *caption;
        int left, top, width, height;
    };
    const Control controls[] = {
        {"chkSpeed", "圧縮を高速にする", 120, 120, 4575, 255},
        {"chkHiddn", "隠し・システム属性ファイルも圧縮する", 120, 480, 4455, 255},
        {"chkUCase", "自動作成するファイル名は大文字", 120, 840, 4575, 255},
        {"btnInit", "初期値", 120, 1200, 1095, 375},
        {"btnCancel", "ｷｬﾝｾﾙ", 2400, 1200, 1095, 360},
        {"btnOk", "設定", 3600, 1200, 1095, 360},
    };
    auto *panel = d.findChild<QFrame *>("pnlOption");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, px(&d, 4875), px(&d, 1695)));
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        auto *w = d.findChild<QAbstractButton *>(c.name);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->parentWidget(), panel);
        EXPECT_EQ(w->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w->geometry(), QRect(px(&d, c.left), px(&d, c.top), px(&d, c.width), px(&d, c.height)));
        EXPECT_EQ(w->font().family(), "ＭＳ 明朝");
        EXPECT_EQ(w->font().pointSize(), 10);
    }
    EXPECT_FALSE(box(d, "chkSpeed")->isEnabled());
    for (const char *name : {"btnInit", "btnCancel", "btnOk"})
        EXPECT_FALSE(button(d, name)->isDefault()) << name;

    // Tab order: speed, hidden, OK, cancel, defaults, upper case.
    QStringList chain;
    QWidget *w = box(d, "chkSpeed");
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain())
        chain << w->objectName();
    EXPECT_EQ(chain, (QStringList{"chkSpeed", "chkHiddn", "btnOk", "btnCancel", "btnInit", "chkUCase"}));
}

TEST_F(OptionTest, FirstShowingWithTheDefaults)
{
    frmOption d(services());
    runModal(d, [&]() {
        EXPECT_TRUE(box(d, "chkUCase")->isChecked());
        EXPECT_FALSE(box(d, "chkHiddn")->isChecked());
        EXPECT_FALSE(box(d, "chkSpeed")->isChecked());
        EXPECT_FALSE(button(d, "btnOk")->isEnabled());
        EXPECT_FALSE(d.Dirty());
        // The disabled first box is skipped: the focus starts on the hidden-files box.
        EXPECT_EQ(QApplication::focusWidget(), box(d, "chkHiddn"));
        // No button answers Enter; F1 opens the dialog's topic.
        QTest::keyClick(box(d, "chkHiddn"), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(box(d, "chkHiddn"), Qt::Key_F1);
        EXPECT_EQ(helpTopics, QList<int>{10000});
        // The user cannot change the speed box.
        clickCheckBox(box(d, "chkSpeed"));
        EXPECT_FALSE(box(d, "chkSpeed")->isChecked());
        EXPECT_FALSE(d.Dirty());
        // Enter on a button that has the focus chooses it.
        button(d, "btnInit")->setFocus();
        QTest::keyClick(button(d, "btnInit"), Qt::Key_Return);
        EXPECT_TRUE(d.Dirty());
        EXPECT_TRUE(d.isVisible());
        button(d, "btnCancel")->setFocus();
        QTest::keyClick(button(d, "btnCancel"), Qt::Key_Return);
    });
}

// Esc is the cancel button: the dialog hides and stores nothing.
TEST_F(OptionTest, EscCancels)
{
    settings.Hiddn = 0;
    frmOption d(services());
    runModal(d, [&]() {
        clickCheckBox(box(d, "chkHiddn"));
        QTest::keyClick(box(d, "chkHiddn"), Qt::Key_Escape);
    });
    EXPECT_EQ(settings.Hiddn, 0);
}

TEST_F(OptionTest, WhatOkAndCancelStore)
{
    enum Step { Hiddn, UCase, Init };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool ok;
        bool ucase;
        qint16 hiddn, speed;
    };
    // Starting from UCase False, Hiddn 1, Speed 2 (a hand-edited profile): the speed box
    // shows it ticked, and only "初期値" changes the stored value.
    const Case cases[] = {
        {"defaults then cancel", {Init}, false, false, 1, 2},
        {"defaults then OK", {Init}, true, true, 0, 0},
        {"a box toggled twice then OK", {Hiddn, Hiddn}, true, false, 1, 2},
        {"hidden files off then OK keeps the speed", {Hiddn}, true, false, 0, 2},
        {"upper case on then cancel", {UCase}, false, false, 1, 2},
        {"upper case on then OK", {UCase}, true, true, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.UCase = false;
        settings.Hiddn = 1;
        settings.Speed = 2;
        frmOption d(services());
        runModal(d, [&]() {
            EXPECT_FALSE(box(d, "chkUCase")->isChecked());
            EXPECT_TRUE(box(d, "chkHiddn")->isChecked());
            EXPECT_TRUE(box(d, "chkSpeed")->isChecked());
            for (Step s : c.steps) {
                if (s == Init)
                    QTest::mouseClick(button(d, "btnInit"), Qt::LeftButton);
                else
                    clickCheckBox(box(d, s == Hiddn ? "chkHiddn" : "chkUCase"));
            }
            EXPECT_TRUE(d.Dirty());
            EXPECT_TRUE(button(d, "btnOk")->isEnabled());
            QTest::mouseClick(button(d, c.ok ? "btnOk" : "btnCancel"), Qt::LeftButton);
        });
        EXPECT_EQ(settings.UCase, c.ucase);
        EXPECT_EQ(settings.Hiddn, c.hiddn);
        EXPECT_EQ(settings.Speed, c.speed);
    }
}

TEST_F(OptionTest, EveryShowingRefillsFromTheSettings)
{
    frmOption d(services());
    runModal(d, [&]() {
        QTest::mouseClick(button(d, "btnInit"), Qt::LeftButton);
        clickCheckBox(box(d, "chkHiddn"));
        QTest::mouseClick(button(d, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(d.isVisible());
    settings.UCase = false;
    runModal(d, [&]() {
        // The instance stayed loaded; Activate shows the stored states again.
        EXPECT_FALSE(box(d, "chkUCase")->isChecked());
        EXPECT_FALSE(box(d, "chkHiddn")->isChecked());
        EXPECT_FALSE(button(d, "btnOk")->isEnabled());
        EXPECT_FALSE(d.Dirty());
        clickCheckBox(box(d, "chkHiddn"));
        QTest::mouseClick(button(d, "btnOk"), Qt::LeftButton);
    });
    EXPECT_EQ(settings.Hiddn, 1);
    EXPECT_FALSE(settings.UCase);
}

TEST(OptionConversions, TrueIsCheckOneAndOnlyCheckOneIsTrue)
{
    EXPECT_EQ(BoolToCheck(true), 1);
    EXPECT_EQ(BoolToCheck(false), 0);
    for (int v : {0, 2, -1})
        EXPECT_FALSE(CheckToBool(v)) << v;
    EXPECT_TRUE(CheckToBool(1));
}
