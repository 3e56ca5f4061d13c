// frmDefault: the three panes filled from the settings, the switches, the fallback to
// the current directory, the keys of the lists, and what OK stores.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "dialog_test_support.h"
#include "dialogs/default_dialog.h"
#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/twips.h"
#include "ui/text/path_names.h"

using namespace renzoku;
using namespace renzoku::dialogs;
using namespace renzoku::dialogs::test;
using renzoku::platform::DirList;
using renzoku::platform::DriveList;

namespace {

class DefaultTest : public DialogTest {
protected:
    DefaultTest()
    {
        root = QDir::cleanPath(tmp.path());
        for (const char *sub : {"In/Sub1", "In/Sub2", "Out 出力/ｱｰｶｲﾌﾞ", "Work", "Current"})
            QDir().mkpath(root + "/" + QString::fromUtf8(sub));
        settings.Dir_In = root + "/In";
        settings.Dir_Out = root + "/Out 出力";
        settings.Dir_Tmp = root + "/Work";
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(root + "/Current");
    }
    ~DefaultTest() override { QDir::setCurrent(oldCurrent); }

    template <class T>
    static T *find(frmDefault &d, const QString &name)
    {
        return d.findChild<T *>(name);
    }
    static DirList *dir(frmDefault &d, const char *pane) { return find<DirList>(d, QString("dlbDir") + pane); }
    static QString shown(frmDefault &d, const char *pane)
    {
        return find<QLineEdit>(d, QString("txbDir") + pane + "Path")->text();
    }
    static QPushButton *ok(frmDefault &d) { return find<QPushButton>(d, "btnOk"); }

    QString root;
    QString oldCurrent;
};

} // namespace

TEST_F(DefaultTest, SurfaceAsDesigned)
{
    frmDefault d(services());
    EXPECT_EQ(d.objectName(), "frmDefault");
    EXPECT_EQ(d.windowTitle(), "Default");
    EXPECT_EQ(d.helpContext(), 11000);
    EXPECT_NE(d.minimumSize(), d.maximumSize()); // sizable
    // The stored default is raised to the height at which each folder list shows three
    // lines (LayoutFollowsTheSize looks at that size).
    EXPECT_EQ(d.size(), QSize(px(&d, 5000), std::max(px(&d, 5000), d.minimumHeight())));
    struct Pane {
        const char *suffix, *caption;
        bool hasSwitch;
    };
    const Pane panes[] = {
        {"In", "圧縮ﾃﾞｨﾚｸﾄﾘ初期値", true}, {"Out", "圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ初期値", true}, {"Tmp", "ﾃﾝﾎﾟﾗﾘﾃﾞｨﾚｸﾄﾘ", false}};
    for (const Pane &p : panes) {
        SCOPED_TRACE(p.suffix);
        const QString s = QString::fromLatin1(p.suffix);
        auto *panel = find<QFrame>(d, "pnlDefault" + s);
        ASSERT_TRUE(panel);
        EXPECT_EQ(find<QLabel>(d, "lblDrive" + s)->text(), QString::fromUtf8(p.caption));
        for (const QString &name : {"lblDrive" + s, "dlbDrive" + s, "dlbDir" + s, "txbDir" + s + "Path"})
            EXPECT_EQ(find<QWidget>(d, name)->parentWidget(), panel) << qPrintable(name);
        EXPECT_TRUE(find<QLineEdit>(d, "txbDir" + s + "Path")->isReadOnly());
        EXPECT_EQ(find<QWidget>(d, "dlbDrive" + s)->font().pointSize(), 10);
        auto *sw = find<QCheckBox>(d, "cbxDrive" + s);
        EXPECT_EQ(sw != nullptr, p.hasSwitch);
        if (sw) {
            EXPECT_EQ(sw->text(), QString());
            // The switches keep the designed font.
            EXPECT_EQ(sw->font().family(), "ＭＳ 明朝");
            EXPECT_DOUBLE_EQ(sw->font().pointSizeF(), 9.75);
        }
    }
    EXPECT_EQ(ok(d)->text(), "設定");
    EXPECT_EQ(find<QPushButton>(d, "btnCancel")->text(), "ｷｬﾝｾﾙ");
    EXPECT_FALSE(ok(d)->isDefault());

    QStringList chain;
    QWidget *w = find<QWidget>(d, "dlbDriveIn");
    for (int i = 0; i < 13; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus || !w->objectName().contains(QRegularExpression("^(dlb|btn|txb|cbx)")))
            w = w->nextInFocusChain();
        chain << w->objectName();
    }
    EXPECT_EQ(chain, (QStringList{"dlbDriveIn", "dlbDirIn", "dlbDriveOut", "dlbDirOut", "dlbDriveTmp", "dlbDirTmp",
                                  "btnOk", "btnCancel", "txbDirInPath", "txbDirOutPath", "txbDirTmpPath", "cbxDriveIn",
                                  "cbxDriveOut"}));
}

TEST_F(DefaultTest, UsableFoldersShowWithOkDisabled)
{
    frmDefault d(services());
    runModal(d, [&]() {
        EXPECT_EQ(dir(d, "In")->path(), settings.Dir_In);
        EXPECT_EQ(dir(d, "Out")->path(), settings.Dir_Out);
        EXPECT_EQ(dir(d, "Tmp")->path(), settings.Dir_Tmp);
        EXPECT_EQ(shown(d, "In"), text::ShortenPath(settings.Dir_In + "/"));
        EXPECT_EQ(shown(d, "Out"), text::ShortenPath(settings.Dir_Out + "/"));
        EXPECT_EQ(shown(d, "Tmp"), text::ShortenPath(settings.Dir_Tmp + "/"));
        EXPECT_FALSE(ok(d)->isEnabled());
        EXPECT_FALSE(d.Dirty());
        QTest::keyClick(dir(d, "In"), Qt::Key_F1);
        QTest::keyClick(dir(d, "In"), Qt::Key_Escape);
    });
    EXPECT_EQ(helpTopics, QList<int>{11000});
}

TEST_F(DefaultTest, SwitchesEnableTheirPanes)
{
    struct Case {
        bool in, out;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case &c : cases) {
        const bool in = c.in;
        const bool out = c.out;
        SCOPED_TRACE(testing::Message() << in << out);
        settings.Dir_In = root + "/In";
        settings.Dir_In_Yuko = in;
        settings.Dir_Out_Yuko = out;
        frmDefault d(services());
        runModal(d, [&]() {
            for (const auto &[suffix, on] : {std::pair{"In", in}, std::pair{"Out", out}}) {
                const QString s = QString::fromLatin1(suffix);
                EXPECT_EQ(find<QCheckBox>(d, "cbxDrive" + s)->isChecked(), on);
                for (const QString &name : {"lblDrive" + s, "dlbDrive" + s, "dlbDir" + s, "txbDir" + s + "Path"})
                    EXPECT_EQ(find<QWidget>(d, name)->isEnabled(), on) << qPrintable(name);
            }
            EXPECT_TRUE(find<QWidget>(d, "dlbDirTmp")->isEnabled());
            EXPECT_FALSE(ok(d)->isEnabled());
            // Clicking the source switch turns its pane the other way and makes OK available.
            clickCheckBox(find<QCheckBox>(d, "cbxDriveIn"));
            EXPECT_EQ(find<QWidget>(d, "dlbDirIn")->isEnabled(), !in);
            EXPECT_EQ(find<QWidget>(d, "lblDriveIn")->isEnabled(), !in);
            EXPECT_TRUE(ok(d)->isEnabled());
            EXPECT_TRUE(d.Dirty());
            // The list moves on while its pane is switched (or stays) off.
            ASSERT_TRUE(dir(d, "In")->setPath(root + "/In/Sub1"));
            QTest::mouseClick(ok(d), Qt::LeftButton);
        });
        EXPECT_EQ(settings.Dir_In_Yuko, !in);
        EXPECT_EQ(settings.Dir_Out_Yuko, out);
        // The folder is still stored from the (perhaps disabled) list.
        EXPECT_EQ(settings.Dir_In, root + "/In/Sub1");
    }
}

TEST_F(DefaultTest, UnusableFolderFallsBackToTheCurrentDirectory)
{
    struct Case {
        const char *name;
        QString stored;
    };
    const Case cases[] = {{"folder gone", root + "/Gone"},
                          {"volume gone", QStringLiteral("/no-such-volume-here/Out")},
                          {"empty", QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.Dir_Out = c.stored;
        frmDefault d(services());
        runModal(d, [&]() {
            EXPECT_EQ(dir(d, "Out")->path(), root + "/Current");
            EXPECT_EQ(shown(d, "Out"), text::ShortenPath(root + "/Current/"));
            EXPECT_EQ(dir(d, "In")->path(), root + "/In");
            EXPECT_TRUE(d.Dirty());
            EXPECT_TRUE(ok(d)->isEnabled());
            QTest::mouseClick(ok(d), Qt::LeftButton);
        });
        EXPECT_EQ(settings.Dir_Out, root + "/Current");
        EXPECT_EQ(settings.Dir_In, root + "/In");
        EXPECT_EQ(settings.Dir_Tmp, root + "/Work");
    }
}

TEST_F(DefaultTest, KeysOfTheListsAndWhatOkStores)
{
    frmDefault d(services());
    runModal(d, [&]() {
        // Enter in a drive list moves to its directory list.
        auto *drive = find<DriveList>(d, "dlbDriveIn");
        drive->setFocus();
        QTest::keyClick(drive, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), dir(d, "In"));

        DirList *in = dir(d, "In");
        // Backspace on the first subfolder names the open folder: no change.
        in->setListIndex(0);
        QTest::keyClick(in, Qt::Key_Backspace);
        EXPECT_EQ(in->path(), root + "/In");
        EXPECT_FALSE(d.Dirty());
        // Enter opens the highlighted subfolder.
        in->setListIndex(1);
        QTest::keyClick(in, Qt::Key_Return);
        EXPECT_EQ(in->path(), root + "/In/Sub2");
        EXPECT_TRUE(d.Dirty());
        EXPECT_TRUE(ok(d)->isEnabled());
        EXPECT_EQ(shown(d, "In"), text::ShortenPath(root + "/In/Sub2/"));
        // Backspace on the open folder goes up; again, to the parent of the first.
        QTest::keyClick(in, Qt::Key_Backspace);
        EXPECT_EQ(in->path(), root + "/In");
        QTest::keyClick(in, Qt::Key_Backspace);
        EXPECT_EQ(in->path(), root);

        DirList *out = dir(d, "Out");
        out->setListIndex(0);
        QTest::keyClick(out, Qt::Key_Return);
        EXPECT_EQ(out->path(), root + "/Out 出力/ｱｰｶｲﾌﾞ");
        QTest::mouseClick(ok(d), Qt::LeftButton);
    });
    // The paths as the lists give them: the case kept, no separator at the end.
    EXPECT_EQ(settings.Dir_In, root);
    EXPECT_EQ(settings.Dir_Out, root + "/Out 出力/ｱｰｶｲﾌﾞ");
    EXPECT_EQ(settings.Dir_Tmp, root + "/Work");
}

TEST_F(DefaultTest, UnreadableDriveSpringsBack)
{
    frmDefault d(services());
    runModal(d, [&]() {
        auto *drive = find<DriveList>(d, "dlbDriveOut");
        const QString before = dir(d, "Out")->path();
        // A volume that is listed but cannot be read (an empty drive), chosen by the user.
        const QString gone = root + "/Unmounted";
        drive->addItem(gone, gone);
        emit drive->activated(drive->count() - 1);
        EXPECT_EQ(dir(d, "Out")->path(), before);
        EXPECT_EQ(drive->drive(), DriveList::driveOf(before));
        EXPECT_TRUE(d.Dirty());
        EXPECT_TRUE(prompts.texts.isEmpty());
        QTest::keyClick(dir(d, "Out"), Qt::Key_Escape);
    });
    EXPECT_EQ(settings.Dir_Out, root + "/Out 出力");
}

TEST_F(DefaultTest, UndoneChangeStaysDirtyAndCancelStoresNothing)
{
    frmDefault d(services());
    runModal(d, [&]() {
        ASSERT_TRUE(dir(d, "Tmp")->setPath(root));
        ASSERT_TRUE(dir(d, "Tmp")->setPath(root + "/Work"));
        EXPECT_TRUE(d.Dirty());
        EXPECT_TRUE(ok(d)->isEnabled());
        // No button answers Enter, not even an available "設定".
        QTest::keyClick(find<QLineEdit>(d, "txbDirTmpPath"), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        ASSERT_TRUE(dir(d, "In")->setPath(root));
        QTest::keyClick(dir(d, "In"), Qt::Key_Escape);
    });
    EXPECT_EQ(settings.Dir_In, root + "/In");
    runModal(d, [&]() {
        // Shown again: the stored folders, OK unavailable.
        EXPECT_EQ(dir(d, "In")->path(), root + "/In");
        EXPECT_FALSE(ok(d)->isEnabled());
        ASSERT_TRUE(dir(d, "Tmp")->setPath(root));
        ASSERT_TRUE(dir(d, "Tmp")->setPath(root + "/Work"));
        QTest::mouseClick(ok(d), Qt::LeftButton);
    });
    EXPECT_EQ(settings.Dir_In, root + "/In");
    EXPECT_EQ(settings.Dir_Tmp, root + "/Work");
}

TEST_F(DefaultTest, LayoutFollowsTheSize)
{
    frmDefault d(services());
    runModal(d, [&]() {
        // (Sizes the dialog can take: from its minimum up.)
        const QList<QSize> sizes = {{d.minimumWidth(), d.minimumHeight()},
                                    {px(&d, 7000), px(&d, 9000)},
                                    {px(&d, 4815), std::max(px(&d, 6060), d.minimumHeight())}};
        for (const QSize &size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            auto twips = [&](int pixels) { return platform::twipsFromPixels(pixels, &d); };
            const QRect beforeDir = dir(d, "Out")->geometry();
            d.resize(size);
            QApplication::processEvents();
            ASSERT_EQ(d.size(), size);
            // Every control inside the dialog, each folder list three lines high at least.
            for (QWidget *w : d.findChildren<QWidget *>()) {
                if (w->isVisibleTo(&d) && !w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
                    EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint()), w->size())))
                        << qPrintable(w->objectName());
                }
            }
            for (const char *pane : {"In", "Out", "Tmp"})
                EXPECT_GE(dir(d, pane)->height(), 3 * dir(d, pane)->fontMetrics().height()) << pane;
            const int p = (twips(size.height()) - 615) / 3;
            auto *in = find<QFrame>(d, "pnlDefaultIn");
            auto *outPanel = find<QFrame>(d, "pnlDefaultOut");
            auto *tmpPanel = find<QFrame>(d, "pnlDefaultTmp");
            auto *down = find<QFrame>(d, "pnlDown");
            EXPECT_EQ(in->geometry(), QRect(0, 0, size.width(), px(&d, p)));
            EXPECT_EQ(outPanel->y(), px(&d, p));
            EXPECT_EQ(tmpPanel->y(), 2 * px(&d, p));
            EXPECT_EQ(down->geometry(), QRect(0, size.height() - px(&d, 615), size.width(), px(&d, 615)));
            const int a = twips(find<QLabel>(d, "lblDriveIn")->height());
            const int b = twips(find<QWidget>(d, "dlbDriveIn")->height());
            const int dh = p - 250 - a - b - 375;
            for (const char *pane : {"In", "Out", "Tmp"}) {
                DirList *list = dir(d, pane);
                if (dh > 0) {
                    EXPECT_EQ(list->height(), px(&d, dh)) << pane;
                    EXPECT_EQ(list->y(), px(&d, 150 + a + b)) << pane;
                } else {
                    EXPECT_EQ(list->geometry().height(), beforeDir.height()) << pane;
                }
                EXPECT_EQ(list->width(), px(&d, twips(size.width()) - 240)) << pane;
            }
            auto *okButton = ok(d);
            EXPECT_EQ(okButton->geometry().right() + 1, size.width() - px(&d, 120));
            EXPECT_EQ(find<QPushButton>(d, "btnCancel")->geometry().right() + 1, okButton->x() - px(&d, 120));
        }
        QTest::keyClick(dir(d, "In"), Qt::Key_Escape);
    });
}
