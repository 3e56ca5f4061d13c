// renzoku-batch given bad input: each row is one input a careful tester would try. The
// real binary must end with the designed exit status and message, within seconds, and
// leave every source, archive and profile as it was.
#include "engine_fixture.h"

#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "../dialogs/qt_printers.h"
#include "../platform/bad_files.h"
#include "batch_process.h"
#include "platform/text_codec.h"

using namespace renzoku;
using namespace renzoku::testing;

namespace {

// One run's material: a source, a job-list file naming it, a profile and an archive
// already in the destination. A row spoils one of them or names something else.
struct Scene {
    QString root, in, out, work, source, job, profile, archive;
    QStringList args;          // after --profile PROFILE, unless viaEnv
    bool profileOption = true; // pass --profile PROFILE first
    QMap<QString, QString> env;
    std::function<void()> childSetup; // in the child before exec (resource limits)
    QString stdoutFile;               // stdout goes there (/dev/full)
};

struct BadInput {
    std::string name;
    std::function<void(Scene &)> setup;
    int exitCode;
    QString message;             // a part of stderr
    QString lastOut = QString(); // the last line on stdout; empty: nothing on stdout
};

void writeJob(Scene &s, const QStringList &lines)
{
    ASSERT_TRUE(writeFile(s.job, platform::encodeLines(lines)));
}

void writeProfile(Scene &s, const QString &lzhOpt)
{
    ASSERT_TRUE(writeFile(s.profile, (QStringLiteral("[Renzoku Win16]\r\nDir_Tmp=") + s.work +
                                      QStringLiteral("\r\nLzh_Opt=") + lzhOpt + QStringLiteral("\r\n"))
                                         .toUtf8()));
}

QString notAJobList(int lines)
{
    return QStringLiteral("J.RZF: not a job-list file (%1 lines; the first three name the folders and the archive)")
        .arg(lines);
}

QByteArray noiseBytes(int size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 2027;
    for (char &c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

void spoil(BadFile kind, const QString &path)
{
    QFile::remove(path);
    ASSERT_TRUE(makeBadFile(kind, path)) << path.toStdString();
}

std::vector<BadInput> badInputs()
{
    std::vector<BadInput> rows;
    for (BadFile kind : kEveryBadFile) {
        const std::string k = badFileName(kind);
        const QString why = QString::fromUtf8(badFileReason(kind));
        rows.push_back({"jobList_" + k, [kind](Scene &s) { spoil(kind, s.job); }, 64,
                        QStringLiteral("cannot read the job-list file ")});
        rows.push_back({"jobListReason_" + k, [kind](Scene &s) { spoil(kind, s.job); }, 64, why});
        rows.push_back({"profileOption_" + k, [kind](Scene &s) { spoil(kind, s.profile); }, 64,
                        QStringLiteral("cannot read the profile ")});
        rows.push_back({"profileEnv_" + k,
                        [kind](Scene &s) {
                            spoil(kind, s.profile);
                            s.profileOption = false;
                            s.env.insert(QStringLiteral("RENZOKU_PROFILE"), s.profile);
                        },
                        64, QStringLiteral("cannot read the profile ")});
    }
    rows.push_back({"profileOptionMissing", [](Scene &s) { QFile::remove(s.profile); }, 64,
                    QStringLiteral("the profile does not exist: ")});
    rows.push_back({"profileEnvMissing",
                    [](Scene &s) {
                        s.profileOption = false;
                        s.env.insert(QStringLiteral("RENZOKU_PROFILE"), s.root + QStringLiteral("/none.ini"));
                    },
                    64, QStringLiteral("the profile does not exist: ")});
    // Named as files to pack, they are not ordinary files: not read, and said so.
    const std::pair<BadFile, const char *> notRegular[] = {
        {BadFile::DevZeroLink, "a device"}, {BadFile::Fifo, "a FIFO"}, {BadFile::Folder, "a folder"}};
    for (const auto &[kind, what] : notRegular) {
        rows.push_back({std::string("packing_") + badFileName(kind),
                        [kind = kind](Scene &s) {
                            const QString odd = s.in + QStringLiteral("/odd");
                            spoil(kind, odd);
                            s.args = {QStringLiteral("--out"), s.out, odd};
                        },
                        1, QStringLiteral("renzoku-batch: not a regular file: %IN%/odd (%1)").arg(QLatin1String(what)),
                        QStringLiteral("renzoku-batch: 0 packed, 0 failed, 0 missing, 1 not regular files")});
    }
    rows.push_back({"packing_socket",
                    [](Scene &s) {
                        const QString odd = s.in + QStringLiteral("/odd");
                        // A bound socket leaves its name in the folder after the descriptor is closed.
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        const QByteArray name = QFile::encodeName(odd);
                        ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
                        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                        ASSERT_GE(fd, 0);
                        const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
                        ::close(fd);
                        ASSERT_EQ(bound, 0) << std::strerror(errno);
                        s.args = {QStringLiteral("--out"), s.out, odd};
                    },
                    1, QStringLiteral("renzoku-batch: not a regular file: %IN%/odd (a socket)"),
                    QStringLiteral("renzoku-batch: 0 packed, 0 failed, 0 missing, 1 not regular files")});
    // A name with a byte Shift-JIS has no character for: the file is there under its own
    // bytes, but the name read from the list is not its name.
    rows.push_back({"entryNameOfBytesThatAreNotText",
                    [](Scene &s) {
                        ASSERT_TRUE(writeFile(QFile::decodeName(QFile::encodeName(s.in) + "/a\x80"
                                                                                          "b.txt"),
                                              "x"));
                        ASSERT_TRUE(writeFile(s.job, QFile::encodeName(s.in + "\r\n" + s.out + "\r\n\r\n" + s.in) +
                                                         "/a\x80"
                                                         "b.txt\r\n"));
                    },
                    1,
                    QStringLiteral("renzoku-batch: name cannot be read: %IN%/a\x1A"
                                   "b.txt (it holds bytes"),
                    QStringLiteral("renzoku-batch: 0 packed, 0 failed, 0 missing, 1 unreadable names")});
    // An archive name that cannot be read is refused as --name '' is.
    rows.push_back({"archiveNameOfBytesThatAreNotText",
                    [](Scene &s) {
                        ASSERT_TRUE(writeFile(s.job, QFile::encodeName(s.in + "\r\n" + s.out) + "\r\n\x80\xFD\r\n" +
                                                         QFile::encodeName(s.source) + "\r\n"));
                        s.args = {QStringLiteral("--mode"), QStringLiteral("normal"), s.job};
                    },
                    64, QStringLiteral("(it holds bytes that are not text)\nTry 'renzoku-batch --help'.")});
    for (const char *name : {"", ".", ".."}) {
        rows.push_back({std::string("archiveName_") + (*name ? (name[1] ? "dotDot" : "dot") : "empty"),
                        [name](Scene &s) {
                            s.args = {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--name"),
                                      QString::fromLatin1(name), s.job};
                        },
                        64,
                        QStringLiteral("renzoku-batch: the archive name cannot be used: %1 (%2)\n")
                            .arg(QLatin1String(name), QLatin1String(*name ? "not a file name" : "empty"))});
    }
    rows.push_back({"archiveNameWithAControlCharacter",
                    [](Scene &s) {
                        s.args = {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--name"),
                                  QStringLiteral("a\x1b"
                                                 "b"),
                                  s.job};
                    },
                    64, QStringLiteral("(it holds a control character)")});
    // Switches holding a byte that is not text: named, and the run does not start.
    rows.push_back(
        {"lzhOptOfBytesThatAreNotText",
         [](Scene &s) {
             ASSERT_TRUE(writeFile(s.profile, "[Renzoku Win16]\r\nDir_Tmp=" + QFile::encodeName(s.work) +
                                                  "\r\nLzh_Opt=u -+ \x80-a1\r\n"));
         },
         64, QStringLiteral("Lzh_Opt of %1 hold bytes that are not text: \\x80").arg(QStringLiteral("%PROFILE%"))});
    rows.push_back({"jobListEmpty", [](Scene &s) { writeJob(s, {}); }, 64, notAJobList(0)});
    rows.push_back({"jobListOneLine", [](Scene &s) { writeJob(s, {s.in}); }, 64, notAJobList(1)});
    rows.push_back({"jobListTwoLines", [](Scene &s) { writeJob(s, {s.in, s.out}); }, 64, notAJobList(2)});
    rows.push_back({"jobListWithoutEntries",
                    [](Scene &s) {
                        writeJob(s, {s.in, s.out, QStringLiteral("N")});
                    },
                    0, QString(), QStringLiteral("renzoku-batch: nothing to do")});
    // The archiver leaves the file out: the window's verdict is "packed", but no archive holds it.
    rows.push_back({"entryLeftOut", [](Scene &s) { writeProfile(s, QStringLiteral("u -+ -a1 -jxa.txt")); }, 1,
                    QStringLiteral("renzoku-batch: left out: %1: left out: %1").arg(QStringLiteral("%SOURCE%")),
                    QStringLiteral("renzoku-batch: 0 packed, 1 left out, 0 failed, 0 missing")});
    rows.push_back(
        {"entryIsItsOwnArchive",
         [](Scene &s) {
             s.args = {QStringLiteral("--out"), s.out, s.archive};
             QFile::remove(s.archive);
             ASSERT_TRUE(QFile::copy(QStringLiteral(RENZOKU_TEST_DATA "/h1_lh6_jlha.lzh"), s.archive));
         },
         1, QStringLiteral("renzoku-batch: left out: %1: not stored in itself").arg(QStringLiteral("%ARCHIVE%")),
         QStringLiteral("renzoku-batch: 0 packed, 1 left out, 0 failed, 0 missing")});
    rows.push_back({"garbageArchiveInTheDestination",
                    [](Scene &s) {
                        s.archive = QDir(s.out).filePath(QStringLiteral("A.LZH")); // UCase is on
                        ASSERT_TRUE(writeFile(s.archive, "not an archive"));
                        s.args = {QStringLiteral("--out"), s.out, s.source};
                    },
                    1, QStringLiteral("renzoku-batch: not packed: %SOURCE%: %ARCHIVE%: not an LHA archive"),
                    QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing")});
    rows.push_back({"badLzhOpt", [](Scene &s) { writeProfile(s, QStringLiteral("u -q")); }, 1,
                    QStringLiteral("renzoku-batch: not packed: %SOURCE%: unknown switch: -q (result 0x8001)"),
                    QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing")});
    // Standard output that cannot be written: the run goes on, then says so and ends with 74.
    rows.push_back({"stdoutFull",
                    [](Scene &s) {
                        writeJob(s, {s.in, s.out, QString(), s.in + QStringLiteral("/gone.txt")});
                        s.stdoutFile = QStringLiteral("/dev/full");
                    },
                    74, QStringLiteral("renzoku-batch: cannot write to standard output: No space left on device")});
    rows.push_back({"helpToAFullStdout",
                    [](Scene &s) {
                        s.args = {QStringLiteral("--help")};
                        s.stdoutFile = QStringLiteral("/dev/full");
                    },
                    74, QStringLiteral("renzoku-batch: cannot write to standard output: No space left on device")});
    // A file-size limit (ulimit -f) is a full disk: no death by SIGXFSZ, the summary is
    // printed and no temporary file is left.
    rows.push_back({"fileSizeLimit",
                    [](Scene &s) {
                        ASSERT_TRUE(writeFile(s.source, noiseBytes(256 << 10)));
                        s.childSetup = [] {
                            const rlimit limit{rlim_t(16) << 10, rlim_t(16) << 10};
                            ::setrlimit(RLIMIT_FSIZE, &limit);
                        };
                    },
                    2, QStringLiteral("File too large (result 0x8005)"),
                    QStringLiteral("renzoku-batch: 0 packed, 1 failed, 0 missing, 0 not run (stopped)")});
    rows.push_back({"missingEntry",
                    [](Scene &s) {
                        writeJob(s, {s.in, s.out, QString(), s.in + QStringLiteral("/gone.txt")});
                    },
                    1, QStringLiteral("renzoku-batch: missing: %IN%/gone.txt"),
                    QStringLiteral("renzoku-batch: 0 packed, 0 failed, 1 missing")});
    return rows;
}

class BatchBadInput : public EngineTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BatchBadInput, EndsAsDesignedAndChangesNothing)
{
    Scene s;
    s.root = root.path();
    s.in = in;
    s.out = out;
    s.work = work;
    s.source = file(QStringLiteral("a.txt"), "source");
    s.job = root.filePath(QStringLiteral("J.RZF"));
    s.profile = root.filePath(QStringLiteral("RENZOK.INI"));
    s.archive = QDir(out).filePath(QStringLiteral("OLD.LZH"));
    ASSERT_TRUE(writeFile(s.job, platform::encodeLines({in, out, QStringLiteral("NAME"), s.source})));
    ASSERT_TRUE(writeFile(s.profile, (QStringLiteral("[Renzoku Win16]\r\nDir_Tmp=") + work + "\r\n").toUtf8()));
    ASSERT_TRUE(writeFile(s.archive, "an archive already there"));
    s.args = {s.job};
    GetParam().setup(s);
    if (HasFatalFailure())
        return;
    const QMap<QString, QString> before = treeState(root.path());

    BatchLaunch launch;
    launch.args = (s.profileOption ? QStringList{QStringLiteral("--profile"), s.profile} : QStringList()) + s.args;
    launch.env = s.env;
    launch.childSetup = s.childSetup;
    launch.stdoutFile = s.stdoutFile;
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    if (!launch.env.contains(QStringLiteral("RENZOKU_PROFILE")))
        launch.env.insert(QStringLiteral("RENZOKU_PROFILE"), QString()); // unset
    launch.timeoutMs = 20000;                                            // a FIFO or /dev/zero must not hold it up
    const BatchResult r = runBatch(launch);

    const QString message = QString(GetParam().message)
                                .replace(QStringLiteral("%SOURCE%"), s.source)
                                .replace(QStringLiteral("%ARCHIVE%"), s.archive)
                                .replace(QStringLiteral("%IN%"), s.in)
                                .replace(QStringLiteral("%PROFILE%"), s.profile);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(message)) << r.err.toStdString();
    if (GetParam().lastOut.isEmpty())
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join(QLatin1Char('\n')).toStdString();
    else
        EXPECT_EQ(r.out.value(r.out.size() - 1), GetParam().lastOut) << r.out.join(QLatin1Char('\n')).toStdString();
    // Sources, the archive already there, the job-list file and the profile are as they were,
    // and no archive was added.
    EXPECT_EQ(treeState(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchBadInput, ::testing::ValuesIn(badInputs()),
                         [](const auto &info) { return info.param.name; });

// A job list within the bound on a machine without the memory for it: the failure is
// caught, named and reported with EX_SOFTWARE, not an abort with a core dump.
TEST_F(EngineTest, BatchOutOfMemoryEndsWith70AndAMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
#endif
    const QString job = root.filePath(QStringLiteral("BIG.RZF"));
    {
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((in + "\r\n" + out + "\r\nX\r\n").toUtf8());
        const QByteArray line = "/nowhere/" + QByteArray(90, 'a') + "\r\n";
        QByteArray block;
        for (int i = 0; i < 1024; ++i)
            block += line;
        for (qint64 n = 0; n + block.size() < (qint64(60) << 20); n += block.size())
            f.write(block);
    }
    const QMap<QString, QString> before = treeState(root.path());
    BatchLaunch launch;
    launch.args = {job};
    launch.env.insert(QStringLiteral("RENZOKU_PROFILE"), QString());
    launch.env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    launch.childSetup = [] {
        const rlimit limit{rlim_t(300) << 20, rlim_t(300) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const BatchResult r = runBatch(launch);
    EXPECT_EQ(r.exitCode, 70) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("renzoku-batch: out of memory while reading the job-list file")))
        << r.err.toStdString();
    EXPECT_EQ(treeState(root.path()), before);
}

} // namespace
