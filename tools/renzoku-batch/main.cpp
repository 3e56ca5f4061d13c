// renzoku-batch: the compression run without a window, for scripts and servers.
//
//   renzoku-batch [--mode kolvex|normal|filen] [--name NAME] [--out FOLDER]
//                 [--profile FILE] [--jobs N] (JOBFILE.RZF | FILE...)
//
// Prints the run log as it is written, then one summary line. Exit status: 0 when every
// entry was packed, 1 when some failed or were missing, 2 when the run was stopped,
// 64 on a usage error.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <optional>

#include "archiver/library.h"
#include "engine/compression_run.h"
#include "platform/profile.h"
#include "queue/job_list_file.h"
#include "queue/job_session.h"
#include "queue/panes.h"
#include "shell/app_info.h"
#include "shell/settings.h"
#include "ui/text/path_names.h"

using namespace renzoku;

namespace {

constexpr int kExitPacked = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitStopped = 2;
constexpr int kExitUsage = 64;

const char kUsage[] =
    "usage: renzoku-batch [--mode kolvex|normal|filen] [--name NAME] [--out FOLDER]\n"
    "                     [--profile FILE] [--jobs N] (JOBFILE.RZF | FILE...)\n"
    "\n"
    "Packs every file of a job-list file, or the files named, into LHA archives.\n"
    "  --mode kolvex   one archive per file, named without its extension (default)\n"
    "  --mode normal   one archive for all files, named NAME.LZH\n"
    "  --mode filen    one archive per file, named with its extension\n"
    "  --name NAME     the archive name of mode normal (overrides the job-list file)\n"
    "  --out FOLDER    where the archives go (overrides the job-list file; needed with FILEs)\n"
    "  --profile FILE  the settings profile (switches, work folder, upper-case names);\n"
    "                  it must exist\n"
    "  --jobs N        files packed at once by modes kolvex and filen (default: the\n"
    "                  number of cores); the log reads as with --jobs 1\n"
    "  --help, --version\n"
    "The job-list file is only read. SIGINT or SIGTERM stops the run before the next file.\n"
    "Exit status: 0 all packed, 1 some failed or missing, 2 stopped, 64 usage error.\n";

std::atomic<bool> *g_cancel = nullptr;

extern "C" void onSignal(int)
{
    if (g_cancel)
        g_cancel->store(true);
}

void printLine(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int usageError(const QString &why)
{
    printLine(stderr, QStringLiteral("renzoku-batch: ") + why);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Messages go to stderr; nothing is ever asked, so every question is answered No and
// the name prompt is cancelled (mode normal is refused earlier without a name).
class BatchPrompts : public platform::UserPrompts {
public:
    void message(const QString &text) override { printLine(stderr, text); }
    bool askYesNo(const QString &text) override
    {
        printLine(stderr, text);
        return false;
    }
    std::optional<QString> inputBox(const QString &, const QString &) override { return std::nullopt; }
};

struct Arguments {
    engine::RunMode mode = engine::RunMode::Kolvex;
    std::optional<QString> name;
    std::optional<QString> out;
    std::optional<QString> profile;
    int jobs = engine::DefaultJobs();
    QStringList inputs;
};

// nullopt with `exitCode` set when the program should end at once.
std::optional<Arguments> parseArguments(const QStringList &args, int &exitCode)
{
    Arguments a;
    auto value = [&](int &i, const QString &option) -> std::optional<QString> {
        if (i + 1 >= args.size()) {
            exitCode = usageError(option + QStringLiteral(" needs a value"));
            return std::nullopt;
        }
        return args.at(++i);
    };
    bool filesOnly = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (filesOnly || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            a.inputs << arg;
        } else if (arg == QLatin1String("--")) {
            filesOnly = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            exitCode = kExitPacked;
            return std::nullopt;
        } else if (arg == QLatin1String("--version")) {
            archiver::Library library;
            library.CheckLibrary();
            const QString lib = library.LibraryPresent()
                                    ? QStringLiteral("archiver library %1").arg(library.LibraryVersion() / 100.0, 0, 'f', 2)
                                    : QStringLiteral("archiver library not found in ") + archiver::SystemDirectory();
            printLine(stdout, QStringLiteral("renzoku-batch %1 (%2)").arg(QString::fromLatin1(kVersionText), lib));
            exitCode = kExitPacked;
            return std::nullopt;
        } else if (arg == QLatin1String("--mode")) {
            const std::optional<QString> m = value(i, arg);
            if (!m)
                return std::nullopt;
            if (*m == QLatin1String("kolvex"))
                a.mode = engine::RunMode::Kolvex;
            else if (*m == QLatin1String("normal"))
                a.mode = engine::RunMode::Normal;
            else if (*m == QLatin1String("filen"))
                a.mode = engine::RunMode::FileN;
            else {
                exitCode = usageError(QStringLiteral("unknown mode: ") + *m);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--jobs")) {
            const std::optional<QString> n = value(i, arg);
            if (!n)
                return std::nullopt;
            bool ok = false;
            a.jobs = n->toInt(&ok);
            if (!ok || a.jobs < 1) {
                exitCode = usageError(QStringLiteral("--jobs needs a number of at least 1: ") + *n);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--name") || arg == QLatin1String("--out") ||
                   arg == QLatin1String("--profile")) {
            const std::optional<QString> v = value(i, arg);
            if (!v)
                return std::nullopt;
            (arg == QLatin1String("--name") ? a.name : arg == QLatin1String("--out") ? a.out : a.profile) = *v;
        } else {
            exitCode = usageError(QStringLiteral("unknown option: ") + arg);
            return std::nullopt;
        }
    }
    if (a.inputs.isEmpty()) {
        exitCode = usageError(QStringLiteral("no job-list file and no files named"));
        return std::nullopt;
    }
    return a;
}

bool isJobListName(const QString &path)
{
    return text::UpperPath(path.right(4)) == QLatin1String(".RZF");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int exitCode = kExitUsage;
    const std::optional<Arguments> args = parseArguments(app.arguments(), exitCode);
    if (!args)
        return exitCode;

    queue::JobSession session;
    BatchPrompts prompts;
    QString source = QDir::currentPath();
    QString destination;
    QStringList entries;

    const bool fromJobList = args->inputs.size() == 1 && isJobListName(args->inputs.first());
    if (fromJobList) {
        const std::optional<queue::JobListFile> job = queue::ReadJobListFile(args->inputs.first());
        if (!job)
            return usageError(QStringLiteral("cannot read the job-list file ") + args->inputs.first());
        if (job->hasSource())
            source = job->source();
        destination = job->destination();
        if (queue::ArchiveNameStaysInFolder(job->archiveName()))
            session.ArchiveName = job->archiveName();
        entries = job->entries();
    } else {
        for (const QString &input : args->inputs) {
            if (isJobListName(input))
                return usageError(QStringLiteral("a job-list file cannot be mixed with other files: ") + input);
        }
        if (!args->out)
            return usageError(QStringLiteral("--out is needed when files are named"));
        // Full paths, as the window's add buttons make them: a bare name has no folder
        // part, and the archive naming rules would give it no name at all.
        for (const QString &input : args->inputs)
            entries << QFileInfo(input).absoluteFilePath();
    }
    if (args->out)
        destination = *args->out;
    if (destination.isEmpty() || !QFileInfo(destination).isDir())
        return usageError(QStringLiteral("the destination is not a folder: ") + destination);
    destination = QDir(destination).absolutePath();
    if (args->name) {
        if (args->name->isEmpty() || !queue::Name_Check(*args->name, prompts))
            return usageError(QStringLiteral("the archive name cannot be used: ") + *args->name);
        session.ArchiveName = *args->name;
    }
    if (args->mode == engine::RunMode::Normal && session.ArchiveName.isEmpty())
        return usageError(QStringLiteral("mode normal needs --name or an archive name in the job-list file"));

    // A profile named on the command line must be there: a mistyped name would otherwise
    // run silently with the default switches.
    if (args->profile && !QFileInfo(*args->profile).isFile())
        return usageError(QStringLiteral("the profile is not a file: ") + *args->profile);
    Settings settings;
    platform::Profile profile(args->profile ? *args->profile : platform::Profile::defaultFilePath());
    LoadSettings(settings, profile);

    archiver::Library library;
    library.CheckLibrary();
    if (!library.LibraryPresent())
        printLine(stderr, QStringLiteral("renzoku-batch: the archiver library is not in ") + archiver::SystemDirectory());

    for (const QString &entry : entries)
        session.queue.append(entry);

    queue::FolderPanes panes(source, destination);
    engine::RunWindow window;
    QObject::connect(&session.log, &queue::RunLog::lineAppended, [](const QString &line) { printLine(stdout, line); });

    g_cancel = &session.CancelRequested;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    engine::CompressionRun run(session, panes, window, prompts, settings, library);
    run.setJobs(args->jobs);
    const engine::RunSummary summary = run.Run(args->mode);
    g_cancel = nullptr;

    const int notRun = int(entries.size()) - summary.packed - summary.failed - summary.missing;
    QString line = QStringLiteral("renzoku-batch: %1 packed, %2 failed, %3 missing")
                       .arg(summary.packed)
                       .arg(summary.failed)
                       .arg(summary.missing);
    if (summary.interrupted)
        line += QStringLiteral(", %1 not run (stopped)").arg(notRun);
    printLine(stdout, line);

    if (summary.interrupted)
        return kExitStopped;
    if (summary.failed > 0 || summary.missing > 0)
        return kExitSomeFailed;
    return kExitPacked;
}
