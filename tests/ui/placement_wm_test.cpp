// The stored window placement under a real window manager: a virtual X server (Xvfb)
// with openbox, which decorates every window, and real drags of the title bar through
// xdotool. The offscreen platform has no frames and cannot show what goes wrong here.
//
// The program starts its own X server on a free display; without Xvfb, openbox or
// xdotool every test is skipped with a message.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/twips.h"
#include "shell/settings.h"
#include "ui/main_window.h"

inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

QString g_skipReason; // empty when the X server and the window manager run
pid_t g_xvfb = 0;
QProcess *g_openbox = nullptr;

// Starts Xvfb on the first free display it finds and returns ":N", or an empty text.
QString startXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return {};
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        const QByteArray path = xvfb.toLocal8Bit();
        execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten",
              "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    g_xvfb = pid;
    QByteArray number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    close(fds[0]);
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

void stopServers()
{
    if (g_openbox) {
        g_openbox->terminate();
        g_openbox->waitForFinished(3000);
        delete g_openbox;
        g_openbox = nullptr;
    }
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = 0;
    }
}

// openbox runs once a window it maps gets a frame.
bool windowManagerFrames()
{
    QWidget probe;
    probe.resize(100, 100);
    probe.show();
    const bool framed = QTest::qWaitFor(
        [&]() { return probe.windowHandle() && probe.windowHandle()->frameMargins().top() > 0; }, 10000);
    probe.close();
    return framed;
}

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Drags the window's title bar by (dx, dy) as a user would.
void dragTitleBar(QWidget *w, int dx, int dy)
{
    const QRect frame = w->windowHandle()->frameGeometry();
    const int grabX = frame.x() + frame.width() / 3;
    const int grabY = frame.y() + w->windowHandle()->frameMargins().top() / 2;
    auto num = [](int v) { return QString::number(v); };
    // (Not --sync here: the pointer may already be there, and --sync waits for a motion.)
    xdotool({"mousemove", num(grabX), num(grabY)});
    QTest::qWait(50);
    xdotool({"mousedown", "1"});
    // In steps, as a hand moves: the window manager starts a move only past a threshold.
    for (int i = 1; i <= 4; ++i) {
        xdotool({"mousemove", "--sync", num(grabX + dx * i / 4), num(grabY + dy * i / 4)});
        QTest::qWait(30);
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() { return w->windowHandle()->frameGeometry().topLeft() == frame.topLeft() + QPoint(dx, dy); }, 3000));
    QTest::qWait(100);
}

} // namespace

namespace renzoku::test {

class PlacementUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skipReason.isEmpty())
            GTEST_SKIP() << g_skipReason.toStdString();
        platform::installFontSubstitutions();
        ASSERT_TRUE(tmp.isValid());
        root = QDir::cleanPath(tmp.path());
        profile = std::make_unique<platform::Profile>(root + QStringLiteral("/RENZOK.INI"));
        for (const char *key : {"Dir_In", "Dir_Out", "Dir_Tmp"})
            profile->write(kProfileSection, QString::fromLatin1(key), root);
    }
    void TearDown() override { window.reset(); }

    // A start of the program's window; returns once the window manager has framed it
    // and the frame has settled.
    void start()
    {
        // The real message boxes and desktop services: none is asked here.
        window = std::make_unique<ui::frmMain>(ui::MainServices{*profile, nullptr, nullptr});
        ASSERT_TRUE(window->Load({}));
        settle(window.get());
    }
    static void settle(QWidget *w)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&]() { return w->windowHandle()->frameMargins().top() > 0; }, 5000));
        // The size is mended once the frame is known; let the window manager answer.
        QRect last;
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(40);
            const QRect now = w->windowHandle()->frameGeometry();
            if (now == last && i > 5)
                break;
            last = now;
        }
    }
    QRect frame() const { return window->windowHandle()->frameGeometry(); }
    int px(double twips) const { return platform::pixelsFromTwips(twips, window.get()); }
    double key(const char *name) const
    {
        return profile->read(kProfileSection, QString::fromLatin1(name), QStringLiteral("nan")).toDouble();
    }
    void exitProgram()
    {
        window->mnuExit_Click();
        window.reset();
    }

    QTemporaryDir tmp;
    QString root;
    std::unique_ptr<platform::Profile> profile;
    std::unique_ptr<ui::frmMain> window;
};

TEST_F(PlacementUnderWindowManager, FirstStartPutsTheFrameAtTheDefaultPlace)
{
    start();
    EXPECT_EQ(frame(), QRect(px(100), px(100), px(6400), px(6400)));
    EXPECT_GT(window->windowHandle()->frameMargins().top(), 0);
}

TEST_F(PlacementUnderWindowManager, FiveRestartsKeepTheWindowWhereItWasMoved)
{
    start();
    for (int cycle = 0; cycle < 5; ++cycle) {
        dragTitleBar(window.get(), 37, 23);
        const QRect before = frame();
        const QList<int> stored = {platform::twipsFromPixels(before.x(), window.get()),
                                   platform::twipsFromPixels(before.y(), window.get()),
                                   platform::twipsFromPixels(before.width(), window.get()),
                                   platform::twipsFromPixels(before.height(), window.get())};
        exitProgram();
        EXPECT_EQ(
            (QList<int>{int(key("Main_Left")), int(key("Main_Top")), int(key("Main_Width")), int(key("Main_Height"))}),
            stored);
        start();
        EXPECT_EQ(frame(), before) << "cycle " << cycle;
    }
}

TEST_F(PlacementUnderWindowManager, ClosedMaximizedComesBackMaximizedAndRestoresToItsPlace)
{
    start();
    dragTitleBar(window.get(), 60, 40);
    const QRect normal = frame();
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return window->isMaximized() && frame() != normal; }, 5000));
    exitProgram();
    EXPECT_EQ(key("Main_WindowState"), 2);

    start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return window->isMaximized(); }, 5000));
    window->showNormal();
    (void)QTest::qWaitFor([&]() { return frame() == normal; }, 5000);
    settle(window.get());
    EXPECT_EQ(frame(), normal);
}

TEST_F(PlacementUnderWindowManager, AStoredPlaceOffEveryScreenComesBackOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        double left, top;
    };
    for (const Case &c : {Case{-30000, -30000}, Case{60000, 200}, Case{300, -2000}, Case{300, 90000}}) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        profile->write(kProfileSection, QStringLiteral("Main_Left"), QString::number(c.left));
        profile->write(kProfileSection, QStringLiteral("Main_Top"), QString::number(c.top));
        start();
        EXPECT_TRUE(screen.contains(frame().topLeft())) << frame().x() << ',' << frame().y();
        EXPECT_TRUE(screen.contains(frame().topRight()));
        exitProgram();
    }
}

// Every dialog as a user meets it: opened from its menu, moved by its title bar, closed
// with Esc, the program ended and started again. Five times over, each dialog comes back
// to the pixel where it was left, its size included (the make-directory dialog stores
// Left, Top and Width, the default-folders dialog also Height, options and About only
// Left and Top).
TEST_F(PlacementUnderWindowManager, DialogsComeBackWhereTheyWereLeftOverFiveRestarts)
{
    const struct {
        const char *name;
        void (ui::frmMain::*open)();
        QPoint drag;
    } dialogs[] = {
        {"frmOption", &ui::frmMain::mnuOption_Click, {45, 35}},
        {"frmAbout", &ui::frmMain::mnuAbout_Click, {30, 40}},
        {"frmMkdir", &ui::frmMain::mnuMkdir_Click, {50, 25}},
        {"frmDefault", &ui::frmMain::mnuDefault_Click, {35, 30}},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        // Opens the dialog, moves it by `drag` (none: leaves it), closes it with Esc and
        // returns the frame it had when it opened and when it closed.
        auto openMoveClose = [&](QPoint drag) {
            QRect opened, closed;
            QTimer::singleShot(0, window.get(), [&]() {
                QWidget *dialog = QApplication::activeModalWidget();
                ASSERT_TRUE(dialog);
                EXPECT_EQ(dialog->objectName(), d.name);
                settle(dialog);
                opened = dialog->windowHandle()->frameGeometry();
                if (!drag.isNull())
                    dragTitleBar(dialog, drag.x(), drag.y());
                closed = dialog->windowHandle()->frameGeometry();
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                xdotool({"key", "Escape"});
                if (!QTest::qWaitFor([&]() { return !dialog->isVisible(); }, 3000)) {
                    ADD_FAILURE() << "Esc left the dialog open";
                    dialog->hide();
                }
            });
            ((*window).*d.open)();
            return std::pair{opened, closed};
        };
        start();
        QRect left = openMoveClose(d.drag).second;
        for (int cycle = 0; cycle < 5; ++cycle) {
            exitProgram();
            start();
            const auto [opened, closed] = openMoveClose(cycle % 2 ? d.drag : QPoint());
            EXPECT_EQ(opened, left) << "cycle " << cycle;
            left = closed;
        }
        exitProgram();
    }
}

} // namespace renzoku::test

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    if (!listing) {
        const QString display = startXvfb();
        if (display.isEmpty()) {
            g_skipReason = QStringLiteral("no X server: Xvfb could not start");
        } else {
            qputenv("DISPLAY", display.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    if (listing || !g_skipReason.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!listing && g_skipReason.isEmpty()) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            g_skipReason = QStringLiteral("no window manager: openbox is not installed");
        } else if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            g_skipReason = QStringLiteral("xdotool is not installed");
        } else {
            g_openbox = new QProcess;
            g_openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            if (!g_openbox->waitForStarted(5000) || !windowManagerFrames())
                g_skipReason = QStringLiteral("openbox did not start on the virtual display");
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    stopServers();
    return result;
}
