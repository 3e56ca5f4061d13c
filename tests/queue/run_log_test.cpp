// The run log's 30000 rule, Log Copy and Log Save.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "queue/log_file.h"
#include "queue/run_log.h"
#include "scripted_prompts.h"
#include "test_files.h"

using renzoku::queue::LogCopyText;
using renzoku::queue::LogSave;
using renzoku::queue::RunLog;
using renzoku::testing::join;
using renzoku::testing::readFile;
using renzoku::testing::ScriptedPrompts;
using renzoku::testing::writeFile;

namespace {

// Feeds lines to a RunLog and checks how it drops the oldest, how its current index moves, and how
// its text leaves it, as a string for copying or as a file. LogSave is followed through its
// outcomes: nothing to save, an existing file with the user's yes or no, a successful write in
// CP932 or UTF-8, and a failed write with its message.
const QString kOverwrite = QStringLiteral("ファイルが存在しています。上書きしてよろしいですか。");
const QString kFailed = QStringLiteral("セーブできませんでした");

TEST(RunLog, ThirtyThousandAndThreeLinesKeepTheNewest30002)
{
    RunLog log;
    int removed = 0;
    QObject::connect(&log, &RunLog::firstLineRemoved, [&] { ++removed; });
    for (int i = 1; i <= 30003; ++i)
        log.AddExec(QString::number(i));
    EXPECT_EQ(log.count(), 30002);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(log.line(0), QStringLiteral("2"));
    EXPECT_EQ(log.line(30001), QStringLiteral("30003"));
    EXPECT_EQ(log.currentIndex(), 30001);
    log.AddExec(QStringLiteral("next"));
    EXPECT_EQ(log.count(), 30002);
    EXPECT_EQ(log.line(0), QStringLiteral("3"));
    EXPECT_EQ(log.line(30001), QStringLiteral("next"));
}

TEST(RunLog, TheCurrentIndexIsTheMeasureOfTheLength)
{
    // A line selected between runs moves the newest line's index: the new line is still
    // appended at the end, and the selection follows the remembered position plus one.
    RunLog log;
    for (const char *s : {"a", "b", "c"})
        log.AddExec(QString::fromLatin1(s));
    EXPECT_EQ(log.currentIndex(), 2);
    log.setCurrentIndex(0);
    // The selection moves from 0 to 1, though "d" stands at index 3. The length rule goes by this
    // index too, so a line selected earlier also delays the dropping of old lines.
    log.AddExec(QStringLiteral("d"));
    EXPECT_EQ(log.lines(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(log.currentIndex(), 1);
    // Clearing sets the index back to -1, and the next line, at -1 plus one, is again number 0.
    log.clear();
    EXPECT_EQ(log.currentIndex(), -1);
    log.AddExec(QStringLiteral("first"));
    EXPECT_EQ(log.currentIndex(), 0);
}

// The last line gets its CR LF too, so an empty log gives an empty string and not a lone line end.
TEST(LogCopy, EveryLineEndsInCrLf)
{
    RunLog log;
    EXPECT_EQ(LogCopyText(log), QString());
    log.AddExec(QStringLiteral("[ /a/b ]"));
    log.AddExec(QStringLiteral("　圧縮中です"));
    EXPECT_EQ(LogCopyText(log), QStringLiteral("[ /a/b ]\r\n　圧縮中です\r\n"));
}

class LogSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log.AddExec(QStringLiteral("[ /データ/表ソ.txt ]"));
        log.AddExec(QStringLiteral("　圧縮ﾌｧｲﾙ格納先が書き込みできません"));
        file = join(dir.path(), QStringLiteral("RUN.LOG"));
    }
    QTemporaryDir dir;
    RunLog log;
    ScriptedPrompts prompts;
    QString file;
};

// Full-width characters take two bytes and the half-width ﾌｧｲﾙ one each (CC A7 B2 D9). The file
// does not exist yet, so nothing is asked.
TEST_F(LogSaveTest, WritesCp932WithCrLf)
{
    EXPECT_TRUE(LogSave(log, file, prompts));
    const QByteArray expected = QByteArray("[ /\x83\x66\x81\x5b\x83\x5e/\x95\x5c\x83\x5c.txt ]\r\n") +
                                QByteArray("\x81\x40\x88\xb3\x8f\x6b\xcc\xa7\xb2\xd9\x8a\x69\x94\x5b\x90\xe6"
                                           "\x82\xaa\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc5\x82\xab\x82\xdc"
                                           "\x82\xb9\x82\xf1\r\n");
    EXPECT_EQ(readFile(file), expected);
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// A single line that CP932 cannot hold changes the encoding of the whole file, including the two
// lines from SetUp that would have fitted.
TEST_F(LogSaveTest, TextCp932LacksGoesAsUtf8WithBom)
{
    log.AddExec(QStringLiteral("[ /café/😀.txt ]"));
    EXPECT_TRUE(LogSave(log, file, prompts));
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith(QStringLiteral("[ /café/😀.txt ]\r\n").toUtf8()));
}

// A no is not a failure: the result is false, but the failure message stays away. The second call
// asks again and, after the yes, replaces the old content.
TEST_F(LogSaveTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    ASSERT_TRUE(writeFile(file, "old\r\n"));
    prompts.yesNoAnswers = {false, true};
    EXPECT_FALSE(LogSave(log, file, prompts));
    EXPECT_EQ(readFile(file), QByteArray("old\r\n"));
    EXPECT_TRUE(LogSave(log, file, prompts));
    EXPECT_TRUE(readFile(file).startsWith("[ /"));
    EXPECT_EQ(prompts.questions, (QStringList{kOverwrite, kOverwrite}));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// With no answer scripted, the save must ask about the dot file, return false and leave it as it
// is.
TEST_F(LogSaveTest, AHiddenFileIsNotReplacedUnasked)
{
    const QString hidden = join(dir.path(), QStringLiteral(".run.log"));
    ASSERT_TRUE(writeFile(hidden, "mine\r\n"));
    EXPECT_FALSE(LogSave(log, hidden, prompts));
    EXPECT_EQ(readFile(hidden), QByteArray("mine\r\n"));
    EXPECT_EQ(prompts.questions, QStringList{kOverwrite});
}

// An empty log gives false without a question, a message or a file, so false alone does not mean
// that a write failed.
TEST_F(LogSaveTest, EmptyLogWritesNothingAndSaysNothing)
{
    RunLog empty;
    EXPECT_FALSE(LogSave(empty, file, prompts));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.questions.isEmpty());
}

// Here the write itself fails, and unlike a failed JobSave it is reported to the user.
TEST_F(LogSaveTest, AFolderThatDoesNotExistFailsWithTheMessage)
{
    EXPECT_FALSE(LogSave(log, join(dir.path(), QStringLiteral("missing/RUN.LOG")), prompts));
    EXPECT_EQ(prompts.messages, QStringList{kFailed});
}

} // namespace
