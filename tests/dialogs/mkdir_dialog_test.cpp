// frmMkdir: the name check in the dialog, creation, the failure message, the main
// window's destination following the new folder, and the height it keeps.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialog_test_support.h"
#include "dialogs/mkdir_dialog.h"
#include "dialogs/mkdir_rules.h"
#include "ui/text/path_names.h"

using namespace renzoku;
using namespace renzoku::dialogs;
using namespace renzoku::dialogs::test;

namespace {

class MkdirTest : public DialogTest {
protected:
    MkdirTest()
    {
        // Mixed letter case: the folder must be made where the user sees it.
        destination = QDir::cleanPath(tmp.path()) + "/Out Mixed";
        QDir().mkpath(destination + "/Exists");
        QFile file(destination + "/afile");
        file.open(QIODevice::WriteOnly);
    }
    std::unique_ptr<frmMkdir> make()
    {
        return std::make_unique<frmMkdir>(services(), [this]() { return destination; });
    }
    static QLineEdit *box(frmMkdir &d) { return d.findChild<QLineEdit *>("tbxMkdir"); }
    static QPushButton *button(frmMkdir &d, const char *name) { return d.findChild<QPushButton *>(name); }
    QStringList entries() const
    {
        return QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString destination;
};

} // namespace

TEST_F(MkdirTest, SurfaceAsDesigned)
{
    auto d = make();
    EXPECT_EQ(d->objectName(), "frmMkdir");
    EXPECT_EQ(d->windowTitle(), "Mkdir");
    EXPECT_EQ(d->helpContext(), 13000);
    EXPECT_EQ(d->BaseHeight(), 1575);
    EXPECT_EQ(d->findChild<QLabel *>("lblMkdirGen")->text(), "圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ:");
    EXPECT_EQ(d->findChild<QLabel *>("lblMkdirName")->text(), "作成ﾃﾞｨﾚｸﾄﾘ名：");
    EXPECT_EQ(button(*d, "btnOk")->text(), "実行");
    EXPECT_EQ(button(*d, "btnCancel")->text(), "ｷｬﾝｾﾙ");
    EXPECT_TRUE(button(*d, "btnOk")->isDefault());
    EXPECT_EQ(box(*d)->maxLength(), 255);
    for (const char *name : {"lblMkdirGen", "lblMkdirGenDir", "lblMkdirName", "tbxMkdir"})
        EXPECT_EQ(d->findChild<QWidget *>(name)->parentWidget()->objectName(), "pnlMkdirUp") << name;
    for (const char *name : {"btnOk", "btnCancel"})
        EXPECT_EQ(d->findChild<QWidget *>(name)->parentWidget()->objectName(), "pnlMkdirDown") << name;
    for (const char *name : {"lblMkdirGen", "tbxMkdir", "btnOk"})
        EXPECT_EQ(d->findChild<QWidget *>(name)->font().pointSize(), 10) << name;
    // Tab order: the name box, cancel, execute.
    EXPECT_EQ(box(*d)->nextInFocusChain(), button(*d, "btnCancel"));
    EXPECT_EQ(button(*d, "btnCancel")->nextInFocusChain(), button(*d, "btnOk"));
    // The default placement: 4000 twips wide, the designed height.
    EXPECT_EQ(d->size(), QSize(px(d.get(), 4000), px(d.get(), 1575)));
}

TEST_F(MkdirTest, LabelsAndNameBoxAreDesignedAtNinePoints)
{
    // A configured font that cannot be taken leaves the designed faces visible.
    settings.Font_Name.clear();
    settings.Font_Size = 0;
    auto d = make();
    for (const char *name : {"lblMkdirGen", "lblMkdirGenDir", "lblMkdirName", "tbxMkdir"})
        EXPECT_DOUBLE_EQ(d->findChild<QWidget *>(name)->font().pointSizeF(), 9.0) << name;
    for (const char *name : {"btnOk", "btnCancel"})
        EXPECT_DOUBLE_EQ(d->findChild<QWidget *>(name)->font().pointSizeF(), 9.75) << name;
}

TEST_F(MkdirTest, DesignedWidthShowsTheDesignedPlaces)
{
    writePlacement(profile, QStringLiteral("Mkdir_Width"), 4575);
    auto d = make();
    runModal(*d, [&]() {
        // The key is the outer width; the designed places belong to the designed client width.
        EXPECT_EQ(d->frameGeometry().width(), px(d.get(), 4575));
        d->resize(px(d.get(), 4575), d->height());
        struct Control {
            const char *name;
            int left, top, width, height; // width or height -1: the control sizes itself
        };
        const Control controls[] = {
            {"pnlMkdirUp", 0, 0, 4575, 975},
            {"pnlMkdirDown", 0, 960, 4575, 615},
            {"lblMkdirGen", 120, 120, -1, -1},
            {"lblMkdirGenDir", 2400, 120, -1, -1},
            {"lblMkdirName", 120, 480, -1, -1},
            {"tbxMkdir", 2400, 480, 2055, 270},
            // Designed at 2160; the layout puts it 120 left of the execute button.
            {"btnCancel", 2145, 120, 1095, 375},
            {"btnOk", 3360, 120, 1095, 375},
        };
        EXPECT_EQ(d->size(), QSize(px(d.get(), 4575), px(d.get(), 1575)));
        for (const Control &c : controls) {
            SCOPED_TRACE(c.name);
            auto *w = d->findChild<QWidget *>(c.name);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->pos(), QPoint(px(d.get(), c.left), px(d.get(), c.top)));
            if (c.width >= 0) {
                EXPECT_EQ(w->size(), QSize(px(d.get(), c.width), px(d.get(), c.height)));
            }
        }
        // The caption label ends before the folder label begins.
        EXPECT_LE(d->findChild<QLabel *>("lblMkdirGen")->geometry().right(), px(d.get(), 2400));
        QTest::mouseClick(button(*d, "btnCancel"), Qt::LeftButton);
    });
}

// At the designed width a long destination keeps its beginning and its end, the folder
// that matters; the whole path is in the tooltip. A wider dialog shows more of it.
TEST_F(MkdirTest, ALongDestinationLosesItsMiddleNotItsEnd)
{
    destination = QDir::cleanPath(tmp.path()) + QStringLiteral("/Out Mixed/共有/月次報告書の保管場所/作成フォルダ");
    ASSERT_TRUE(QDir().mkpath(destination));
    auto d = make();
    runModal(*d, [&]() {
        auto *label = d->findChild<QLabel *>("lblMkdirGenDir");
        const QString shown = label->text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("作成フォルダ"))) << shown.toStdString() << " in " << label->width();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(label->geometry().right(), d->width() - px(d.get(), 120));
        EXPECT_EQ(label->toolTip(), destination);
        d->resize(px(d.get(), 12000), d->height());
        EXPECT_EQ(label->text(), text::ShortenPath(destination));
        QTest::mouseClick(button(*d, "btnCancel"), Qt::LeftButton);
    });
}

TEST_F(MkdirTest, ShowingTakesTheDestinationAndEmptiesTheName)
{
    destination = QDir::cleanPath(tmp.path()) + "/Out Mixed/Exists";
    writePlacement(profile, QStringLiteral("Mkdir_Width"), 12000); // room for the whole path
    auto d = make();
    runModal(*d, [&]() {
        EXPECT_EQ(d->TargetFolder(), destination); // the case this file system keeps
        EXPECT_EQ(d->findChild<QLabel *>("lblMkdirGenDir")->text(), text::ShortenPath(destination));
        EXPECT_EQ(QApplication::focusWidget(), box(*d));
        EXPECT_FALSE(button(*d, "btnOk")->isEnabled());
        // Empty name: Enter does nothing.
        QTest::keyClick(box(*d), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        QTest::keyClicks(box(*d), "x");
        EXPECT_TRUE(button(*d, "btnOk")->isEnabled());
        QTest::keyClick(box(*d), Qt::Key_Backspace);
        EXPECT_FALSE(button(*d, "btnOk")->isEnabled());
        QTest::keyClicks(box(*d), "typed");
        QTest::keyClick(box(*d), Qt::Key_F1);
        QTest::keyClick(box(*d), Qt::Key_Escape);
    });
    EXPECT_EQ(helpTopics, QList<int>{13000});
    destination = QDir::cleanPath(tmp.path()) + "/Out Mixed";
    runModal(*d, [&]() {
        EXPECT_EQ(d->TargetFolder(), destination);
        EXPECT_EQ(box(*d)->text(), QString());
        EXPECT_FALSE(button(*d, "btnOk")->isEnabled());
        QTest::mouseClick(button(*d, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(entries(), (QStringList{"Exists", "afile"}));
}

TEST_F(MkdirTest, NamesCheckedCreatedOrRefused)
{
    const QString yen = QString::fromUtf8(kMkdirSeparatorMessage);
    const QString slash = QStringLiteral("ディレクトリ名には/は使用できません");
    const QString blank = QString::fromUtf8(kMkdirBlankMessage);
    const QString failed = QString::fromUtf8(kMkdirFailedMessage);
    struct Case {
        const char *typed;
        const char *created; // the new entry, or nullptr
        QString message;     // empty: none
        bool staysOpen;
    };
    const Case cases[] = {
        {"New", "New", {}, false},          {"新しいﾌｫﾙﾀﾞ", "新しいﾌｫﾙﾀﾞ", {}, false},
        {"Trail/", "Trail", {}, false},     {"A/B", nullptr, slash, true},
        {"A\\B", nullptr, yen, true},       {"A B", nullptr, blank, true},
        {"A/B C", nullptr, slash, true},    {"/", nullptr, failed, false},     // the destination folder itself
        {"Exists", nullptr, failed, false}, {"afile", nullptr, failed, false}, // a file of that name
        {"..", nullptr, failed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList before = entries();
        prompts.texts.clear();
        auto d = make();
        QSignalSpy created(d.get(), &frmMkdir::folderCreated);
        runModal(
            *d,
            [&]() {
                const QString typed = QString::fromUtf8(c.typed);
                // QTest types ASCII only; other names are set as an input method would.
                if (typed.toLatin1() == c.typed)
                    QTest::keyClicks(box(*d), typed);
                else
                    box(*d)->setText(typed);
                QTest::keyClick(box(*d), Qt::Key_Return);
                if (c.staysOpen) {
                    EXPECT_TRUE(d->isVisible());
                    EXPECT_EQ(QApplication::focusWidget(), box(*d));
                }
            },
            !c.staysOpen);
        EXPECT_EQ(prompts.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        QStringList expected = before;
        if (c.created) {
            expected << QString::fromUtf8(c.created);
            expected.sort();
            ASSERT_EQ(created.size(), 1);
            EXPECT_EQ(created.at(0).at(0).toString(), destination + "/" + QString::fromUtf8(c.created));
            EXPECT_TRUE(QFileInfo(created.at(0).at(0).toString()).isDir());
        } else {
            EXPECT_EQ(created.size(), 0);
        }
        QStringList now = entries();
        now.sort();
        expected.sort();
        EXPECT_EQ(now, expected);
    }
}

TEST_F(MkdirTest, WithoutADestinationNothingIsCreated)
{
    auto d = std::make_unique<frmMkdir>(services(), [] { return QString(); });
    QSignalSpy created(d.get(), &frmMkdir::folderCreated);
    const QString name = "renzoku-mkdir-" + QFileInfo(tmp.path()).fileName();
    runModal(*d, [&]() {
        QTest::keyClicks(box(*d), name);
        QTest::mouseClick(button(*d, "btnOk"), Qt::LeftButton);
    });
    EXPECT_EQ(prompts.texts, QStringList{QString::fromUtf8(kMkdirFailedMessage)});
    EXPECT_EQ(created.size(), 0);
    EXPECT_FALSE(QFileInfo::exists("/" + name));
}

TEST_F(MkdirTest, KeepsItsHeightAndFollowsTheWidth)
{
    auto d = make();
    runModal(*d, [&]() {
        const int base = px(d.get(), 1575);
        d->resize(px(d.get(), 6000), base * 3);
        QApplication::processEvents();
        EXPECT_EQ(d->height(), base);
        EXPECT_EQ(d->width(), px(d.get(), 6000));
        const int w = 6000;
        EXPECT_EQ(box(*d)->width(), px(d.get(), w - 2400 - 120));
        EXPECT_EQ(button(*d, "btnOk")->x(), px(d.get(), w - 120 - 1095));
        EXPECT_EQ(button(*d, "btnCancel")->x(), px(d.get(), w - 2 * 120 - 2 * 1095));
        auto *down = d->findChild<QFrame *>("pnlMkdirDown");
        EXPECT_EQ(down->geometry().bottom(), d->height() - 1);
        EXPECT_EQ(down->width(), d->width());
        d->resize(d->width(), base / 2);
        QApplication::processEvents();
        EXPECT_EQ(d->height(), base);
        QTest::mouseClick(button(*d, "btnCancel"), Qt::LeftButton);
    });
}
