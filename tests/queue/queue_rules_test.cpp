// The queue's rules: adding with the limit and the duplicate test, deleting, the run
// buttons and the archive name, Name_Check and NameInput.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "queue/job_session.h"
#include "scripted_prompts.h"
#include "test_files.h"

using renzoku::queue::JobSession;
using renzoku::testing::join;
using renzoku::testing::ScriptedPrompts;
using renzoku::testing::writeFile;

namespace {

// Drives a JobSession over real files in a temporary folder, with scripted prompts standing in for
// the user, and checks both the queue and the messages. The fixture creates the files to be found
// and can fill the queue directly, past the checks that AddFiles makes. Adding and deleting end in
// a refresh of the run buttons, which also clears the archive name once the queue is empty. Name
// checking is tested on its own and then through NameInput, which stores a name only if it passes.
const QString kFull = QStringLiteral("連続で実行できるファイル数は最大１０００までです。");

class QueueRules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Creates the file and returns its full path. AddFiles wants a folder and bare names, so
    // callers that use the result cut it after the last slash.
    QString make(const QString &name)
    {
        const QString path = join(dir.path(), name);
        EXPECT_TRUE(writeFile(path, "x"));
        return path;
    }
    // Appends straight to the queue, which tests neither the limit nor whether the file exists;
    // hence the made-up names.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            session.queue.append(QStringLiteral("/nowhere/F%1").arg(i));
    }
    QTemporaryDir dir;
    JobSession session;
    ScriptedPrompts prompts;
};

// From 998 there is room for n0 and n1. The third file meets the full queue and brings the
// message, and the remaining two add no further one.
TEST_F(QueueRules, AddsUntilTheLimitThenSaysSoOnce)
{
    fill(998);
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names << make(QStringLiteral("n%1.txt").arg(i)).section(QLatin1Char('/'), -1);
    EXPECT_EQ(session.AddFiles(dir.path(), names, prompts), 2);
    EXPECT_EQ(session.queue.count(), 1000);
    EXPECT_EQ(session.queue.entry(998), join(dir.path(), QStringLiteral("n0.txt")));
    EXPECT_EQ(session.queue.entry(999), join(dir.path(), QStringLiteral("n1.txt")));
    EXPECT_EQ(prompts.messages, QStringList{kFull});
}

// One real entry and 999 made-up ones make 1000. The limit is tested before the duplicate: in the
// other order the file would be skipped silently and no message would appear.
TEST_F(QueueRules, FullQueueRefusesEvenAFileAlreadyQueued)
{
    make(QStringLiteral("a.txt"));
    session.queue.append(join(dir.path(), QStringLiteral("a.txt")));
    fill(999);
    EXPECT_EQ(session.AddFiles(dir.path(), {QStringLiteral("a.txt")}, prompts), 0);
    EXPECT_EQ(session.queue.count(), 1000);
    EXPECT_EQ(prompts.messages, QStringList{kFull});
}

// Of the five names only the first kept.txt is added: the missing file, the hidden one, the folder
// and the repeated name are passed over without a message. The slash at the end of the folder must
// not be doubled in the entry.
TEST_F(QueueRules, SkipsSilentlyWhatTheSearchDoesNotFind)
{
    make(QStringLiteral("kept.txt"));
    make(QStringLiteral(".hidden"));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QStringList names{QStringLiteral("gone.txt"), QStringLiteral(".hidden"), QStringLiteral("folder"),
                            QStringLiteral("kept.txt"), QStringLiteral("kept.txt")};
    EXPECT_EQ(session.AddFiles(dir.path() + QLatin1Char('/'), names, prompts), 1);
    EXPECT_EQ(session.queue.entries(), QStringList{join(dir.path(), QStringLiteral("kept.txt"))});
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(QueueRules, EntriesKeepTheCaseTheFileSystemReports)
{
    // Paths keep their letter case here, so two names differing only in case are two files.
    make(QStringLiteral("Memo.txt"));
    make(QStringLiteral("MEMO.TXT"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    make(QStringLiteral("sub/Memo.txt"));
    session.AddFiles(dir.path(), {QStringLiteral("Memo.txt"), QStringLiteral("MEMO.TXT")}, prompts);
    // The same bare name from another folder is no duplicate, since whole paths are compared.
    session.AddFiles(join(dir.path(), QStringLiteral("sub")), {QStringLiteral("Memo.txt")}, prompts);
    EXPECT_EQ(session.queue.entries(),
              (QStringList{join(dir.path(), QStringLiteral("Memo.txt")), join(dir.path(), QStringLiteral("MEMO.TXT")),
                           join(dir.path(), QStringLiteral("sub/Memo.txt"))}));
}

TEST_F(QueueRules, RunButtonSetFollowsTheQueueAndClearsTheNameWhenEmpty)
{
    QList<bool> states;
    QObject::connect(&session, &JobSession::runButtonsChanged, [&](bool on) { states << on; });
    EXPECT_TRUE(session.runButtonsEnabled()); // before the first call
    session.ArchiveName = QStringLiteral("SET");
    session.AddFiles(dir.path(), {}, prompts); // nothing selected: the buttons are refreshed
    EXPECT_EQ(session.ArchiveName, QString());

    session.ArchiveName = QStringLiteral("SET");
    session.AddFiles(dir.path(), {make(QStringLiteral("a")).section(QLatin1Char('/'), -1)}, prompts);
    EXPECT_EQ(session.ArchiveName, QStringLiteral("SET")); // the name survives the adding
    session.DeleteSelected();                              // nothing selected
    EXPECT_EQ(session.queue.count(), 1);
    EXPECT_EQ(session.ArchiveName, QStringLiteral("SET"));
    session.queue.setSelected(0, true);
    session.DeleteSelected();
    EXPECT_TRUE(session.queue.isEmpty());
    EXPECT_EQ(session.ArchiveName, QString());
    EXPECT_FALSE(session.runButtonsEnabled());
    EXPECT_EQ(states, (QList<bool>{false, true, true, false}));
}

TEST_F(QueueRules, DeleteSelectedRemovesEverySelectedEntryInOrder)
{
    for (const char *e : {"A", "B", "C", "D", "E"})
        session.queue.append(QString::fromLatin1(e));
    for (int i : {0, 1, 3})
        session.queue.setSelected(i, true);
    session.queue.setCurrentIndex(3); // the caret on D
    session.DeleteSelected();
    EXPECT_EQ(session.queue.entries(), (QStringList{QStringLiteral("C"), QStringLiteral("E")}));
    EXPECT_EQ(session.queue.currentIndex(), 1); // D went: the caret moved to the next entry
    session.DeleteAll();
    EXPECT_TRUE(session.queue.isEmpty());
    EXPECT_FALSE(session.runButtonsEnabled());
}

struct NameCase {
    const char *name;
    const char *message; // nullptr: accepted
};

class NameCheck : public ::testing::TestWithParam<NameCase> {};

// "A\B C" has both faults but brings only the backslash message, so that test comes before the one
// for blanks. A slash gets the same message. The full-width blank is allowed, and so is 表ソ, whose
// CP932 bytes contain 0x5C: characters are tested, not bytes.
TEST_P(NameCheck, RefusesTheFirstFaultOnly)
{
    ScriptedPrompts prompts;
    const QString name = QString::fromUtf8(GetParam().name);
    const bool ok = renzoku::queue::Name_Check(name, prompts);
    if (GetParam().message) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(prompts.messages, QStringList{QString::fromUtf8(GetParam().message)});
    } else {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(prompts.messages.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NameCheck,
                         ::testing::Values(NameCase{"MY ARC", "ファイル名にはスペースは使用できません"},
                                           NameCase{"A\\B", "ファイル名には￥は使用できません"},
                                           NameCase{"A\\B C", "ファイル名には￥は使用できません"},
                                           // The separator typed first is named.
                                           NameCase{"sub/name", "ファイル名には/は使用できません"},
                                           NameCase{"a/b\\c", "ファイル名には/は使用できません"},
                                           NameCase{"a\\b/c", "ファイル名には￥は使用できません"},
                                           NameCase{"ＡＢ　ＣＤ", nullptr}, NameCase{"arc.v2", nullptr},
                                           NameCase{"表ソ", nullptr}));

// The four answers are a cancel, an empty text, a name with a blank and a valid name. The first
// three keep "old", and only the third brings a message. The preset is the name held when the
// prompt opens, so it is still "old" the fourth time.
TEST(NameInput, StoresAValidAnswerAsTypedAndKeepsTheNameOtherwise)
{
    JobSession session;
    ScriptedPrompts prompts;
    session.ArchiveName = QStringLiteral("old");
    prompts.inputAnswers = {ScriptedPrompts::kCancel, QString(), QStringLiteral("bad name"), QStringLiteral("new.Arc")};
    for (int i = 0; i < 3; ++i) {
        session.NameInput(prompts);
        EXPECT_EQ(session.ArchiveName, QStringLiteral("old"));
    }
    session.NameInput(prompts);
    EXPECT_EQ(session.ArchiveName, QStringLiteral("new.Arc"));
    EXPECT_EQ(prompts.inputPrompts.value(0), QStringLiteral("圧縮ファイル名を入力してください"));
    EXPECT_EQ(prompts.inputPresets, (QStringList{"old", "old", "old", "old"}));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("ファイル名にはスペースは使用できません")});
}

} // namespace
