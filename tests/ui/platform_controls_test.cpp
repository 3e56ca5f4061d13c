// The platform's controls and desktop pieces: twips, drive, directory and file lists,
// message boxes, file-dialog filters, the font dialog, help pages.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QComboBox>
#include <QClipboard>
#include <QGuiApplication>
#include "platform/desktop_services.h"
#include <cstring>
#include <QInputDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QAbstractProxyModel>
#include <QProcess>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "modal_answer.h"
#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_dialogs.h"
#include "platform/file_list.h"
#include "platform/font_dialog.h"
#include "platform/help.h"
#include "platform/message_boxes.h"
#include "platform/twips.h"
#include "platform/window_placement.h"
#include "platform/qt_translation.h"
#include "ui/main_window.h"
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTranslator>
#include <QTextBrowser>
#include "shell/app_info.h"

using namespace renzoku::platform;
using renzoku::test::answerNextModal;

namespace {

// The assertion leaves this helper only, so a caller runs on after a failed open, with the test
// already marked as failed.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(Twips, ConvertWithTheLogicalDpi)
{
    struct Case {
        double dpi;
        int twips;
        int pixels;
    };
    const Case cases[] = {{96, 15, 1}, {96, 6225, 415}, {120, 1440, 120}, {144, 630, 63}, {96, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(pixelsFromTwips(c.twips, c.dpi), c.pixels) << c.dpi << " " << c.twips;
        EXPECT_EQ(twipsFromPixels(c.pixels, c.dpi), c.twips) << c.dpi << " " << c.pixels;
    }
    EXPECT_DOUBLE_EQ(twipsPerPixel(96), 15.0);
}

// Gives each test a fresh tree in which a/b holds three visible subfolders and one dot-folder.
// Tests open b, so there are ancestors above it as well as entries below it.
class DirListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The expected paths are built by joining strings onto root, so it must already have the
        // normal form, with no doubled or trailing slash.
        root = QDir::cleanPath(tmp.path());
        for (const char *sub : {"a/b/c1", "a/b/c2", "a/b/c3", "a/b/.dot"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(sub)));
        b = root + "/a/b";
    }
    QTemporaryDir tmp;
    QString root, b;
};

TEST_F(DirListTest, ChainThenSubfoldersWithTheIndexConvention)
{
    DirList list;
    ASSERT_TRUE(list.setPath(b + "/"));
    EXPECT_EQ(list.path(), b);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.list(-1), b);
    EXPECT_EQ(list.list(-2), root + "/a");
    EXPECT_EQ(list.list(-list.chainCount()), "/");
    EXPECT_EQ(list.list(-list.chainCount() - 1), QString());
    ASSERT_EQ(list.listCount(), 3); // the dot-folder is not listed
    EXPECT_EQ(list.list(0), b + "/c1");
    EXPECT_EQ(list.list(2), b + "/c3");
    EXPECT_EQ(list.list(3), QString());
    EXPECT_EQ(list.count(), list.chainCount() + 3);
    EXPECT_FALSE(list.setPath(root + "/missing"));
    EXPECT_EQ(list.path(), b);
}

// A link to a folder is a folder; a link to a device or a FIFO is not, though Qt's folder
// filter lets it through.
TEST_F(DirListTest, OnlyFoldersAndLinksToFoldersAreListed)
{
    ASSERT_TRUE(QFile::link("/dev/null", b + "/null"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/pipe", b + "/pipe"));
    ASSERT_TRUE(QFile::link(root + "/a", b + "/linked"));
    DirList list;
    ASSERT_TRUE(list.setPath(b));
    QStringList listed;
    for (int i = 0; i < list.listCount(); ++i)
        listed << list.list(i);
    EXPECT_EQ(listed, (QStringList{b + "/c1", b + "/c2", b + "/c3", b + "/linked"}));
}

TEST_F(DirListTest, EnterAndBackspaceOpenEntries)
{
    struct Case {
        int highlight;
        Qt::Key key;
        QString expected;
    };
    const Case cases[] = {
        {-1, Qt::Key_Return, b},              // the open folder: no change
        {1, Qt::Key_Return, b + "/c2"},       // a subfolder opens
        {-2, Qt::Key_Enter, root + "/a"},     // an ancestor opens
        {-1, Qt::Key_Backspace, root + "/a"}, // up one level
        {0, Qt::Key_Backspace, b},            // first subfolder: the open folder itself
        {2, Qt::Key_Backspace, b + "/c2"},    // a later one: the subfolder above
    };
    for (const Case &c : cases) {
        DirList list;
        ASSERT_TRUE(list.setPath(b));
        QSignalSpy changes(&list, &DirList::pathChanged);
        QSignalSpy keys(&list, &DirList::keyPressed);
        list.setListIndex(c.highlight);
        QTest::keyClick(&list, c.key);
        EXPECT_EQ(list.path(), c.expected) << c.highlight << " " << c.key;
        EXPECT_EQ(changes.count(), c.expected == b ? 0 : 1);
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(keys.at(0).at(0).toInt(), c.key == Qt::Key_Backspace ? 8 : 13);
        EXPECT_EQ(list.listIndex(), c.expected == b ? c.highlight : -1);
    }
}

// At "/" the chain has a single entry and there is no parent to go to, so Backspace must leave the
// path as it is.
TEST_F(DirListTest, BackspaceOnTheRootStays)
{
    DirList list;
    ASSERT_TRUE(list.setPath("/"));
    EXPECT_EQ(list.chainCount(), 1);
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.path(), "/");
}

TEST_F(DirListTest, RefreshShowsNewFolders)
{
    DirList list;
    ASSERT_TRUE(list.setPath(b));
    ASSERT_TRUE(QDir(b).mkdir("c0"));
    // The list is a snapshot: a folder made on disk after setPath does not show until refresh is
    // called.
    EXPECT_EQ(list.listCount(), 3);
    list.refresh();
    EXPECT_EQ(list.listCount(), 4);
    // The new folder goes in by name, ahead of c1, and not at the end, so the indexes of the older
    // entries move up by one.
    EXPECT_EQ(list.list(0), b + "/c0");
}

TEST(FileList, HiddenAndSystemFilesFollowTheirSwitches)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    touch(dir + "/b.txt");
    touch(dir + "/A.txt");
    touch(dir + "/.profile");
    ASSERT_TRUE(QDir(dir).mkdir("sub"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir + "/gone", dir + "/broken"));
    ASSERT_TRUE(QFile::link(dir + "/b.txt", dir + "/link"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(dir + "/sock");
    if (sockPath.size() < int(sizeof addr.sun_path)) {
        std::memcpy(addr.sun_path, sockPath.constData(), sockPath.size());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    }

    struct Case {
        bool hidden, system;
        QStringList names;
    };
    const QStringList sys = sockPath.size() < int(sizeof addr.sun_path) ? QStringList{"broken", "pipe", "sock"}
                                                                        : QStringList{"broken", "pipe"};
    const Case cases[] = {
        {false, false, {"A.txt", "b.txt", "link"}},
        {true, false, {".profile", "A.txt", "b.txt", "link"}},
        {true, true, QStringList{".profile", "A.txt", "b.txt"} + sys + QStringList{"link"}},
    };
    FileList list;
    ASSERT_TRUE(list.setPath(dir));
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    for (const Case &c : cases) {
        list.setShowHidden(c.hidden);
        list.setShowSystem(c.system);
        list.refresh();
        QStringList expected = c.names;
        std::sort(expected.begin(), expected.end(),
                  [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(list.fileNames(), expected) << c.hidden << c.system;
    }
    ::close(sock);
    list.setSelected(0, true);
    list.setSelected(2, true);
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_FALSE(list.isSelected(1));
    EXPECT_TRUE(list.isSelected(2));
    EXPECT_FALSE(list.setPath(dir + "/missing"));
}

TEST(DriveList, VolumesWithTheRootFirst)
{
    const QStringList drives = DriveList::availableDrives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first(), "/");
    for (const QString &d : drives)
        EXPECT_FALSE(d.startsWith("/proc") || d.startsWith("/sys")) << d.toStdString();

    const QStringList table = {"/", "/mnt/usb", "/home"};
    EXPECT_EQ(DriveList::driveOf("/mnt/usb/x/y", table), "/mnt/usb");
    EXPECT_EQ(DriveList::driveOf("/mnt/usb", table), "/mnt/usb");
    EXPECT_EQ(DriveList::driveOf("/mnt/usbstick", table), "/");
    EXPECT_EQ(DriveList::driveOf("/etc", table), "/");

    DriveList list;
    QTemporaryDir tmp;
    ASSERT_TRUE(list.setDrive(tmp.path()));
    EXPECT_EQ(list.drive(), DriveList::driveOf(tmp.path()));
    EXPECT_TRUE(list.setDrive(tmp.path() + "/missing")); // the volume is there
    EXPECT_EQ(list.drive(), DriveList::driveOf(tmp.path()));
    EXPECT_FALSE(list.setDrive("relative/path"));
    EXPECT_FALSE(list.setDrive(QString()));
    EXPECT_EQ(DriveList::currentDirectoryOf(DriveList::driveOf(QDir::currentPath())), QDir::currentPath());
}

TEST(MessageBoxes, TitledWithoutIconYesTheDefault)
{
    MessageBoxes prompts;
    struct Case {
        bool question;
        QMessageBox::StandardButton press;
    };
    for (const Case c : {Case{true, QMessageBox::No}, Case{true, QMessageBox::Yes}, Case{false, QMessageBox::Ok}}) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Warning;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            box->button(c.press)->click();
        });
        const QString asked = QStringLiteral("ﾌｧｲﾙが存在しています。上書きしてよろしいですか。");
        if (c.question) {
            EXPECT_EQ(prompts.askYesNo(asked), c.press == QMessageBox::Yes);
            EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(defaultButton, QMessageBox::Yes);
        } else {
            prompts.message(asked);
            EXPECT_EQ(buttons, QMessageBox::Ok);
        }
        EXPECT_EQ(title, QString::fromUtf8(renzoku::kAppTitle));
        EXPECT_EQ(text, asked);
        EXPECT_EQ(icon, QMessageBox::NoIcon);
    }
}

// Cancelling gives no value at all, which lets a caller tell it from an empty answer that was
// accepted.
TEST(MessageBoxes, InputBoxGivesTheAnswerOrNothing)
{
    MessageBoxes prompts;
    for (const bool accept : {true, false}) {
        QString preset, title;
        answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            // The preset has to be read before the next line replaces it. The full-width text,
            // with its full-width space, must come back unchanged.
            preset = dialog->textValue();
            dialog->setTextValue(QStringLiteral("ＡＢＣ　ＤＥＦ"));
            accept ? dialog->accept() : dialog->reject();
        });
        const auto answer = prompts.inputBox(QStringLiteral("圧縮ファイル名を入力してください"), "OLD");
        EXPECT_EQ(preset, "OLD");
        EXPECT_EQ(title, QString::fromUtf8(renzoku::kAppTitle));
        if (accept) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(*answer, QStringLiteral("ＡＢＣ　ＤＥＦ"));
        } else {
            EXPECT_FALSE(answer.has_value());
        }
    }
}

TEST(FileDialogs, DesignFiltersAndDefaultExtension)
{
    EXPECT_EQ(qtNameFilters("RenzokuFile(*.RZF)|*.RZF"), QStringList{"RenzokuFile(*.RZF) (*.RZF *.rzf)"});
    EXPECT_EQ(qtNameFilters(QStringLiteral("LogFile(*.LOG)|*.LOG|全てのファイル(*.*)|*.*")),
              (QStringList{"LogFile(*.LOG) (*.LOG *.log)", QStringLiteral("全てのファイル(*.*) (*)")}));
    struct Case {
        const char *in, *ext, *out;
    };
    const Case cases[] = {{"/t/job", ".RZF", "/t/job.RZF"},
                          {"/t/job.rzf", ".RZF", "/t/job.rzf"},
                          {"/t/run.txt", ".LOG", "/t/run.txt"},
                          {"/t.d/run", "LOG", "/t.d/run.LOG"},
                          {"", ".LOG", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(withDefaultExt(c.in, c.ext), c.out) << c.in;
}

TEST(FontDialog, ScalableFacesSizesEightToTen)
{
    // Lets Qt draw this family with another font where it is not installed.
    QFont::insertSubstitution(QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho"));
    const QStringList faces = FontDialog::faces(QStringLiteral("ＭＳ 明朝"));
    ASSERT_FALSE(faces.isEmpty());
    EXPECT_EQ(faces.first(), QStringLiteral("ＭＳ 明朝"));
    // The first entry is the face that was asked for, which may exist as a substitution only, so
    // the check for scalable fonts starts at the second.
    for (const QString &face : faces.mid(1))
        EXPECT_TRUE(QFontDatabase::isScalable(face)) << face.toStdString();

    FontDialog dialog;
    auto *size = dialog.findChild<QComboBox *>("size");
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->count(), 3);
    EXPECT_EQ(size->itemText(0), "8");
    EXPECT_EQ(size->itemText(2), "10");

    const FontChoice preset{QStringLiteral("ＭＳ 明朝"), 10, false, true};
    dialog.setChoice(preset);
    EXPECT_EQ(dialog.choice(), preset);
    // Size 14 is not among the three sizes offered, and the choice reads 10, the largest of them.
    // The rest of the choice is still taken over, as bold shows.
    dialog.setChoice({QStringLiteral("ＭＳ 明朝"), 14, true, false});
    EXPECT_EQ(dialog.choice().size, 10);
    EXPECT_TRUE(dialog.choice().bold);
}

// Number 0 stands for the contents page and any other number for a page of its own. A number
// without a file, such as 99 here, leads to the contents, so only the existence of the files
// matters and not what is in them.
TEST(Help, PagesPerContextNumberWithContentsFallback)
{
    QTemporaryDir tmp;
    touch(tmp.path() + "/index.html");
    touch(tmp.path() + "/topic5000.html");
    EXPECT_EQ(helpPageName(0), "index.html");
    EXPECT_EQ(helpPageName(10000), "topic10000.html");
    EXPECT_EQ(helpUrl(5000, tmp.path()).toLocalFile(), tmp.path() + "/topic5000.html");
    EXPECT_EQ(helpUrl(99, tmp.path()).toLocalFile(), tmp.path() + "/index.html");
    EXPECT_EQ(helpUrl(0, tmp.path()).toLocalFile(), tmp.path() + "/index.html");
}

TEST(Help, ShippedPagesCoverEveryContextNumber)
{
    const QString folder = QStringLiteral(RENZOKU_TEST_DATA "/../../help");
    for (int context : {0, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000}) {
        QFile page(QDir(folder).filePath(helpPageName(context)));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << context;
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"ja\">"))) << context;
        EXPECT_TRUE(html.contains(QStringLiteral("Renzoku"))) << context;
        // The footer's version is written into each page: it must be the build's.
        EXPECT_TRUE(html.contains(QStringLiteral("<footer>Renzoku for Win16 Ver." RENZOKU_VERSION " "))) << context;
        EXPECT_EQ(helpUrl(context, folder).toLocalFile(), page.fileName()) << context;
    }
}

TEST(Clipboard, EmptiedThenGivenTheText)
{
    QtDesktopServices desktop;
    // Old text is put there first, so a write that did nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    desktop.setClipboardText(QStringLiteral("[ /a/表.txt ]\r\n　圧縮中です\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[ /a/表.txt ]\r\n　圧縮中です\r\n"));
    // A null string must empty the clipboard and not leave the text from before. The text above
    // keeps its line ends and its full-width space.
    desktop.setClipboardText(QString());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

// A stored place whose title bar no screen shows is moved onto the screen that holds
// most of the window; one whose title bar can be reached stays as it is.
TEST(OntoScreen, TitleBarOffEveryScreenIsBroughtBack)
{
    const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    struct Case {
        QRect stored;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // on the first screen
        {{1400, 50, 400, 300}, {1400, 50, 400, 300}},   // on the second
        {{-390, 10, 400, 300}, {0, 10, 400, 300}},      // 10 pixels of title bar: too few...
        {{-300, 10, 400, 300}, {-300, 10, 400, 300}},   // ...100 are enough
        {{-2000, -2000, 400, 300}, {0, 0, 400, 300}},   // far off: into the first screen
        {{100, -40, 400, 300}, {100, 0, 400, 300}},     // title bar above the top
        {{1500, 900, 400, 300}, {1500, 468, 400, 300}}, // below the second screen
        {{5000, 100, 400, 300}, {1904, 100, 400, 300}}, // right of everything
        {{-100, -100, 3000, 2000}, {0, 0, 3000, 2000}}, // larger than a screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << ',' << c.stored.y());
        EXPECT_EQ(renzoku::platform::ontoScreen(c.stored, screens), c.expected);
    }
}

// Qt's own texts come in Japanese, and the filter list shows each caption as designed,
// without the patterns a second time.
TEST(FileDialogs, JapaneseTextsAndTheDesignedCaptions)
{
    QTranslator *japanese = renzoku::platform::installQtJapanese(qApp);
    ASSERT_TRUE(japanese) << "Qt's Japanese translation (qtbase_ja) is not installed";
    struct Case {
        const char *filter;
        bool save;
        QStringList captions;
    };
    const Case cases[] = {
        {renzoku::ui::kJobFileFilter, false, {"RenzokuFile(*.RZF)"}},
        {renzoku::ui::kJobFileFilter, true, {"RenzokuFile(*.RZF)"}},
        {renzoku::ui::kLogFileFilter, true, {"LogFile(*.LOG)", QStringLiteral("全てのファイル(*.*)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        QFileDialog dialog;
        renzoku::platform::setUpFileDialog(dialog, {QString::fromUtf8(c.filter), ".RZF", {}}, c.save);
        auto *types = dialog.findChild<QComboBox *>("fileTypeCombo");
        ASSERT_TRUE(types);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        EXPECT_EQ(shown, c.captions);
        for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto *l = dialog.findChild<QLabel *>(label);
            ASSERT_TRUE(l) << label;
            EXPECT_TRUE(l->text().contains(QRegularExpression("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]")))
                << label << ": " << l->text().toStdString();
        }
    }
    // Qt's own formats and kinds in Japanese whatever the system's locale (the suite runs
    // under C): sizes, dates, file types; the detail columns as wide as their content.
    EXPECT_EQ(QLocale().formattedDataSize(123), QStringLiteral("123 バイト"));
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat), QStringLiteral("2024/03/05"));
    {
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
        QFile text(dir.filePath("memo.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(5000, 'x'));
        text.close();
        QFileDialog dialog;
        renzoku::platform::setUpFileDialog(dialog, {QString::fromUtf8(renzoku::ui::kLogFileFilter), ".LOG", {}}, true);
        dialog.setDirectory(dir.path());
        auto *model = dialog.findChild<QFileSystemModel *>();
        ASSERT_TRUE(model);
        const QModelIndex folder = model->index(dir.filePath("sub"));
        const QModelIndex file = model->index(dir.filePath("memo.txt"));
        EXPECT_EQ(model->type(folder), QStringLiteral("フォルダー"));
        EXPECT_TRUE(model->type(file).contains(QRegularExpression("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]")))
            << model->type(file).toStdString();
        EXPECT_TRUE(model->data(file.siblingAtColumn(1)).toString().contains(QStringLiteral("KiB")));
        // The date as the view shows it, through the dialog's proxy.
        auto *view0 = dialog.findChild<QTreeView *>("treeView");
        ASSERT_TRUE(view0 && view0->model());
        const QModelIndex shown =
            static_cast<QAbstractProxyModel *>(view0->model())->mapFromSource(file.siblingAtColumn(3));
        EXPECT_EQ(shown.data().toString(),
                  QLocale().toString(QFileInfo(text.fileName()).lastModified(), QLocale::ShortFormat));
        auto *view = dialog.findChild<QTreeView *>("treeView");
        ASSERT_TRUE(view);
        for (int column = 1; column < 4; ++column)
            EXPECT_EQ(view->header()->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    }
    // The name prompt's buttons.
    bool answered = false;
    renzoku::test::answerNextModal([&](QWidget *modal) {
        QStringList captions;
        for (auto *b : modal->findChildren<QPushButton *>())
            captions << b->text();
        EXPECT_TRUE(captions.contains(QStringLiteral("キャンセル"))) << captions.join('|').toStdString();
        answered = true;
        static_cast<QDialog *>(modal)->reject();
    });
    renzoku::platform::MessageBoxes(nullptr).inputBox(QStringLiteral("ﾌｧｲﾙ名"), {});
    EXPECT_TRUE(answered);
    QCoreApplication::removeTranslator(japanese);
    delete japanese;
}

// Where the desktop cannot open a page (the offscreen platform has no URL launcher, as a
// desktop without xdg-open has none), the help opens in the program's own window over the
// same pages, and its links lead from page to page.
TEST(Help, OwnWindowWhenTheDesktopCannotOpenThePage)
{
    // Points the help at the project's own pages for this test; the variable is removed again at
    // the end.
    qputenv("RENZOKU_HELP_DIR", RENZOKU_TEST_DATA "/../../help");
    renzoku::platform::QtDesktopServices desktop;
    desktop.showHelp(13000);
    QTextBrowser *browser = nullptr;
    // The window belongs to the desktop object and is not handed out, so it is searched for by its
    // object name among the visible top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "helpWindow" && w->isVisible())
            browser = qobject_cast<QTextBrowser *>(w);
    }
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/topic13000.html"));
    EXPECT_TRUE(browser->windowTitle().contains(QStringLiteral("ディレクトリ作成")));
    // The first link of the page is the contents: Tab selects it, Enter follows it.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/index.html")) << browser->source().toString().toStdString();
    // A second request goes to the same window.
    desktop.showHelp(7000);
    // The pointer found earlier is used again, so this holds only if the second request changed
    // the page in that window.
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/topic7000.html"));
    // Left open, it does not keep the program running after the main window closes.
    EXPECT_FALSE(browser->testAttribute(Qt::WA_QuitOnClose));
    browser->close();
    qunsetenv("RENZOKU_HELP_DIR");
}

// The desktop's opener is asked first; when it cannot start or ends with a failure (an
// xdg-open on a machine without a browser), the page opens in the program's own window.
TEST(Help, OwnWindowWhenTheOpenerFailsOrIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl page = renzoku::platform::helpUrl(0, QStringLiteral(RENZOKU_TEST_DATA "/../../help"));
    auto helpWindow = []() -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "helpWindow" && w->isVisible())
                return w;
        }
        return nullptr;
    };
    const struct {
        const char *name;
        const char *script; // nullptr: no such program
        bool ownWindow;
    } table[] = {
        {"opens", "exit 0", false},
        {"fails", "exit 4", true},
        {"killed", "kill -9 $$", true},
        {"missing", nullptr, true},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const QString opener = dir.filePath(QString::fromLatin1(row.name));
        const QString marker = opener + QStringLiteral(".ran");
        if (row.script) {
            QFile f(opener);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\necho \"$1\" > '") + marker.toLocal8Bit() + "'\n" + row.script + "\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        renzoku::platform::openHelpPage(page, opener);
        if (row.ownWindow) {
            EXPECT_TRUE(QTest::qWaitFor([&]() { return helpWindow() != nullptr; }, 10000));
        } else {
            // The opener ran with the page and succeeded: nothing of our own opens.
            EXPECT_TRUE(QTest::qWaitFor([&]() { return QFileInfo::exists(marker); }, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&]() { return qApp->findChildren<QProcess *>().isEmpty(); }, 10000));
            EXPECT_EQ(helpWindow(), nullptr);
        }
        if (row.script) {
            QFile m(marker);
            ASSERT_TRUE(m.open(QIODevice::ReadOnly));
            EXPECT_EQ(QUrl(QString::fromUtf8(m.readAll().trimmed())), page);
        }
        if (QWidget *w = helpWindow())
            w->close();
    }
}

// The drive list offers real storage only: over mount tables of a desktop, a server and a
// container, pseudo and memory file systems, overlays, read-only images, AppImage mounts
// and snap revisions are left out; removable media, network shares and home stay.
TEST(DriveList, OnlyVolumesAUserWouldPick)
{
    const struct {
        const char *file;
        const char *home;
        QStringList volumes;
    } table[] = {
        {"desktop.txt",
         "/home/ann",
         {"/", "/home", "/media/ann/USB STICK", "/mnt/nas", "/mnt/share", "/home/ann/remote", "/media/ann/CDROM"}},
        {"server.txt", "/root", {"/", "/srv", "/data", "/backup", "/tank", "/tank/projects"}},
        {"container.txt", "/home/app", {"/", "/data", "/home/app"}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.file);
        QFile f(QStringLiteral(RENZOKU_TEST_DATA "/mountinfo/") + QString::fromLatin1(row.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(DriveList::userVolumes(f.readAll(), QString::fromLatin1(row.home)), row.volumes);
    }
    // A point mounted over counts once, as its last mount; an empty table still gives "/".
    EXPECT_EQ(DriveList::userVolumes("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                     "2 1 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n"
                                     "3 2 0:9 / /mnt/a rw - tmpfs tmpfs rw\n",
                                     "/home/x"),
              QStringList{"/"});
    EXPECT_EQ(DriveList::userVolumes("", "/home/x"), QStringList{"/"});
}
