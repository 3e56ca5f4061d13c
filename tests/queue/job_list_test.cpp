// Job-list files: the format, round trips, the original program's files, and a load
// that stops at the first failing step.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "queue/job_list_file.h"
#include "../platform/bad_files.h"
#include "scripted_prompts.h"
#include "test_files.h"

using namespace renzoku::queue;
using renzoku::testing::join;
using renzoku::testing::readFile;
using renzoku::testing::ScriptedPrompts;
using renzoku::testing::writeFile;

namespace {

// Panes that accept any folder unless told to refuse one, and record every step, so the
// tests see exactly where a load stopped.
class RecordingPanes : public Panes {
public:
    QString source = QStringLiteral("/src");
    QString destination = QStringLiteral("/dst");
    QString refuseDrive;  // a drive that is not ready
    QString refuseFolder; // a folder that is gone
    QStringList steps;

    QString sourceFolder() const override { return source; }
    QString destinationFolder() const override { return destination; }
    // The drive setters only record and answer; source and destination change in the folder
    // setters alone.
    bool setSourceDrive(const QString &p) override { return step(QStringLiteral("srcDrive"), p, refuseDrive); }
    bool setSourceFolder(const QString &p) override
    {
        // The right side of && runs only when step accepts the path, so a refused folder leaves
        // source as it was; the comma expression then yields true.
        return step(QStringLiteral("srcFolder"), p, refuseFolder) && (source = p, true);
    }
    bool setDestinationDrive(const QString &p) override { return step(QStringLiteral("dstDrive"), p, refuseDrive); }
    bool setDestinationFolder(const QString &p) override
    {
        return step(QStringLiteral("dstFolder"), p, refuseFolder) && (destination = p, true);
    }

private:
    // Records the step before deciding, so a refused step still appears as the last one in the
    // list, for example "srcDrive=/s".
    bool step(const QString &what, const QString &p, const QString &refused)
    {
        steps << what + QLatin1Char('=') + p;
        return p != refused;
    }
};

class JobList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = join(dir.path(), QStringLiteral("JOB.RZF"));
        session.JobFileName = file;
        // An entry and a name from before the load, so that a test can tell a replaced queue from
        // one left alone.
        session.queue.append(QStringLiteral("/old/entry"));
        session.ArchiveName = QStringLiteral("OLD");
    }
    // Writes the bytes as the job file and returns what JobLoad returned. It uses EXPECT because
    // the ASSERT macros need a function that returns void.
    bool load(const QByteArray &bytes)
    {
        EXPECT_TRUE(writeFile(file, bytes));
        return JobLoad(session, panes);
    }
    QTemporaryDir dir;
    QString file;
    JobSession session;
    RecordingPanes panes;
    ScriptedPrompts prompts;
};

// The bytes are CP932: the half-width name takes one byte per character, six in all, while 表 and ソ
// both end in 0x5C, the code of a backslash, and must come through unchanged.
TEST_F(JobList, SaveWritesThreeHeaderLinesThenTheEntries)
{
    session.queue.append(QStringLiteral("/データ/表ソ.txt"));
    session.ArchiveName = QStringLiteral("ｱｰｶｲﾌﾞ");
    ASSERT_TRUE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(file), QByteArray("/src\r\n/dst\r\n\xb1\xb0\xb6\xb2\xcc\xde\r\n/old/entry\r\n"
                                         "/\x83\x66\x81\x5b\x83\x5e/\x95\x5c\x83\x5c.txt\r\n"));
}

// An empty archive name still gets its own blank line. Without it the file would have two lines,
// which a load refuses, as the case "twoLines" shows.
TEST_F(JobList, EmptyQueueSavesExactlyThreeLinesAndLoadsEmpty)
{
    session.queue.clear();
    session.ArchiveName.clear();
    ASSERT_TRUE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(file), QByteArray("/src\r\n/dst\r\n\r\n"));
    // Gives the load something to remove; an empty queue afterwards then proves that it was
    // replaced.
    session.queue.append(QStringLiteral("/x"));
    ASSERT_TRUE(JobLoad(session, panes));
    EXPECT_TRUE(session.queue.isEmpty());
    session.RunButtonSet();
    EXPECT_FALSE(session.runButtonsEnabled());
}

TEST_F(JobList, ThousandEntriesRoundTripInOrder)
{
    session.queue.clear();
    QStringList entries;
    // The folder number falls while the file number rises, from /data/999/ファイル0.txt to
    // /data/0/ファイル999.txt, so a load that sorted the entries would be noticed.
    for (int i = 0; i < 1000; ++i)
        entries << QStringLiteral("/data/%1/ファイル%2.txt").arg(999 - i).arg(i);
    for (const QString &e : entries)
        session.queue.append(e);
    session.ArchiveName = QStringLiteral("BATCH");
    ASSERT_TRUE(JobSave(session, panes, prompts));
    session.queue.clear();
    session.ArchiveName.clear();
    ASSERT_TRUE(JobLoad(session, panes));
    EXPECT_EQ(session.queue.entries(), entries);
    // With entries in the queue this call leaves the archive name alone; with none it would clear
    // it.
    session.RunButtonSet();
    EXPECT_EQ(session.ArchiveName, QStringLiteral("BATCH"));
}

// The limit of 1000 and the duplicate test belong to AddFiles and do not apply to a load. The
// count is 1500 equal lines, a blank one, /last and another blank one: 1503. The final CR LF ends
// the last blank line and does not start a further entry.
TEST_F(JobList, LoadKeepsDuplicatesBlankLinesAndNoLimit)
{
    QByteArray bytes("/s\r\n/d\r\nNAME\r\n");
    for (int i = 0; i < 1500; ++i)
        bytes += "/same\r\n";
    bytes += "\r\n/last\r\n\r\n";
    ASSERT_TRUE(load(bytes));
    ASSERT_EQ(session.queue.count(), 1503);
    EXPECT_EQ(session.queue.entry(1499), QStringLiteral("/same"));
    EXPECT_EQ(session.queue.entry(1500), QString());
    EXPECT_EQ(session.queue.entry(1501), QStringLiteral("/last"));
    EXPECT_EQ(session.queue.entry(1502), QString());
    EXPECT_EQ(session.ArchiveName, QStringLiteral("NAME"));
    EXPECT_EQ(panes.steps, (QStringList{"srcDrive=/s", "srcFolder=/s", "dstDrive=/d", "dstFolder=/d"}));
}

// A name holding a slash or a backslash is replaced by an empty one, not by the previous "OLD",
// and the load still succeeds with its entries. The single entry after the second pass also shows
// that each load replaces the queue instead of adding to it.
TEST_F(JobList, AnArchiveNameThatLeavesTheFolderIsNotTaken)
{
    for (const QByteArray &name : {QByteArray("../../etc/cron"), QByteArray("sub\\x")}) {
        ASSERT_TRUE(load("/s\r\n/d\r\n" + name + "\r\n/e\r\n"));
        EXPECT_EQ(session.ArchiveName, QString()) << name.constData();
        EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/e")});
    }
}

// JobLoad itself takes the name even when no entries follow; it is the later RunButtonSet that
// clears it, because the queue is empty.
TEST_F(JobList, ANameWithoutEntriesIsLostToRunButtonSet)
{
    ASSERT_TRUE(load("/s\r\n/d\r\nNAME\r\n"));
    EXPECT_EQ(session.ArchiveName, QStringLiteral("NAME"));
    session.RunButtonSet();
    EXPECT_EQ(session.ArchiveName, QString());
}

struct StopCase {
    const char *name;
    QByteArray bytes;
    const char *refuseDrive;
    const char *refuseFolder;
    QStringList steps; // what the load did, in order
    // Also the result expected from JobLoad: true exactly when the queue was replaced.
    bool queueReplaced;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from JobList.
class JobLoadStops : public JobList, public ::testing::WithParamInterface<StopCase> {};

// The four pane steps run in a fixed order, and a refused one is the last. Pane changes already
// made are not undone: with the destination folder gone, the source is already /s. In "twoLines"
// all four steps pass, yet the load fails for want of the name line, and the queue and archive
// name stay.
TEST_P(JobLoadStops, AtTheFailingStepKeepingWhatWasDone)
{
    const StopCase &c = GetParam();
    panes.refuseDrive = QString::fromUtf8(c.refuseDrive);
    panes.refuseFolder = QString::fromUtf8(c.refuseFolder);
    EXPECT_EQ(load(c.bytes), c.queueReplaced);
    EXPECT_EQ(panes.steps, c.steps);
    if (c.queueReplaced) {
        EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/e")});
    } else {
        EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/old/entry")});
        EXPECT_EQ(session.ArchiveName, QStringLiteral("OLD"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobLoadStops,
    ::testing::Values(
        StopCase{"complete",
                 "/s\r\n/d\r\nN\r\n/e\r\n",
                 "",
                 "",
                 {"srcDrive=/s", "srcFolder=/s", "dstDrive=/d", "dstFolder=/d"},
                 true},
        StopCase{"sourceDriveNotReady", "/s\r\n/d\r\nN\r\n/e\r\n", "/s", "", {"srcDrive=/s"}, false},
        StopCase{"sourceFolderGone", "/s\r\n/d\r\nN\r\n/e\r\n", "", "/s", {"srcDrive=/s", "srcFolder=/s"}, false},
        StopCase{"destinationFolderGone",
                 "/s\r\n/d\r\nN\r\n/e\r\n",
                 "",
                 "/d",
                 {"srcDrive=/s", "srcFolder=/s", "dstDrive=/d", "dstFolder=/d"},
                 false},
        StopCase{
            "twoLines", "/s\r\n/d\r\n", "", "", {"srcDrive=/s", "srcFolder=/s", "dstDrive=/d", "dstFolder=/d"}, false},
        StopCase{"oneLine", "/s", "", "", {"srcDrive=/s", "srcFolder=/s"}, false},
        StopCase{"emptyFile", "", "", "", {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The load fails before the first pane step, so neither the panes nor the queue are touched.
TEST_F(JobList, AMissingFileChangesNothing)
{
    session.JobFileName = join(dir.path(), QStringLiteral("NONE.RZF"));
    EXPECT_FALSE(JobLoad(session, panes));
    EXPECT_TRUE(panes.steps.isEmpty());
    EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/old/entry")});
}

// Runs once for each kind of bad file in kEveryBadFile, on top of the old queue and name that
// JobList sets up.
class JobLoadUnreadable : public JobList, public ::testing::WithParamInterface<renzoku::testing::BadFile> {};

// The open dialog and the command line may name anything: what is not a regular text
// file within the bound stops the load at once, as a file that cannot be read.
TEST_P(JobLoadUnreadable, StopsAtOnceChangingNothing)
{
    session.JobFileName = join(dir.path(), QStringLiteral("BAD.RZF"));
    ASSERT_TRUE(renzoku::testing::makeBadFile(GetParam(), session.JobFileName));
    EXPECT_FALSE(JobLoad(session, panes));
    EXPECT_TRUE(panes.steps.isEmpty());
    EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/old/entry")});
    EXPECT_EQ(session.ArchiveName, QStringLiteral("OLD"));
    // JobLoad tells only that it failed; the reason comes from ReadJobListFile. Only the start of
    // the text is compared, so whatever follows the expected reason is left open.
    QString why;
    EXPECT_FALSE(ReadJobListFile(session.JobFileName, &why).has_value());
    EXPECT_TRUE(why.startsWith(QString::fromUtf8(renzoku::testing::badFileReason(GetParam())))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, JobLoadUnreadable, ::testing::ValuesIn(renzoku::testing::kEveryBadFile),
                         [](const auto &info) { return std::string(renzoku::testing::badFileName(info.param)); });

TEST_F(JobList, TheOriginalProgramsFileOpensUnchanged)
{
    // Written by hand as the original wrote it: CP932, CR LF, Windows paths.
    session.JobFileName = QStringLiteral(RENZOKU_TEST_DATA "/engine/original.rzf");
    // Windows paths pass here because RecordingPanes accepts any folder, and a load takes the
    // entries as text without looking for the files.
    ASSERT_TRUE(JobLoad(session, panes));
    EXPECT_EQ(panes.source, QStringLiteral("C:\\データ\\表"));
    EXPECT_EQ(panes.destination, QStringLiteral("D:\\"));
    EXPECT_EQ(session.ArchiveName, QStringLiteral("ｱｰｶｲﾌﾞ"));
    EXPECT_EQ(session.queue.entries(),
              (QStringList{QStringLiteral("C:\\データ\\表\\ソフト.TXT"), QStringLiteral("C:\\DOC\\MEMO.TXT"),
                           QStringLiteral("C:\\ＦＵＬＬ\\①～.DOC")}));
}

// The answers are used up in order: the no leaves "keep" in place and makes the save return false,
// the yes lets the second save write. The question is asked anew for each save.
TEST_F(JobList, OverwriteAsksWithHalfWidthKatakanaAndNoWritesNothing)
{
    ASSERT_TRUE(writeFile(file, "keep\r\n"));
    prompts.yesNoAnswers = {false, true};
    EXPECT_FALSE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(file), QByteArray("keep\r\n"));
    EXPECT_TRUE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(file), QByteArray("/src\r\n/dst\r\nOLD\r\n/old/entry\r\n"));
    const QString q = QStringLiteral("ﾌｧｲﾙが存在しています。上書きしてよろしいですか。");
    EXPECT_EQ(prompts.questions, (QStringList{q, q}));
}

// No answer is scripted here. The question must still be asked for a dot file, and the save must
// come back false with the file untouched.
TEST_F(JobList, AHiddenFileIsNotReplacedUnasked)
{
    session.JobFileName = join(dir.path(), QStringLiteral(".job.rzf"));
    ASSERT_TRUE(writeFile(session.JobFileName, "mine\r\n"));
    EXPECT_FALSE(JobSave(session, panes, prompts));
    EXPECT_EQ(readFile(session.JobFileName), QByteArray("mine\r\n"));
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("ﾌｧｲﾙが存在しています。上書きしてよろしいですか。")});
}

// A job list that cannot be written says so, as a log does: a failure is never silent.
TEST_F(JobList, AFailedSaveSaysSoAndChangesNothing)
{
    session.JobFileName = join(dir.path(), QStringLiteral("missing/JOB.RZF"));
    EXPECT_FALSE(JobSave(session, panes, prompts));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("セーブできませんでした")});
    EXPECT_EQ(session.queue.entries(), QStringList{QStringLiteral("/old/entry")});
}

// One character outside CP932, here é or the emoji, turns the whole file into UTF-8 with a byte
// order mark, header lines included. The load must then give back the same entries, which shows
// that it tells the two encodings apart.
TEST_F(JobList, NamesCp932LacksSurviveAsUtf8)
{
    session.queue.append(QStringLiteral("/home/ann/café 😀.txt"));
    ASSERT_TRUE(JobSave(session, panes, prompts));
    EXPECT_TRUE(readFile(file).startsWith("\xEF\xBB\xBF/src\r\n"));
    session.queue.clear();
    ASSERT_TRUE(JobLoad(session, panes));
    EXPECT_EQ(session.queue.entries(),
              (QStringList{QStringLiteral("/old/entry"), QStringLiteral("/home/ann/café 😀.txt")}));
}

} // namespace
