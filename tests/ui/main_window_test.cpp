// The main window: its surface, start-up, panes, queue, job-list and log menus, the
// font and help commands, the close and a restart.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <QToolButton>
#include <QUrl>

#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "platform/text_codec.h"
#include "platform/twips.h"
#include "queue/job_list_file.h"
#include "queue/job_session.h"
#include "queue/log_file.h"
#include "ui/text/path_names.h"
#include "ui/wrapping_menu_bar.h"
#include "modal_answer.h"
#include "window_fixture.h"
#include <map>
#include <sys/stat.h>
#include <QCheckBox>
#include <QSet>
#include <QFileInfo>

using namespace renzoku;
using renzoku::test::WindowTest;
using renzoku::test::writeFile;

namespace {

// Shortens the many comparisons with the queue's contents, which are read from the session and not
// from the list widget.
QStringList queueEntries(ui::frmMain &w)
{
    return w.session().queue.entries();
}

} // namespace

TEST_F(WindowTest, SurfaceNamesCaptionsAndMenus)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->windowTitle(), "Renzoku for Win16");
    EXPECT_EQ(window->property("HelpContextID").toInt(), 5000);
    EXPECT_TRUE(window->isVisible());

    struct Named {
        const char *name;
        QString caption;
    };
    const Named buttons[] = {{"btnUnall_0", "Kolvex圧縮"},
                             {"btnUnall_1", "通常圧縮"},
                             {"btnUnall_2", "FileN圧縮"},
                             {"btnCancel", "圧縮中断"}};
    for (const Named &b : buttons)
        EXPECT_EQ(child<QPushButton>(b.name)->text(), b.caption) << b.name;
    EXPECT_FALSE(child<QPushButton>("btnUnall_2")->isVisible());
    EXPECT_EQ(child<QPushButton>("btnUnall_2")->property("Index").toInt(), 2);
    EXPECT_FALSE(child<QPushButton>("btnCancel")->isEnabled());
    EXPECT_EQ(child<QLabel>("lblDriveIn")->text(), "圧縮対象ファイル名");
    EXPECT_EQ(child<QLabel>("lblDriveOut")->text(), "圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ名");
    for (const char *name : {"pnlDown", "pnlLeft", "pnlRight", "dlbDriveIn", "dlbDirIn", "flbFileIn", "ltbKaitouIn",
                             "dlbDriveOut", "dlbDirOut", "txbDirOutPath", "lstExec"})
        child(name);
    for (const char *name :
         {"btnOneAdd", "btnAllAdd", "btnOneDel", "btnAllDel", "btnDirCopy", "btnDirOutCopy", "btnDirInCopy"}) {
        auto *b = child<QToolButton>(name);
        EXPECT_TRUE(b->text().isEmpty()) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
    EXPECT_TRUE(child<QLineEdit>("txbDirOutPath")->isReadOnly());
    EXPECT_EQ(child<QListWidget>("ltbKaitouIn")->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(child<QListWidget>("lstExec")->selectionMode(), QAbstractItemView::SingleSelection);

    // The menu bar in its order, with access keys, shortcuts and help context numbers.
    struct Item {
        const char *name;
        QString caption;
        QString shortcut;
        int help;
    };
    const Item bar[] = {{"mnuExit", "E(&x)it", "", 6000},      {"mnuFont", "Fon(&t)", "", 7000},
                        {"mnuFile", "(&F)ile", "", 8000},      {"mnuLog", "(&L)og", "", 9000},
                        {"mnuOption", "(&O)ption", "", 10000}, {"mnuDefault", "(&D)efault", "", 11000},
                        {"mnuName", "File(&N)ame", "", 12000}, {"mnuMkdir", "M(&k)dir", "", 13000},
                        {"mnuHelp", "(&H)elp", "", 15000},     {"mnuAbout", "(&A)bout", "", 14000}};
    const QList<QAction *> top = window->menuBar()->actions();
    ASSERT_EQ(top.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(top[i]->objectName(), bar[i].name);
        EXPECT_EQ(top[i]->text(), bar[i].caption);
        EXPECT_EQ(top[i]->property("HelpContextID").toInt(), bar[i].help);
    }
    const Item file[] = {{"mnuOpen", "(&O)pen", "Ctrl+O", 0},
                         {"mnuSave", "(&S)ave", "Ctrl+S", 0},
                         {"mnuSaveAs", "Save(&A)s", "Ctrl+A", 0}};
    const QList<QAction *> fileItems = child<QMenu>("mnuFile")->actions();
    ASSERT_EQ(fileItems.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fileItems[i]->objectName(), file[i].name);
        EXPECT_EQ(fileItems[i]->text(), file[i].caption);
        EXPECT_EQ(fileItems[i]->shortcut().toString(), file[i].shortcut);
    }
    const QList<QAction *> logItems = child<QMenu>("mnuLog")->actions();
    ASSERT_EQ(logItems.size(), 2);
    EXPECT_EQ(logItems[0]->objectName(), "mnuLogCopy");
    EXPECT_EQ(logItems[0]->text(), "Log(&C)opy");
    EXPECT_EQ(logItems[1]->objectName(), "mnuLogSave");
    EXPECT_EQ(logItems[1]->text(), "Log(&S)ave");
    EXPECT_TRUE(logItems[0]->shortcut().isEmpty());
}

// The seven picture buttons say in a tooltip and their accessible name what they do.
TEST_F(WindowTest, PictureButtonsDescribeWhatTheyDo)
{
    ASSERT_TRUE(start());
    // The run buttons say what Kolvex and 通常 do.
    EXPECT_TRUE(child<QPushButton>("btnUnall_0")->toolTip().contains("それぞれ別の圧縮ファイル"));
    EXPECT_TRUE(child<QPushButton>("btnUnall_1")->toolTip().contains("ひとつの圧縮ファイル"));
    const std::pair<const char *, const char *> buttons[] = {
        {"btnOneAdd", "選択したファイルを追加"},
        {"btnAllAdd", "全てのファイルを追加"},
        {"btnOneDel", "選択した項目を削除"},
        {"btnAllDel", "全ての項目を削除"},
        {"btnDirCopy", "選択した項目のフォルダを表示"},
        {"btnDirOutCopy", "格納フォルダを圧縮対象のフォルダにする"},
        {"btnDirInCopy", "圧縮対象を格納フォルダにする"},
    };
    for (const auto &[name, says] : buttons) {
        SCOPED_TRACE(name);
        EXPECT_EQ(child(name)->toolTip(), QString::fromUtf8(says));
        EXPECT_EQ(child(name)->accessibleName(), QString::fromUtf8(says));
    }
}

TEST_F(WindowTest, TabOrderFollowsTheTabIndices)
{
    ASSERT_TRUE(start());
    const char *order[] = {"dlbDriveIn",    "dlbDirIn",  "flbFileIn",   "btnOneAdd",   "btnAllAdd",
                           "btnOneDel",     "btnAllDel", "ltbKaitouIn", "dlbDriveOut", "dlbDirOut",
                           "txbDirOutPath", "lstExec",   "btnUnall_0",  "btnUnall_1"};
    QWidget *w = child(order[0]);
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget *next = w->nextInFocusChain();
        while (next != w && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next->objectName(), order[i]) << "after " << order[i - 1];
        w = next;
    }
    for (const char *name : {"btnDirOutCopy", "btnDirInCopy", "btnDirCopy"})
        EXPECT_FALSE(child(name)->focusPolicy() & Qt::TabFocus) << name;
}

TEST_F(WindowTest, FirstStartDefaultsAndFolders)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(window->settings().Lzh_Opt, "u -+ -a1");
    EXPECT_EQ(window->sourceFolder(), src);
    EXPECT_EQ(window->destinationFolder(), dst);
    EXPECT_EQ(window->OutputFolder(), dst + "/");
    EXPECT_EQ(child<QLineEdit>("txbDirOutPath")->text(), text::ShortenPath(dst + "/"));
    EXPECT_EQ(child<platform::FileList>("flbFileIn")->fileNames(), (QStringList{"a.txt", "b.dat", "c"}));
    EXPECT_EQ(window->pos(),
              QPoint(platform::pixelsFromTwips(100, window.get()), platform::pixelsFromTwips(100, window.get())));
    EXPECT_EQ(window->frameGeometry().width(), platform::pixelsFromTwips(6400, window.get()));
    EXPECT_TRUE(window->session().log.isEmpty());
    EXPECT_TRUE(window->session().JobFileName.isEmpty());
    EXPECT_EQ(QFile::exists(profilePath), true);
    EXPECT_EQ(key("Lzh_Opt"), "<none>"); // nothing is written before the close
}

TEST_F(WindowTest, StartFoldersFallBackToTheCurrentDirectory)
{
    // The two sides reach the fallback differently: the source has a configured folder that is
    // gone, while the destination has its configured folder switched off and remembers a last
    // folder that does not exist. The profile is read by start(), so these writes come first.
    profile->write(kProfileSection, "Dir_In", root + "/gone");
    profile->write(kProfileSection, "Dir_Out_Yuko", "False");
    profile->write(kProfileSection, "OldDir_Out", "/no/such/volume/folder");
    ASSERT_TRUE(start());
    EXPECT_EQ(window->sourceFolder(), QDir::currentPath());
    EXPECT_EQ(window->destinationFolder(), QDir::currentPath());
}

TEST_F(WindowTest, UninstallSwitchAnsweredYesAndNo)
{
    struct Case {
        QStringList args;
        bool isSwitch;
        bool yes;
    };
    const Case cases[] = {{{"/U"}, true, true},
                          {{"/u"}, true, false},
                          {{"/U", "x"}, false, true},
                          {{"/U "}, false, true},
                          {{"/U x"}, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join('|').toStdString());
        profile->write(kProfileSection, "Hiddn", "1");
        prompts.questions.clear();
        prompts.yesNo = {c.yes};
        const bool loaded = start(c.args);
        EXPECT_EQ(loaded, !c.isSwitch);
        if (c.isSwitch) {
            EXPECT_EQ(prompts.questions, QStringList{"Renzokuで使用したＩＮＩファイルを削除します"});
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(QFile::exists(profilePath), !c.yes);
        } else {
            EXPECT_TRUE(prompts.questions.isEmpty());
            EXPECT_TRUE(window->isVisible());
        }
        window->close();
        if (c.isSwitch && !c.yes) {
            EXPECT_EQ(key("Lzh_Opt"), "<none>"); // No: nothing read or written
        }
        window.reset();
    }
}

TEST_F(WindowTest, ArgumentsQueueTheirFilesAndAJobListFileWins)
{
    const QString a = src + "/a.txt", c = src + "/c", job = root + "/b.RZF";
    const QString blank = src + "/My Report.txt", quoted = src + "/say \"hi\".txt";
    writeFile(blank);
    writeFile(src + "/Report.txt");
    writeFile(quoted);
    ASSERT_TRUE(queue::WriteJobListFile(job, src, dst, "NAME", {"X1", "X2"}));
    struct Case {
        QStringList args;
        QStringList queue;
        QString jobFile;
    };
    const Case cases[] = {
        {{a, job, c}, {"X1", "X2"}, job},                          // the job-list file wins, a is discarded
        {{a, a}, {a, a}, ""},                                      // twice is twice
        {{a, "", root + "/missing", src + "/sub", c}, {a, c}, ""}, // folders, missing files
        {{blank}, {blank}, ""},                                    // a blank is part of the name
        {{quoted, a}, {quoted, a}, ""},                            // so is a double quote
        {{"\"" + a + "\""}, {}, ""},                               // no such file
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.args.join('|').toStdString());
        ASSERT_TRUE(start(cs.args));
        EXPECT_EQ(queueEntries(*window), cs.queue);
        EXPECT_EQ(window->session().JobFileName, cs.jobFile);
        EXPECT_EQ(child<QPushButton>("btnUnall_0")->isEnabled(), !cs.queue.isEmpty());
        if (!cs.jobFile.isEmpty()) {
            EXPECT_EQ(window->session().ArchiveName, "NAME");
            EXPECT_EQ(window->destinationFolder(), dst);
        }
        window->close();
        window.reset();
    }
}

TEST_F(WindowTest, BrowseWithKeysAndCopyButtons)
{
    ASSERT_TRUE(start());
    auto *dirIn = child<platform::DirList>("dlbDirIn");
    auto *files = child<platform::FileList>("flbFileIn");
    dirIn->setFocus();
    dirIn->setListIndex(0); // "sub"
    QTest::keyClick(dirIn, Qt::Key_Return);
    EXPECT_EQ(window->sourceFolder(), src + "/sub");
    EXPECT_TRUE(files->fileNames().isEmpty());
    QTest::keyClick(dirIn, Qt::Key_Backspace);
    EXPECT_EQ(window->sourceFolder(), src);
    EXPECT_EQ(files->count(), 3);

    QTest::mouseClick(child<QToolButton>("btnDirOutCopy"), Qt::LeftButton);
    EXPECT_EQ(window->destinationFolder(), src);
    EXPECT_EQ(window->OutputFolder(), src + "/");
    ASSERT_TRUE(window->setDestinationFolder(dst));
    QTest::mouseClick(child<QToolButton>("btnDirInCopy"), Qt::LeftButton);
    EXPECT_EQ(window->sourceFolder(), dst);
    EXPECT_TRUE(files->fileNames().isEmpty());

    // Enter in a drive list moves the focus to its directory list.
    auto *driveOut = child<platform::DriveList>("dlbDriveOut");
    driveOut->setFocus();
    QTest::keyClick(driveOut, Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), child("dlbDirOut"));
}

// What the list shows, the add buttons add: hidden files once the option shows them.
TEST_F(WindowTest, HiddenFilesFollowTheOption)
{
    ASSERT_TRUE(start());
    auto *files = child<platform::FileList>("flbFileIn");
    EXPECT_FALSE(files->fileNames().contains(".hidden"));
    window->settings().Hiddn = 1;
    window->HiddnSet();
    EXPECT_TRUE(files->fileNames().contains(".hidden"));
    ASSERT_EQ(files->fileName(0), ".hidden");
    files->setSelected(0, true);
    QTest::mouseClick(child<QToolButton>("btnOneAdd"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window), QStringList{src + "/.hidden"});
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window), (QStringList{src + "/.hidden", src + "/a.txt", src + "/b.dat", src + "/c"}));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

// A name the list shows but the buttons cannot queue (a FIFO) is named in the status bar.
TEST_F(WindowTest, WhatTheAddButtonsPassOverIsNamedInTheStatusBar)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(start());
    window->settings().Hiddn = 1;
    window->HiddnSet();
    auto *files = child<platform::FileList>("flbFileIn");
    ASSERT_TRUE(files->fileNames().contains("pipe"));
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window).size(), 4);
    EXPECT_EQ(window->statusBar()->currentMessage(), "追加しなかったファイル: pipe（通常のファイルではありません）");
}

TEST_F(WindowTest, QueueButtonsAndTheFolderButton)
{
    ASSERT_TRUE(start());
    auto *files = child<platform::FileList>("flbFileIn");
    auto *queueList = child<QListWidget>("ltbKaitouIn");
    auto *run0 = child<QPushButton>("btnUnall_0");
    files->setSelected(1, true); // b.dat
    QTest::mouseClick(child<QToolButton>("btnOneAdd"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window), QStringList{src + "/b.dat"});
    EXPECT_FALSE(files->isSelected(1));
    EXPECT_TRUE(run0->isEnabled());
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window), (QStringList{src + "/b.dat", src + "/a.txt", src + "/c"}));
    EXPECT_EQ(queueList->count(), 3);

    // The folder button shows the folder of the entry that has the caret.
    window->setSourceFolder(src + "/sub");
    QTest::mouseClick(queueList->viewport(), Qt::LeftButton, {},
                      queueList->visualItemRect(queueList->item(1)).center());
    EXPECT_EQ(window->session().queue.currentIndex(), 1);
    QTest::mouseClick(child<QToolButton>("btnDirCopy"), Qt::LeftButton);
    EXPECT_EQ(window->sourceFolder(), src);

    queueList->clearSelection();
    queueList->item(0)->setSelected(true);
    queueList->item(2)->setSelected(true);
    QTest::mouseClick(child<QToolButton>("btnOneDel"), Qt::LeftButton);
    EXPECT_EQ(queueEntries(*window), QStringList{src + "/a.txt"});
    // Delete in the queue does what "×" does.
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    queueList->clearSelection();
    queueList->item(1)->setSelected(true);
    queueList->item(2)->setSelected(true);
    queueList->setFocus();
    QTest::keyClick(queueList, Qt::Key_Delete);
    EXPECT_EQ(queueEntries(*window), QStringList{src + "/a.txt"});
    window->session().ArchiveName = "KEEP";
    QTest::mouseClick(child<QToolButton>("btnAllDel"), Qt::LeftButton);
    EXPECT_TRUE(queueEntries(*window).isEmpty());
    EXPECT_FALSE(run0->isEnabled());
    EXPECT_TRUE(window->session().ArchiveName.isEmpty());
}

TEST_F(WindowTest, DroppedFilesAreAddedLikeTheAddButtons)
{
    ASSERT_TRUE(start());
    auto *queueList = child<QListWidget>("ltbKaitouIn");
    const QString other = root + "/other.txt";
    writeFile(other);
    writeFile(src + "/sub/e.txt");
    writeFile(src + "/sub/D.TXT");
    writeFile(src + "/sub/.h");
    ASSERT_TRUE(QDir().mkpath(src + "/sub/deeper"));
    writeFile(src + "/sub/deeper/f.txt");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(src + "/a.txt"), QUrl::fromLocalFile(src + "/.hidden"),
                  QUrl::fromLocalFile(src + "/sub"), QUrl::fromLocalFile(other), QUrl::fromLocalFile(src + "/a.txt"),
                  QUrl::fromLocalFile(src + "/gone.txt")});
    const QPoint at = queueList->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(queueList->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(queueList->viewport(), &drop);
    // The folder gives its files as the file list shows them (not its sub-folders); the
    // hidden file, with the option off, is named in the status bar.
    EXPECT_EQ(queueEntries(*window), (QStringList{src + "/a.txt", src + "/sub/D.TXT", src + "/sub/e.txt", other}));
    EXPECT_TRUE(child<QPushButton>("btnUnall_0")->isEnabled());
    EXPECT_EQ(
        window->statusBar()->currentMessage(),
        "追加しなかったファイル: .hidden（隠しファイルです。オプションの「隠し・システム属性ファイルも圧縮する」で"
        "追加できます） ほか 1 件");

    // A full queue says so once for a drop from several folders.
    for (int i = window->session().queue.count(); i < queue::kQueueLimit; ++i)
        window->session().queue.append(QString("/x/%1").arg(i));
    QDragEnterEvent enterAgain(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(queueList->viewport(), &enterAgain);
    QDropEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(queueList->viewport(), &again);
    EXPECT_EQ(window->session().queue.count(), queue::kQueueLimit);
    EXPECT_EQ(prompts.messages, QStringList{"連続で実行できるファイル数は最大１０００までです。"});
}

TEST_F(WindowTest, ArchiveNamePrompt)
{
    ASSERT_TRUE(start());
    // Three answers in turn: full-width characters with a full-width blank are accepted, an
    // ordinary blank is refused with a message, and nullopt stands for a cancelled prompt.
    prompts.answers = {QStringLiteral("ＡＢＣ　ＤＥＦ"), QString("bad name"), std::nullopt};
    QAction *name = child<QAction>("mnuName");
    name->trigger();
    EXPECT_EQ(window->session().ArchiveName, "ＡＢＣ　ＤＥＦ");
    name->trigger();
    EXPECT_EQ(prompts.messages, QStringList{"ファイル名にはスペースは使用できません"});
    name->trigger();
    // Holds for both failed attempts: neither the refused name nor the cancelled prompt replaced
    // the accepted one.
    EXPECT_EQ(window->session().ArchiveName, "ＡＢＣ　ＤＥＦ");
    // Inputs are recorded as prompt, bar, preset, so this shows that the current name is offered
    // for editing.
    EXPECT_EQ(prompts.inputs.last(), "圧縮ファイル名を入力してください|ＡＢＣ　ＤＥＦ");
}

TEST_F(WindowTest, JobListSaveAndOpen)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    window->session().ArchiveName = "PACK";
    const QString job = root + "/jobs/list";
    QDir().mkpath(root + "/jobs");
    desktop.files = {job};
    child<QAction>("mnuSaveAs")->trigger();
    ASSERT_EQ(desktop.specs.size(), 1u);
    EXPECT_EQ(desktop.specs[0].filter, "RenzokuFile(*.RZF)|*.RZF");
    EXPECT_EQ(desktop.specs[0].defaultExt, ".RZF");
    EXPECT_EQ(window->session().JobFileName, job);
    const auto lines = platform::readLinesFile(job);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (QStringList{src, dst, "PACK", src + "/a.txt", src + "/b.dat", src + "/c"}));

    // Save to the current file: asked about overwriting; No writes nothing.
    QTest::mouseClick(child<QToolButton>("btnAllDel"), Qt::LeftButton);
    prompts.yesNo = {false};
    child<QAction>("mnuSave")->trigger();
    EXPECT_EQ(prompts.questions, QStringList{"ﾌｧｲﾙが存在しています。上書きしてよろしいですか。"});
    EXPECT_EQ(platform::readLinesFile(job)->size(), 6);

    // Open it from elsewhere: folders, name and queue come back.
    window->setSourceFolder(root);
    window->setDestinationFolder(root);
    desktop.files = {job};
    child<QAction>("mnuOpen")->trigger();
    EXPECT_EQ(desktop.specs.back().fileName, job); // preset to the current file
    EXPECT_EQ(window->sourceFolder(), src);
    EXPECT_EQ(window->destinationFolder(), dst);
    EXPECT_EQ(window->session().ArchiveName, "PACK");
    EXPECT_EQ(queueEntries(*window).size(), 3);
    EXPECT_TRUE(child<QPushButton>("btnUnall_0")->isEnabled());

    // A cancelled open changes nothing but still refreshes the run buttons.
    desktop.files = {std::nullopt};
    child<QAction>("mnuOpen")->trigger();
    EXPECT_EQ(window->session().JobFileName, job);
    EXPECT_EQ(queueEntries(*window).size(), 3);

    // Save As where the file cannot be written says so, as the log's save does.
    desktop.files = {root + "/no/such/folder/list.RZF"};
    child<QAction>("mnuSaveAs")->trigger();
    EXPECT_EQ(prompts.messages, QStringList{"セーブできませんでした"});
}

// A job-list file whose archive-name line is no name (".", "..", a control character,
// bytes that are not text) stops the load at that line, silently, as a file cut short
// there does: the folders of lines 1 and 2 are taken, the name and the queue stay.
TEST_F(WindowTest, AnUnreadableArchiveNameLineStopsTheJobListLoad)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    const QStringList queued = queueEntries(*window);
    ASSERT_EQ(queued.size(), 3);
    const QString job = root + "/bad.RZF";
    const QByteArray folders = QFile::encodeName(src + "/sub") + "\r\n" + QFile::encodeName(dst) + "\r\n";
    struct Case {
        QByteArray name;
        bool loads;
    };
    const Case cases[] = {
        {".", false},         {"..", false},      {"A\x01Z", false},
        {"TAB\tNAME", false}, {"DEL\x7F", false}, {"\x80\xFD", false}, // no Shift-JIS character
        {"", true},                                                    // no name entered
        {"..GOOD", true},
    };
    for (const Case &c : cases) {
        window->setSourceFolder(root);
        window->setDestinationFolder(root);
        window->session().ArchiveName = "KEEP";
        writeFile(job, folders + c.name + "\r\n/new/entry\r\n");
        desktop.files = {job};
        child<QAction>("mnuOpen")->trigger();
        SCOPED_TRACE(c.name.toHex().toStdString());
        EXPECT_EQ(window->session().JobFileName, job);
        EXPECT_EQ(window->sourceFolder(), src + "/sub");
        EXPECT_EQ(window->destinationFolder(), dst);
        EXPECT_EQ(queueEntries(*window), c.loads ? QStringList{"/new/entry"} : queued);
        EXPECT_EQ(window->session().ArchiveName, c.loads ? QString::fromLatin1(c.name) : QString("KEEP"));
        EXPECT_TRUE(prompts.messages.isEmpty());
        if (c.loads) { // the queue back for the next case
            QTest::mouseClick(child<QToolButton>("btnAllDel"), Qt::LeftButton);
            window->setSourceFolder(src);
            QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
            ASSERT_EQ(queueEntries(*window), queued);
        }
    }
}

TEST_F(WindowTest, LogCopyAndSave)
{
    ASSERT_TRUE(start());
    child<QAction>("mnuLogCopy")->trigger();
    EXPECT_EQ(desktop.clipboard, QString()); // an empty log empties the clipboard
    window->AddExec("[ /a/b.txt ]");
    window->AddExec(QStringLiteral("　圧縮中です"));
    EXPECT_EQ(child<QListWidget>("lstExec")->count(), 2);
    EXPECT_EQ(child<QListWidget>("lstExec")->currentRow(), 1);
    child<QAction>("mnuLogCopy")->trigger();
    EXPECT_EQ(desktop.clipboard, QStringLiteral("[ /a/b.txt ]\r\n　圧縮中です\r\n"));

    const QString log = root + "/run.LOG";
    desktop.files = {log};
    child<QAction>("mnuLogSave")->trigger();
    EXPECT_EQ(desktop.specs.back().filter, "LogFile(*.LOG)|*.LOG|全てのファイル(*.*)|*.*");
    EXPECT_EQ(desktop.specs.back().defaultExt, ".LOG");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), platform::toCp932(QStringLiteral("[ /a/b.txt ]\r\n　圧縮中です\r\n")));

    desktop.files = {root + "/no/such/folder/x.LOG"};
    child<QAction>("mnuLogSave")->trigger();
    EXPECT_EQ(prompts.messages, QStringList{"セーブできませんでした"});
}

// F1 through the window's real key path while the keyboard walks the menu bar (Alt,
// then the arrow keys): the highlighted item's topic, not the window's.
TEST_F(WindowTest, F1OnTheHighlightedMenuBarItemThroughTheShortcutPath)
{
    ASSERT_TRUE(start());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Keys go in as the system hands them over: to the window, through its shortcuts to
    // the focus widget.
    QWindow *handle = window->windowHandle();
    struct Case {
        int rights;
        int context;
    };
    for (const Case &c : {Case{0, 6000}, Case{1, 7000}, Case{2, 8000}, Case{5, 11000}, Case{8, 15000}}) {
        SCOPED_TRACE(c.rights);
        desktop.help.clear();
        QTest::keyClick(handle, Qt::Key_Alt);
        for (int i = 0; i < c.rights; ++i)
            QTest::keyClick(handle, Qt::Key_Right);
        auto *bar = static_cast<ui::WrappingMenuBar *>(window->menuBar());
        ASSERT_TRUE(bar->highlighted());
        QTest::keyClick(handle, Qt::Key_F1);
        EXPECT_EQ(desktop.help, QList<int>{c.context});
        QTest::keyClick(handle, Qt::Key_Escape);
        ASSERT_FALSE(bar->highlighted());
    }
    // With nothing highlighted F1 is the window's.
    desktop.help.clear();
    QTest::keyClick(handle, Qt::Key_F1);
    EXPECT_EQ(desktop.help, QList<int>{5000});
}

// A bold or italic configured face reaches the window's controls, not its menu bar,
// which keeps the system's font.
TEST_F(WindowTest, TheMenuBarKeepsTheSystemFont)
{
    profile->write(kProfileSection, "Font_Name", "IPAGothic");
    profile->write(kProfileSection, "Font_Size", "14");
    profile->write(kProfileSection, "Font_Bold", "True");
    profile->write(kProfileSection, "Font_Italic", "True");
    ASSERT_TRUE(start());
    const QFont system = QApplication::font(window->menuBar());
    const QFont bar = window->menuBar()->font();
    EXPECT_EQ(bar.bold(), system.bold());
    EXPECT_EQ(bar.italic(), system.italic());
    EXPECT_EQ(bar.family(), system.family());
    EXPECT_EQ(bar.pointSizeF(), system.pointSizeF());
    EXPECT_TRUE(child("lblDriveIn")->font().bold()); // the controls do take it
}

TEST_F(WindowTest, FontCommand)
{
    ASSERT_TRUE(start());
    const platform::FontChoice current{QStringLiteral("ＭＳ 明朝"), 10, false, false};
    desktop.font = current;
    child<QAction>("mnuFont")->trigger();
    ASSERT_EQ(desktop.fontPresets.size(), 1u);
    EXPECT_EQ(desktop.fontPresets[0], current);
    EXPECT_TRUE(prompts.messages.isEmpty());

    desktop.font = platform::FontChoice{QStringLiteral("IPAGothic"), 9, true, false};
    child<QAction>("mnuFont")->trigger();
    EXPECT_EQ(prompts.messages, QStringList{"メインフォームのフォントは次回より変更します。"});
    EXPECT_EQ(window->settings().Font_Name, "IPAGothic");
    EXPECT_EQ(window->settings().Font_Size, 9);
    EXPECT_TRUE(window->settings().Font_Bold);
    EXPECT_NE(child("dlbDirIn")->font().family(), "IPAGothic"); // from the next start

    desktop.font = std::nullopt; // cancelled
    child<QAction>("mnuFont")->trigger();
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(WindowTest, HelpAtContentsAndAtTheWindowsTopic)
{
    ASSERT_TRUE(start());
    child<QAction>("mnuHelp")->trigger();
    window->activateWindow();
    QTest::keyClick(child("dlbDirIn"), Qt::Key_F1);
    // The Help command asks for topic 0, the contents, while F1 in a pane asks for the window's
    // own number, 5000.
    EXPECT_EQ(desktop.help, (QList<int>{0, 5000}));

    // F1 on a highlighted menu item: the item's topic; an item of a drop-down has the
    // drop-down's.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // Sets the highlighted item directly and sends the key straight to the menu bar, so this
    // covers the bar's own handling apart from the window's shortcuts.
    window->menuBar()->setActiveAction(child<QAction>("mnuMkdir"));
    QApplication::sendEvent(window->menuBar(), &f1);
    auto *log = child<QMenu>("mnuLog");
    log->setActiveAction(child<QAction>("mnuLogSave"));
    QApplication::sendEvent(log, &f1);
    EXPECT_EQ(desktop.help, (QList<int>{0, 5000, 13000, 9000}));
}

TEST_F(WindowTest, CloseSavesAndARestartRestores)
{
    ASSERT_TRUE(start());
    window->move(platform::pixelsFromTwips(1500, window.get()), platform::pixelsFromTwips(900, window.get()));
    window->resize(platform::pixelsFromTwips(9000, window.get()), platform::pixelsFromTwips(7200, window.get()));
    ASSERT_TRUE(window->setSourceFolder(src + "/sub"));
    ASSERT_TRUE(window->setDestinationFolder(root));
    window->settings().Dir_In_Yuko = false;
    window->settings().Dir_Out_Yuko = false;
    const QRect outer = window->frameGeometry();
    child<QAction>("mnuExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(key("OldDir_In"), src + "/sub");
    EXPECT_EQ(key("OldDir_Out"), root);
    EXPECT_EQ(key("Main_WindowState"), "0");
    EXPECT_EQ(key("Main_Left").toInt(), platform::twipsFromPixels(outer.x(), window.get()));
    EXPECT_EQ(key("Main_Width").toInt(), platform::twipsFromPixels(outer.width(), window.get()));
    EXPECT_EQ(key("Lzh_Opt"), "u -+ -a1");
    window.reset();

    ASSERT_TRUE(start());
    EXPECT_EQ(window->frameGeometry(), outer);
    EXPECT_EQ(window->sourceFolder(), src + "/sub");
    EXPECT_EQ(window->destinationFolder(), root);
    // The layout ran for the restored size: the lists fill half the client width.
    EXPECT_EQ(window->geometryTwips().dlbDirIn.width, window->geometryTwips().pnlLeft.width - 240);
}

TEST_F(WindowTest, MaximizedStateComesBack)
{
    ASSERT_TRUE(start());
    window->showMaximized();
    // Lets the window system's state change arrive before the close records it.
    QApplication::processEvents();
    window->close();
    EXPECT_EQ(key("Main_WindowState"), "2");
    window.reset();
    ASSERT_TRUE(start());
    // Tested as a flag, since the window state can carry other bits beside the maximized one.
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

TEST_F(WindowTest, DialogsLiveUntilExitCloseOrTheFontCommand)
{
    ASSERT_TRUE(start());
    auto *files = child<platform::FileList>("flbFileIn");
    QString shownTitle;
    renzoku::test::answerNextModal([&](QWidget *w) {
        shownTitle = w->objectName();
        w->findChild<QCheckBox *>("chkHiddn")->click();
        w->findChild<QPushButton *>("btnOk")->click();
    });
    child<QAction>("mnuOption")->trigger();
    EXPECT_EQ(shownTitle, "frmOption");
    EXPECT_EQ(window->settings().Hiddn, 1);
    EXPECT_TRUE(files->fileNames().contains(".hidden")); // HiddnSet ran when it returned
    EXPECT_EQ(key("Option_Left"), "<none>");             // hidden, not unloaded

    // Choosing exactly the current font: no message, the dialog stays loaded.
    desktop.font = platform::FontChoice{QStringLiteral("ＭＳ 明朝"), 10, false, false};
    child<QAction>("mnuFont")->trigger();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(key("Option_Left"), "<none>");

    // The font command unloads the loaded dialogs: the options dialog writes its place.
    desktop.font = platform::FontChoice{QStringLiteral("IPAGothic"), 8, false, false};
    child<QAction>("mnuFont")->trigger();
    EXPECT_NE(key("Option_Left"), "<none>");

    renzoku::test::answerNextModal([&](QWidget *w) { w->findChild<QPushButton *>("btnOk")->click(); });
    child<QAction>("mnuAbout")->trigger();
    EXPECT_EQ(key("About_Left"), "<none>");
    window->close();
    EXPECT_NE(key("About_Left"), "<none>");
    EXPECT_EQ(key("Mkdir_Left"), "<none>"); // never loaded
}

TEST_F(WindowTest, MkdirMakesTheNewFolderTheDestination)
{
    ASSERT_TRUE(start());
    // The answer types a name outside ASCII and confirms, so the folder is really created on disk
    // and the name has to come through intact.
    renzoku::test::answerNextModal([&](QWidget *w) {
        w->findChild<QLineEdit *>("tbxMkdir")->setText(QStringLiteral("新しい"));
        w->findChild<QPushButton *>("btnOk")->click();
    });
    child<QAction>("mnuMkdir")->trigger();
    EXPECT_TRUE(QFileInfo(dst + QStringLiteral("/新しい")).isDir());
    EXPECT_EQ(window->destinationFolder(), dst + QStringLiteral("/新しい"));
    EXPECT_EQ(window->OutputFolder(), dst + QStringLiteral("/新しい/"));
}

TEST_F(WindowTest, AnUnreadableDriveSpringsBack)
{
    ASSERT_TRUE(start());
    auto *drive = child<platform::DriveList>("dlbDriveOut");
    const QString before = drive->drive();
    // Adds a volume that does not exist to the list, standing in for a drive that cannot be read.
    drive->addItem("/gone-volume", QString("/gone-volume"));
    // The signal is emitted by hand because it reports a user's choice; the new item is the last
    // one, hence count - 1.
    emit drive->activated(drive->count() - 1);
    // The selection returns to the previous drive, and the destination is unchanged, without a
    // message box.
    EXPECT_EQ(drive->drive(), before);
    EXPECT_EQ(window->destinationFolder(), dst);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(child<QLabel>("lblDriveOut")->text(), "圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ名");
}

TEST_F(WindowTest, RestoreFromMinimizedKeepsTheArrangement)
{
    ASSERT_TRUE(start());
    // A copy, not a reference, so that it keeps the old numbers while the window is minimized and
    // restored.
    const ui::MainGeometry before = window->geometryTwips();
    window->showMinimized();
    QApplication::processEvents();
    window->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(window->geometryTwips(), before);
}

TEST_F(WindowTest, ShortcutsOfTheFileMenu)
{
    ASSERT_TRUE(start());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Case {
        int key;
        bool save;
    };
    for (const Case c : {Case{Qt::Key_O, false}, Case{Qt::Key_S, true}, Case{Qt::Key_A, true}}) {
        for (const char *focus : {"flbFileIn", "ltbKaitouIn", "txbDirOutPath"}) {
            SCOPED_TRACE(std::string(focus) + " " + char(c.key));
            child(focus)->setFocus();
            const size_t before = desktop.specs.size();
            desktop.files = {std::nullopt}; // cancelled
            QTest::keyClick(child(focus), Qt::Key(c.key), Qt::ControlModifier);
            ASSERT_EQ(desktop.specs.size(), before + 1);
            EXPECT_EQ(desktop.specs.back().defaultExt, ".RZF");
        }
    }
}

// A larger font makes the fixed rows taller; the lists keep three lines each, the window
// growing where its stored size would not hold them.
TEST_F(WindowTest, ALargerFontMakesTheFixedRowsTallerAndKeepsThreeLinesInEachList)
{
    std::map<int, ui::MainGeometry> byFont;
    for (const int size : {8, 20}) {
        profile->write(kProfileSection, "Font_Size", QString::number(size));
        ASSERT_TRUE(start());
        byFont[size] = window->geometryTwips();
        EXPECT_EQ(child("lblDriveIn")->font().pointSize(), size);
        EXPECT_EQ(child("btnOneAdd")->font().pointSizeF(), 9.75); // the 3D buttons keep theirs
        for (const char *list : {"dlbDirIn", "flbFileIn", "ltbKaitouIn", "dlbDirOut", "lstExec"})
            EXPECT_GE(child(list)->height(), 3 * child(list)->fontMetrics().height()) << list << ' ' << size;
        window->close();
        window.reset();
    }
    EXPECT_GT(byFont[20].lblDriveIn.height, byFont[8].lblDriveIn.height);
    EXPECT_GT(byFont[20].dlbDriveIn.height, byFont[8].dlbDriveIn.height);
}

TEST_F(WindowTest, ALongJobListOpensWhole)
{
    ASSERT_TRUE(start());
    QStringList entries;
    for (int i = 0; i < 1500; ++i)
        entries.append(i == 700 ? QString() : QStringLiteral("/データ/%1.txt").arg(i % 1200));
    const QString job = root + "/long.RZF";
    ASSERT_TRUE(queue::WriteJobListFile(job, src, dst, "", entries));
    desktop.files = {job};
    child<QAction>("mnuOpen")->trigger();
    EXPECT_EQ(queueEntries(*window), entries); // no limit, duplicates and the empty line kept
    auto *list = child<QListWidget>("ltbKaitouIn");
    ASSERT_EQ(list->count(), 1500);
    EXPECT_EQ(list->item(1499)->text(), entries.last());
}

TEST_F(WindowTest, EveryResizeRunsTheLayout)
{
    ASSERT_TRUE(start());
    auto px = [&](int twips) { return platform::pixelsFromTwips(twips, window.get()); };
    // A wide, a tall and a very flat window, so that both directions of the layout are put under
    // pressure.
    for (const QSize size : {QSize(800, 600), QSize(500, 700), QSize(1000, 300)}) {
        window->resize(size);
        QApplication::processEvents();
        QWidget *client = window->centralWidget();
        const ui::MainGeometry &g = window->geometryTwips();
        const int cw = platform::twipsFromPixels(client->width(), window.get());
        EXPECT_EQ(g.pnlDown.width, cw);
        // Half the width, rounded up: with an odd width of 7501 twips the left panel gets 3751.
        EXPECT_EQ(g.pnlLeft.width, (cw + 1) / 2);
        // The cancel button is tied to the right edge and keeps a margin of 120 twips at any of
        // these widths.
        EXPECT_EQ(g.btnCancel.left + g.btnCancel.width, cw - 120);
        const QRect dir = child("dlbDirIn")->geometry();
        // Left, top, width and height are each converted on their own, so the expected rectangle
        // has to be built the same way to round alike.
        EXPECT_EQ(dir, QRect(px(g.dlbDirIn.left), px(g.dlbDirIn.top), px(g.dlbDirIn.width), px(g.dlbDirIn.height)));
        const QRect log = child("lstExec")->geometry();
        EXPECT_EQ(log, QRect(px(g.lstExec.left), px(g.lstExec.top), px(g.lstExec.width), px(g.lstExec.height)));
        // The right panel starts at the pixel where the left one ends, so rounding leaves neither
        // a gap nor an overlap.
        EXPECT_EQ(child("pnlRight")->x(), child("pnlLeft")->width());
    }
}

// The menu bar lays its items over as many rows as the width needs: none hides behind
// an extension button, and the client area starts below the last row.
TEST_F(WindowTest, TheMenuBarWrapsInsteadOfHidingItems)
{
    ASSERT_TRUE(start());
    auto *bar = qobject_cast<ui::WrappingMenuBar *>(window->menuBar());
    ASSERT_NE(bar, nullptr);
    auto rowsAt = [&](int outerWidth) {
        window->resize(outerWidth, window->height());
        QApplication::processEvents();
        const QVector<QRect> rects = bar->itemRects(bar->width());
        EXPECT_EQ(rects.size(), 10);
        QSet<int> rows;
        for (int i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(bar->rect().contains(rects[i])) << outerWidth << " item " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << outerWidth << " items " << j << ", " << i;
            rows.insert(rects[i].y());
        }
        EXPECT_EQ(bar->height(), bar->heightForWidth(bar->width())) << outerWidth;
        EXPECT_GE(window->centralWidget()->y(), bar->geometry().bottom() + 1) << outerWidth;
        return int(rows.size());
    };
    const int firstStart = platform::pixelsFromTwips(6400, window.get());
    const int wide = rowsAt(2000), atFirstStart = rowsAt(firstStart), narrowest = rowsAt(200);
    EXPECT_EQ(wide, 1);
    EXPECT_GE(atFirstStart, 2); // the first start's width needs two rows
    EXPECT_GE(narrowest, atFirstStart);
    // The window goes no narrower than its controls need; the bar would wrap on below it.
    EXPECT_EQ(window->width(), window->minimumWidth());
    EXPECT_GT(bar->heightForWidth(150), bar->heightForWidth(firstStart));
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        EXPECT_TRUE(b->size().isEmpty()) << b->objectName().toStdString();
}

// Each item works from the row it sits in: a click, Alt + its access key; a drop-down
// opens below its own item.
TEST_F(WindowTest, WrappedMenuItemsAnswerClicksAndAccessKeys)
{
    ASSERT_TRUE(start());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *bar = qobject_cast<ui::WrappingMenuBar *>(window->menuBar());
    ASSERT_NE(bar, nullptr);
    auto *help = child<QAction>("mnuHelp");
    auto *name = child<QAction>("mnuName");
    ASSERT_GT(bar->itemRect(help).y(), bar->itemRect(child<QAction>("mnuExit")).y()); // on the second row
    struct Case {
        QAction *item;
        Qt::Key key;
    }; // key 0: a click
    const Case cases[] = {{help, Qt::Key(0)}, {help, Qt::Key_H}, {name, Qt::Key(0)}, {name, Qt::Key_N}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item->objectName().toStdString() + (c.key ? " key" : " click"));
        const qsizetype helpBefore = desktop.help.size(), promptsBefore = prompts.inputs.size();
        if (c.key)
            QTest::keyClick(window.get(), c.key, Qt::AltModifier);
        else
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(c.item).center());
        EXPECT_EQ(desktop.help.size() - helpBefore, c.item == help ? 1 : 0);
        EXPECT_EQ(prompts.inputs.size() - promptsBefore, c.item == name ? 1 : 0);
    }
    EXPECT_EQ(desktop.help, (QList<int>{0, 0}));

    auto *log = child<QMenu>("mnuLog");
    const QRect item = bar->itemRect(log->menuAction());
    QTest::mouseClick(bar, Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(log->isVisible());
    EXPECT_EQ(log->pos(), bar->mapToGlobal(item.bottomLeft() + QPoint(0, 1)));
    EXPECT_EQ(bar->highlighted(), log->menuAction());
    // The mouse over the other drop-down's item opens that one instead.
    // (The move goes to the open drop-down, which has the mouse, as the display would send it.)
    auto moveOver = [&](QMenu *open, const QRect &target) {
        const QPoint global = bar->mapToGlobal(target.center());
        QMouseEvent move(QEvent::MouseMove, QPointF(open->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(open, &move);
        QApplication::processEvents();
    };
    auto *file = child<QMenu>("mnuFile");
    moveOver(log, bar->itemRect(file->menuAction()));
    EXPECT_FALSE(log->isVisible());
    ASSERT_TRUE(file->isVisible());
    EXPECT_EQ(bar->highlighted(), file->menuAction());
    moveOver(file, item);
    ASSERT_TRUE(log->isVisible());
    // A second click on its item closes it.
    QTest::mouseClick(log, Qt::LeftButton, {}, log->mapFromGlobal(bar->mapToGlobal(item.center())));
    QApplication::processEvents();
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(bar->highlighted(), nullptr);

    // Alt alone walks the items with the keyboard, across the rows.
    QTest::keyPress(window.get(), Qt::Key_Alt);
    QTest::keyRelease(window.get(), Qt::Key_Alt);
    EXPECT_EQ(bar->highlighted(), child<QAction>("mnuExit"));
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->highlighted(), child<QAction>("mnuAbout"));
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->highlighted(), help);
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(desktop.help, (QList<int>{0, 0, 0}));
    EXPECT_EQ(bar->highlighted(), nullptr);
}

// The archive name and the folders: a source change with an empty queue empties it
// (through RunButtonSet); with entries queued it stays; a destination change never
// touches it; adding files keeps a name entered while the queue was empty.
TEST_F(WindowTest, TheArchiveNameAcrossFolderChanges)
{
    struct Case {
        const char *what;
        bool queued;
        bool source;
        bool kept;
    };
    const Case cases[] = {{"source, empty queue", false, true, false},
                          {"source, queued", true, true, true},
                          {"destination, empty queue", false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start());
        if (c.queued)
            QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
        prompts.answers = {QStringLiteral("名前")};
        child<QAction>("mnuName")->trigger();
        ASSERT_EQ(window->session().ArchiveName, QStringLiteral("名前"));
        ASSERT_TRUE(c.source ? window->setSourceFolder(src + "/sub") : window->setDestinationFolder(src + "/sub"));
        EXPECT_EQ(window->session().ArchiveName, c.kept ? QStringLiteral("名前") : QString());
        window->close();
        window.reset();
    }
    ASSERT_TRUE(start());
    prompts.answers = {QStringLiteral("名前")};
    child<QAction>("mnuName")->trigger();
    QTest::mouseClick(child<QToolButton>("btnAllAdd"), Qt::LeftButton);
    EXPECT_EQ(window->session().ArchiveName, QStringLiteral("名前"));
}

// Path_Check re-reads both directory lists and the file list from disk.
TEST_F(WindowTest, PathCheckRereadsTheListsFromDisk)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(QDir().mkpath(src + "/zz-new"));
    ASSERT_TRUE(QDir().mkpath(dst + "/out-new"));
    writeFile(src + "/new.txt");
    auto *dirIn = child<platform::DirList>("dlbDirIn");
    auto *dirOut = child<platform::DirList>("dlbDirOut");
    auto *files = child<platform::FileList>("flbFileIn");
    EXPECT_TRUE(dirIn->list(1).isEmpty()); // only "sub" so far
    EXPECT_TRUE(dirOut->list(0).isEmpty());
    EXPECT_FALSE(files->fileNames().contains("new.txt"));
    window->Path_Check();
    EXPECT_EQ(dirIn->list(1), src + "/zz-new");
    EXPECT_EQ(dirOut->list(0), dst + "/out-new");
    EXPECT_TRUE(files->fileNames().contains("new.txt"));
}

// Made as small as it goes, the window keeps every control visible and apart, and each
// list three lines high; a stored size below that minimum is raised to it.
TEST_F(WindowTest, AtItsMinimumSizeEveryControlStaysUsable)
{
    profile->write(kProfileSection, "Main_Width", "1500");
    profile->write(kProfileSection, "Main_Height", "1500");
    ASSERT_TRUE(start());
    EXPECT_EQ(window->size(), window->minimumSize());
    window->resize(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSize());
    const QStringList controls = {"btnUnall_0",  "btnUnall_1",  "btnCancel",  "lblDriveIn",    "btnDirOutCopy",
                                  "dlbDriveIn",  "dlbDirIn",    "flbFileIn",  "btnOneAdd",     "btnAllAdd",
                                  "btnOneDel",   "btnAllDel",   "btnDirCopy", "ltbKaitouIn",   "btnDirInCopy",
                                  "lblDriveOut", "dlbDriveOut", "dlbDirOut",  "txbDirOutPath", "lstExec"};
    QList<QRect> placed;
    for (const QString &name : controls) {
        QWidget *w = child(name.toLatin1().constData());
        const QRect r(w->mapTo(window.get(), QPoint()), w->size());
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << qPrintable(name);
        for (int i = 0; i < placed.size(); ++i)
            EXPECT_FALSE(r.intersects(placed[i])) << qPrintable(name) << " over " << qPrintable(controls[i]);
        placed.append(r);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(name);
        }
        if (qobject_cast<QListWidget *>(w)) {
            EXPECT_GE(w->height(), 3 * w->fontMetrics().height()) << qPrintable(name);
        }
    }
    EXPECT_GE(window->centralWidget()->y(), window->menuBar()->geometry().bottom() + 1);
}
