// renzoku-batch given bad input: each row is one input a careful tester would try. The
// real binary must end with the designed exit status and message, within seconds, and
// leave every source, archive and profile as it was.
#include "engine_fixture.h"

#include <sys/resource.h>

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
    QStringList args;              // after --profile PROFILE, unless viaEnv
    bool profileOption = true;     // pass --profile PROFILE first
    QMap<QString, QString> env;
};

struct BadInput {
    std::string name;
    std::function<void(Scene &)> setup;
    int exitCode;
    QString message;  // a part of stderr
};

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
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    if (!launch.env.contains(QStringLiteral("RENZOKU_PROFILE")))
        launch.env.insert(QStringLiteral("RENZOKU_PROFILE"), QString());  // unset
    launch.timeoutMs = 20000;  // a FIFO or /dev/zero must not hold it up
    const BatchResult r = runBatch(launch);

    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.join(QLatin1Char('\n')).toStdString();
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
