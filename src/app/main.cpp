// renzoku: compresses many files in one pass into LHA archives.
#include <QApplication>
#include <cstdio>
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
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setApplicationName(QStringLiteral("Renzoku"));
    return renzoku::RunProgram(arguments.program());
}
