// renzoku-batch: the compression run without a window, for scripts and servers.
//
//   renzoku-batch [--mode kolvex|normal|filen] [--name NAME] [--out FOLDER]
//                 [--profile FILE] [--jobs N] (JOBFILE.RZF | FILE...)
//
// Prints the run log as it is written, then one summary line. Exit status:
//    0  every entry was packed (also: nothing to do)
//    1  some entries failed, were left out or were missing
//    2  the run was stopped (a full disk, an unwritable destination, SIGINT, SIGTERM)
//   64  a usage error, or a job-list file or profile it cannot use
//   70  an unexpected failure
//   74  standard output could not be written (the run goes on)
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <sys/stat.h>

#include "archiver/library.h"
#include "engine/compression_run.h"
#include "platform/bounded_read.h"
#include "platform/file_name_bytes.h"
#include "platform/profile.h"
#include "platform/termination_signal.h"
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
constexpr int kExitSoftware = 70; // EX_SOFTWARE: an unexpected failure
constexpr int kExitOutput = 74;   // EX_IOERR: the log could not be written to stdout

const char kUsage[] = "usage: renzoku-batch [--mode kolvex|normal|filen] [--name NAME] [--out FOLDER]\n"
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
                      "A full disk, an unwritable destination, SIGINT or SIGTERM stops the run: no file\n"
                      "starts after it; the log holds the stopping file's lines, then those of the files\n"
                      "packed beside it (at most N-1 with --jobs N), then \"中断しました\"; files not\n"
                      "started are not logged and count as \"not run\".\n"
                      "A second SIGINT or SIGTERM ends it at once.\n"
                      "  --help, --version\n"
                      "An option's value may also follow an \"=\" (--mode=normal).\n"
                      "The job-list file is only read.\n"
                      "Exit status: 0 all packed, 1 some failed, left out or missing, 2 stopped,\n"
                      "64 usage error or unusable input file, 70 unexpected failure, 74 standard output\n"
                      "could not be written (the run goes on; the error is told on stderr).\n";

std::atomic<bool> *g_cancel = nullptr;

// The first signal stops the run after the files being packed; a second of the same kind
// ends the program at once (platform::CatchFirstTermination).
extern "C" void onSignal(int)
{
    if (g_cancel)
        g_cancel->store(true);
}

// The first error writing to stdout (a full disk, /dev/full, a closed pipe); 0 while none.
int g_stdoutError = 0;

// Records a failed write to stdout; stderr has nowhere to report its own.
void checkWritten(std::FILE *to, bool ok)
{
    if (to == stdout && !ok && g_stdoutError == 0)
        g_stdoutError = errno != 0 ? errno : EIO;
}

void printText(std::FILE *to, const char *text)
{
    errno = 0;
    const bool ok = std::fputs(text, to) >= 0;
    checkWritten(to, std::fflush(to) == 0 && ok);
}

void printLine(std::FILE *to, const QString &text)
{
    // A file name that is not UTF-8 is printed as its own bytes.
    QByteArray bytes = platform::fileNameToBytes(text);
    bytes.append('\n');
    errno = 0;
    const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) == size_t(bytes.size());
    checkWritten(to, std::fflush(to) == 0 && ok);
}

// The exit status once the work is done: kExitOutput, with the error told on stderr, when
// stdout could not take what was written to it.
int withOutputChecked(int exitCode)
{
    if (g_stdoutError == 0)
        return exitCode;
    std::fprintf(stderr, "renzoku-batch: cannot write to standard output: %s\n", std::strerror(g_stdoutError));
    return kExitOutput;
}

// A command line that cannot work: what is wrong, and where to read how it should be.
int usageError(const QString &why)
{
    printLine(stderr, QStringLiteral("renzoku-batch: ") + why);
    std::fputs("Try 'renzoku-batch --help'.\n", stderr);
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

// Keeps the last message, for a check whose refusal is told in a line of our own.
class QuietPrompts : public BatchPrompts {
public:
    void message(const QString &text) override { last = text; }
    QString last;
};

// The reasons the run log does not give, on stderr, each with its entry: the log says
// "　存在しません" or "　圧縮できませんでした" but neither which file nor why.
class BatchWindow : public engine::RunWindow {
public:
    void entryFinished(const engine::EntryOutcome &o) override
    {
        using K = engine::EntryOutcome;
        const QString what = o.kind == K::Missing          ? QStringLiteral("missing")
                             : o.kind == K::NotRegularFile ? QStringLiteral("not a regular file")
                             : o.kind == K::NameUnreadable ? QStringLiteral("name cannot be read")
                             : o.kind == K::LeftOut        ? QStringLiteral("left out")
                             : o.kind == K::Failed         ? QStringLiteral("not packed")
                                                           : QString();
        if (what.isEmpty())
            return;
        QString line = QStringLiteral("renzoku-batch: ") + what + QStringLiteral(": ") + o.entry;
        if (o.kind == K::NotRegularFile) {
            line += QStringLiteral(" (") + o.message + QLatin1Char(')');
        } else if (o.kind == K::NameUnreadable) {
            line += QStringLiteral(" (it holds bytes that are not text in the job-list file's encoding)");
        } else if (o.kind != K::Missing) {
            QString message = o.message;
            message.replace(QLatin1Char('\n'), QStringLiteral("; "));
            line += QStringLiteral(": ") + (message.isEmpty() ? QStringLiteral("no message") : message) +
                    QStringLiteral(" (result 0x%1)").arg(quint16(o.code), 4, 16, QLatin1Char('0'));
        }
        printLine(stderr, line);
    }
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
    // "--out FOLDER" and "--out=FOLDER" alike.
    std::optional<QString> attached;
    auto value = [&](int &i, const QString &option) -> std::optional<QString> {
        if (attached)
            return attached;
        if (i + 1 >= args.size()) {
            exitCode = usageError(option + QStringLiteral(" needs a value"));
            return std::nullopt;
        }
        return args.at(++i);
    };
    bool filesOnly = false;
    for (int i = 1; i < args.size(); ++i) {
        QString arg = args.at(i);
        attached.reset();
        if (!filesOnly && arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            attached = arg.mid(eq + 1);
            arg.truncate(eq);
        }
        if (filesOnly || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            a.inputs << arg;
        } else if (arg == QLatin1String("--")) {
            filesOnly = true;
        } else if (attached && (arg == QLatin1String("--help") || arg == QLatin1String("--version"))) {
            exitCode = usageError(QStringLiteral("option takes no value: ") + args.at(i));
            return std::nullopt;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printText(stdout, kUsage);
            exitCode = kExitPacked;
            return std::nullopt;
        } else if (arg == QLatin1String("--version")) {
            archiver::Library library;
            library.CheckLibrary();
            const QString lib =
                library.LibraryPresent()
                    ? QStringLiteral("archiver library %1").arg(library.LibraryVersion() / 100.0, 0, 'f', 2)
                    : QStringLiteral("archiver library not found in ") + archiver::SystemDirectory();
            printLine(stdout, QStringLiteral("renzoku-batch %1 (%2)").arg(QString::fromLatin1(kVersion), lib));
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
            exitCode = usageError(QStringLiteral("unknown option: ") + args.at(i));
            return std::nullopt;
        }
    }
    if (a.inputs.isEmpty()) {
        exitCode = usageError(QStringLiteral("no job-list file and no files named"));
        return std::nullopt;
    }
    return a;
}

// Both on the name's own bytes, so that a name that is not UTF-8 works too.
QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

bool isFolder(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(platform::fileNameToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isJobListName(const QString &path)
{
    return text::UpperPath(path.right(4)) == QLatin1String(".RZF");
}

// Empty when `name` can name an archive in the destination folder: the window's own rules
// (no "\\", no blank), no separator, a file name the file system can hold, and a name the
// archiver's command line can carry.
QString archiveNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("empty");
    if (const QString why = queue::ArchiveNameUnreadable(name); !why.isEmpty())
        return why;
    QuietPrompts quiet;
    if (!queue::Name_Check(name, quiet))
        return quiet.last;
    if (!queue::ArchiveNameStaysInFolder(name))
        return QStringLiteral("it would leave the destination folder");
    if (QFile::encodeName(name + QLatin1String(engine::kArchiveExtension)).size() > NAME_MAX)
        return QStringLiteral("longer than a file name may be");
    if (!engine::CommandLineCanCarry(name))
        return QStringLiteral("the archiver's command line cannot carry it");
    return QString();
}

// Empty when the profile's value `value` (of key Lzh_Opt) decoded without fault; else the
// bytes of that line that are not ASCII, as \xNN, read from the file itself, since the
// decoded text no longer holds them.
QString notTextBytes(const QString &profilePath, const QString &value)
{
    if (!value.contains(QChar(0x1A)) && !value.contains(QChar(QChar::ReplacementCharacter)))
        return QString();
    QString bytes;
    const platform::TextFileRead file = platform::readTextFile(profilePath);
    for (QByteArray line : file.bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed().toLower() != "lzh_opt")
            continue;
        for (const char c : line.mid(eq + 1)) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80 || b == 0x1A)
                bytes += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')) +
                         QLatin1Char(' ');
        }
        break;
    }
    return bytes.isEmpty() ? QStringLiteral("(U+001A or U+FFFD in its text)") : bytes.trimmed();
}

// A file the run needs cannot be used: one line, no usage text.
int inputError(const QString &why)
{
    printLine(stderr, QStringLiteral("renzoku-batch: ") + why);
    return kExitUsage;
}

// An explicitly chosen profile (--profile or RENZOKU_PROFILE) must be there, since a
// mistyped name would otherwise run silently with the default switches; any profile
// that is there must be readable. Empty when the profile can be used.
QString profileProblem(const platform::Profile &profile, bool chosen)
{
    if (chosen && !profile.exists())
        return QStringLiteral("the profile does not exist: ") + profile.filePath();
    if (const QString why = profile.problem(); !why.isEmpty())
        return QStringLiteral("cannot read the profile %1: %2").arg(profile.filePath(), why);
    return QString();
}

// What main is doing, for the message of an unexpected failure.
const char *g_stage = "starting";

int run(const QStringList &arguments)
{
    int exitCode = kExitUsage;
    const std::optional<Arguments> args = parseArguments(arguments, exitCode);
    if (!args)
        return exitCode;

    queue::JobSession session;
    BatchPrompts prompts;
    QString source = QDir::currentPath();
    QString destination;
    QStringList entries;
    QString jobArchiveName; // line 3 of a job-list file

    const bool fromJobList = args->inputs.size() == 1 && isJobListName(args->inputs.first());
    if (fromJobList) {
        g_stage = "reading the job-list file";
        QString why;
        std::optional<queue::JobListFile> job = queue::ReadJobListFile(args->inputs.first(), &why);
        if (!job)
            return inputError(QStringLiteral("cannot read the job-list file %1: %2").arg(args->inputs.first(), why));
        if (!job->hasArchiveName())
            return inputError(QStringLiteral("%1: not a job-list file (%2 lines; the first three name the folders "
                                             "and the archive)")
                                  .arg(args->inputs.first())
                                  .arg(job->lines.size()));
        if (job->lines.size() == 3) {
            printLine(stdout, QStringLiteral("renzoku-batch: nothing to do"));
            return kExitPacked;
        }
        source = job->source();
        destination = job->destination();
        jobArchiveName = job->archiveName();
        // The lines themselves become the entries: no copy of a long list is made.
        entries = std::move(job->lines);
        entries.remove(0, 3);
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
            entries << absolutePath(input);
    }
    if (args->out)
        destination = *args->out;
    if (!isFolder(destination)) {
        const QString why = QStringLiteral("the destination is not a folder: ") + destination;
        return args->out ? usageError(why) : inputError(why);
    }
    destination = absolutePath(destination);
    if (!engine::CommandLineCanCarry(destination))
        return usageError(QStringLiteral("the destination cannot be passed to the archiver: ") + destination);
    // Mode normal takes --name, else the job-list file's name; either is refused the same
    // way when it cannot name an archive in the destination folder.
    if (args->name || (args->mode == engine::RunMode::Normal && !jobArchiveName.isEmpty())) {
        const QString name = args->name ? *args->name : jobArchiveName;
        if (const QString why = archiveNameProblem(name); !why.isEmpty())
            return usageError(QStringLiteral("the archive name cannot be used: %1 (%2)").arg(name, why));
        session.ArchiveName = name;
    }
    if (args->mode == engine::RunMode::Normal && session.ArchiveName.isEmpty())
        return usageError(QStringLiteral("mode normal needs --name or an archive name in the job-list file"));

    g_stage = "reading the profile";
    const bool profileChosen = args->profile || !qEnvironmentVariableIsEmpty("RENZOKU_PROFILE");
    platform::Profile profile(args->profile ? *args->profile : platform::Profile::defaultFilePath());
    if (const QString why = profileProblem(profile, profileChosen); !why.isEmpty())
        return inputError(why);
    Settings settings;
    LoadSettings(settings, profile);
    if (const QString bad = notTextBytes(profile.filePath(), settings.Lzh_Opt); !bad.isEmpty())
        return inputError(QStringLiteral("the archiver switches Lzh_Opt of %1 hold bytes that are not text: %2")
                              .arg(profile.filePath(), bad));
    if (!engine::CommandLineCanCarry(settings.Dir_Tmp))
        return inputError(QStringLiteral("the work folder Dir_Tmp of %1 cannot be passed to the archiver: %2")
                              .arg(profile.filePath(), settings.Dir_Tmp));

    archiver::Library library;
    library.CheckLibrary();
    if (!library.LibraryPresent())
        printLine(stderr,
                  QStringLiteral("renzoku-batch: the archiver library is not in ") + archiver::SystemDirectory());

    // The queue takes the list itself: a long one is not held twice.
    const qsizetype entryCount = entries.size();
    session.queue.appendAll(std::move(entries));

    queue::FolderPanes panes(source, destination);
    BatchWindow window;
    QObject::connect(&session.log, &queue::RunLog::lineAppended, [](const QString &line) { printLine(stdout, line); });

    g_cancel = &session.CancelRequested;
    platform::CatchFirstTermination(SIGINT, onSignal);
    platform::CatchFirstTermination(SIGTERM, onSignal);

    g_stage = "running";
    engine::CompressionRun run(session, panes, window, prompts, settings, library);
    run.setJobs(args->jobs);
    const engine::RunSummary summary = run.Run(args->mode);
    g_cancel = nullptr;

    const int notRun = int(entryCount) - summary.packed - summary.leftOut - summary.failed - summary.missing -
                       summary.notRegular - summary.unreadable;
    // Entries the archiver left out count on their own: no archive holds them.
    QString line = QStringLiteral("renzoku-batch: %1 packed").arg(summary.packed);
    if (summary.leftOut > 0)
        line += QStringLiteral(", %1 left out").arg(summary.leftOut);
    line += QStringLiteral(", %1 failed, %2 missing").arg(summary.failed).arg(summary.missing);
    if (summary.notRegular > 0)
        line += QStringLiteral(", %1 not regular files").arg(summary.notRegular);
    if (summary.unreadable > 0)
        line += QStringLiteral(", %1 unreadable names").arg(summary.unreadable);
    if (summary.interrupted)
        line += QStringLiteral(", %1 not run (stopped)").arg(notRun);
    printLine(stdout, line);

    if (summary.interrupted)
        return kExitStopped;
    if (summary.leftOut > 0 || summary.failed > 0 || summary.missing > 0 || summary.notRegular > 0 ||
        summary.unreadable > 0)
        return kExitSomeFailed;
    return kExitPacked;
}

} // namespace

int main(int argc, char *argv[])
{
    // Whatever fails unexpectedly (memory, a fault below) ends with a message and
    // EX_SOFTWARE, never with an abort and a core dump.
    try {
        // The arguments as the file system's names: bytes, UTF-8 or not.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << platform::fileNameFromBytes(QByteArrayView(argv[i]));
        // A file-size limit makes a write fail with EFBIG, which the archiver reports as a
        // full disk, instead of killing the run; a closed stdout pipe is a write error
        // told at the end, not a death half-way through an archive.
        std::signal(SIGXFSZ, SIG_IGN);
        std::signal(SIGPIPE, SIG_IGN);
        QCoreApplication app(argc, argv);
        return withOutputChecked(run(arguments));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "renzoku-batch: out of memory while %s\n", g_stage);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "renzoku-batch: failed while %s: %s\n", g_stage, e.what());
    } catch (...) {
        std::fprintf(stderr, "renzoku-batch: failed while %s\n", g_stage);
    }
    return kExitSoftware;
}
