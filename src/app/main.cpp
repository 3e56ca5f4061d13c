// renzoku: compresses many files in one pass into LHA archives.
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/app_info.h"
#include "shell/program.h"
#include "shell/qt_arguments.h"

namespace {

const char kUsage[] = "usage: renzoku [FILE...]      open the window with the files queued\n"
                      "       renzoku JOBLIST.RZF    open the window with a saved job-list file\n"
                      "       renzoku /U             offer to delete the settings file\n"
                      "       renzoku --help | --version\n"
                      "\n"
                      "Each argument is one file name. Files that exist are queued; the first existing file\n"
                      "ending in .RZF (any letter case) is opened as a job list instead, and the scan ends.\n"
                      "Environment: RENZOKU_PROFILE (the settings file), RENZOKU_SYSTEM_DIR (the folder of\n"
                      "libunlha.so), RENZOKU_HELP_DIR (the help pages). See renzoku(1).\n";

// While QApplication starts, Qt's messages are held back: when no window system can be
// started (no display, or one that cannot be reached) Qt ends with a fatal message and an
// abort, and the program ends instead with one line saying so and status 1.
QByteArray gFirstMessage;

void startupMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (gFirstMessage.isEmpty())
        gFirstMessage = text.toLocal8Bit();
    if (type != QtFatalMsg)
        return;
    const char *display = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    const QByteArray why = (!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM")
                               ? QByteArray("neither DISPLAY nor WAYLAND_DISPLAY is set")
                               : gFirstMessage.split('\n').value(0);
    std::fprintf(stderr, "renzoku: no display: %s; use renzoku-batch for runs without a window\n", why.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before any window or display is needed; only as the sole argument, so that
    // every other command line keeps its meaning.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("renzoku %s\n", renzoku::kVersion);
        return 0;
    }
    // Qt sees the program name and -platform/-display only: `renzoku -reverse memo.txt`
    // queues the file "-reverse".
    renzoku::QtArguments arguments(argc, argv);
    const QtMessageHandler previous = qInstallMessageHandler(startupMessage);
    QApplication app(arguments.argc(), arguments.argv());
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("Renzoku"));
    return renzoku::RunProgram(arguments.program());
}
