// Every name Linux allows can be packed: through the window's engine, a job-list file, and
// renzoku-batch's own arguments. Names hold double quotes, backslashes, blanks, tabs, a
// leading "-", and bytes that are not UTF-8.
#include "engine_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "batch_process.h"
#include "platform/file_name_bytes.h"
#include "platform/text_codec.h"
#include "queue/job_list_file.h"

using namespace renzoku;
using namespace renzoku::testing;
using platform::fileNameFromBytes;
using platform::fileNameToBytes;

namespace {

struct OddName {
    const char *label;
    QByteArray name; // the file's name as bytes
};

const OddName kOddNames[] = {
    {"quote", "a\"b.txt"},
    {"quotedWords", "say \"hi\" now.txt"},
    {"twoQuotes", "a\"\"b"},
    {"endsInQuote", "end\""},
    {"backslash", "back\\slash.txt"},
    {"backslashQuote", "a\\\"b.txt"},
    {"blanks", "  two  blanks .txt"},
    {"tab", "tab\there.txt"},
    {"leadingDash", "-r.txt"},
    {"latin1", "caf\xE9.txt"},
    {"notUtf8", "\xFF\xFE bytes.bin"},
    {"cp932", "\x95\x5C\x83\x5C.txt"},
    {"japaneseQuoted", "表ソ \"引用\".txt"},
};

bool writeBytes(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

class AnyFileName : public EngineTest, public ::testing::WithParamInterface<OddName> {
protected:
    QByteArray source() const { return QFile::encodeName(in) + '/' + GetParam().name; }
    // What FileN makes of the name (UCase is off in these runs), as bytes.
    QByteArray archive() const { return QFile::encodeName(out) + '/' + GetParam().name + ".LZH"; }
    QByteArray content() const { return "data of " + GetParam().name; }

    // The archive under a plain name, so that the oracle can be handed it.
    QByteArray packedData()
    {
        const QByteArray plain = QFile::encodeName(out) + "/check.lzh";
        if (::rename(archive().constData(), plain.constData()) != 0)
            return "<no archive " + archive() + ">";
        return lhasaData(QFile::decodeName(plain));
    }
};

TEST_P(AnyFileName, IsPackedByTheWindowsEngine)
{
    ASSERT_TRUE(writeBytes(source(), content()));
    queueUp({fileNameFromBytes(source())});
    const engine::RunSummary summary = run(engine::RunMode::FileN);
    EXPECT_EQ(summary.packed, 1) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(session.queue.isEmpty());
    EXPECT_EQ(packedData(), content());
}

TEST_P(AnyFileName, SurvivesAJobListFile)
{
    const QString entry = fileNameFromBytes(source());
    const QString job = root.filePath(QStringLiteral("J.RZF"));
    ASSERT_TRUE(queue::WriteJobListFile(job, in, out, QStringLiteral("N"), {entry}));
    const std::optional<queue::JobListFile> back = queue::ReadJobListFile(job);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->entries(), QStringList{entry});
}

// The name reaches renzoku-batch as raw bytes: the shell's printf makes them from escapes.
TEST_P(AnyFileName, IsPackedByRenzokuBatchFromItsArguments)
{
    ASSERT_TRUE(writeBytes(source(), content()));
    QString escaped;
    for (char c : source())
        escaped += QStringLiteral("\\0%1").arg(unsigned(static_cast<unsigned char>(c)), 3, 8, QLatin1Char('0'));
    const QString profile = root.filePath(QStringLiteral("RENZOK.INI"));
    ASSERT_TRUE(writeFile(profile, "[Renzoku Win16]\r\nUCase=False\r\n"));
    // QProcess passes text arguments; the shell turns the escapes into the name's bytes.
    const QString script =
        QStringLiteral("exec \"$0\" --profile \"$1\" --mode filen --out \"$2\" \"$(printf '%b' \"$3\")\"");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, QStringLiteral(RENZOKU_BIN_DIR "/renzoku-batch"), profile, out, escaped});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.constData();
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    // The log shows the name as its own bytes.
    ASSERT_GE(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(GetParam().name)) << lines.first().constData();
    EXPECT_EQ(packedData(), content());
}

TEST_P(AnyFileName, IsPackedByRenzokuBatchFromAJobListFile)
{
    ASSERT_TRUE(writeBytes(source(), content()));
    const QString job = root.filePath(QStringLiteral("J.RZF"));
    ASSERT_TRUE(queue::WriteJobListFile(job, in, out, QStringLiteral("N"), {fileNameFromBytes(source())}));
    const QString profile = root.filePath(QStringLiteral("RENZOK.INI"));
    ASSERT_TRUE(writeFile(profile, "[Renzoku Win16]\r\nUCase=False\r\n"));
    BatchLaunch launch;
    launch.args = {QStringLiteral("--profile"), profile, QStringLiteral("--mode=filen"), job};
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    const BatchResult r = runBatch(launch);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(packedData(), content());
}

INSTANTIATE_TEST_SUITE_P(Names, AnyFileName, ::testing::ValuesIn(kOddNames),
                         [](const auto &info) { return std::string(info.param.label); });

// A folder and a work folder with a quote and a blank in their names work as well.
TEST_F(EngineTest, QuotesInTheDestinationAndTheWorkFolder)
{
    const QString odd = root.filePath(QStringLiteral("out \"q\""));
    const QString oddWork = root.filePath(QStringLiteral("work \"w\""));
    ASSERT_TRUE(QDir().mkpath(odd));
    ASSERT_TRUE(QDir().mkpath(oddWork));
    const QString a = file(QStringLiteral("a.txt"), "aaa");
    const QString profile = root.filePath(QStringLiteral("RENZOK.INI"));
    ASSERT_TRUE(
        writeFile(profile, (QStringLiteral("[Renzoku Win16]\r\nUCase=False\r\nDir_Tmp=") + oddWork + "\r\n").toUtf8()));
    BatchLaunch launch;
    launch.args = {QStringLiteral("--profile"),
                   profile,
                   QStringLiteral("--mode"),
                   QStringLiteral("normal"),
                   QStringLiteral("--name"),
                   QStringLiteral("say\"hi\""),
                   QStringLiteral("--out"),
                   odd,
                   a};
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    const BatchResult r = runBatch(launch);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lhasaData(QDir(odd).filePath(QStringLiteral("say\"hi\".LZH"))), QByteArray("aaa"));
}

// A job-list file a Linux editor wrote (UTF-8, no mark) and a profile edited by hand with
// its switches in quotes: the Japanese entries are found and the switches work.
TEST_F(EngineTest, RenzokuBatchReadsAUtf8JobListAndAQuotedProfileValue)
{
    const QString a = file(QStringLiteral("表ソ.txt"), "hyou"), b = file(QStringLiteral("ﾃｱ.txt"), "tea");
    const QString job = root.filePath(QStringLiteral("J.RZF"));
    ASSERT_TRUE(writeFile(job, (in + "\n" + out + "\nN\n" + a + "\n" + b + "\n").toUtf8()));
    const QString profile = root.filePath(QStringLiteral("RENZOK.INI"));
    ASSERT_TRUE(writeFile(profile, "[Renzoku Win16]\r\nUCase=False\r\nLzh_Opt=\"u -+ -a1 -o5\"\r\n"));
    BatchLaunch launch;
    launch.args = {QStringLiteral("--profile"), profile, job};
    launch.env.insert(QStringLiteral("RENZOKU_SYSTEM_DIR"), QStringLiteral(RENZOKU_SYSTEM_DIR_BUILD));
    const BatchResult r = runBatch(launch);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(r.out.size() - 1), QStringLiteral("renzoku-batch: 2 packed, 0 failed, 0 missing"));
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("表ソ.LZH"))), QByteArray("hyou"));
    EXPECT_EQ(lhasaData(QDir(out).filePath(QStringLiteral("ﾃｱ.LZH"))), QByteArray("tea"));
}

} // namespace
