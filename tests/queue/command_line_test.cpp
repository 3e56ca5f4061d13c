// The files and the job-list file named on the command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "queue/command_line.h"
#include "test_files.h"

using renzoku::queue::JobQueue;
using renzoku::queue::ParseCommandLine;
using renzoku::testing::writeFile;

namespace {

struct LineCase {
    const char *name;
    QStringList arguments; // each one whole; "%" stands for the test folder + "/", the current directory
    bool result;
    const char *jobFile; // "%"-relative, "" for none
    QStringList queued;  // "%"-relative
};

class CommandLine : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *f : {"a", "b.RZF", "c", "d.rzf", "My Report.txt", "Report.txt", "q\"uote\"", "\"c\""})
            ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(f)), "x"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        base = QDir::currentPath(); // as the process reports it, links resolved
    }
    void TearDown() override { QDir::setCurrent(previous); }
    QString expand(const QString &s) const { return QString(s).replace(QLatin1Char('%'), base + QLatin1Char('/')); }
    QTemporaryDir dir;
    QString previous;
    QString base;
};

TEST_P(CommandLine, QueuesExistingFilesOrNamesAJobListFile)
{
    const LineCase &c = GetParam();
    JobQueue queue;
    QString jobFile;
    QStringList arguments;
    for (const QString &a : c.arguments)
        arguments << expand(a);
    EXPECT_EQ(ParseCommandLine(arguments, queue, jobFile), c.result);
    EXPECT_EQ(jobFile, expand(QString::fromUtf8(c.jobFile)));
    QStringList expected;
    for (const QString &q : c.queued)
        expected << expand(q);
    EXPECT_EQ(queue.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    ::testing::Values(
        LineCase{"twoFiles", {"%a", "%c"}, true, "", {"%a", "%c"}},
        LineCase{"sameFileTwice", {"%a", "%a"}, true, "", {"%a", "%a"}},
        LineCase{"emptyArgumentsSkipped", {"%a", "", "%c", ""}, true, "", {"%a", "%c"}},
        LineCase{"folderAndMissingIgnored", {"%folder", "%nothing", "%c"}, true, "", {"%c"}},
        LineCase{"jobFileDiscardsEarlierFiles", {"%a", "%b.RZF", "%c"}, false, "%b.RZF", {}},
        LineCase{"jobFileExtensionInAnyCase", {"%d.rzf"}, false, "%d.rzf", {}},
        LineCase{"missingJobFileIsIgnored", {"%none.RZF", "%a"}, true, "", {"%a"}},
        // An argument is one name: a blank inside it is not a separator, and the part
        // behind the blank is not looked at even where such a file exists.
        LineCase{"blankInsideAName", {"%My Report.txt"}, true, "", {"%My Report.txt"}},
        LineCase{"twoNamesInOneArgumentAreOneName", {"%a %c"}, true, "", {}},
        // A double quote is a character of the name like any other.
        LineCase{"doubleQuoteInsideAName", {"%a", "%q\"uote\"", "%\"c\""}, true, "", {"%a", "%q\"uote\"", "%\"c\""}},
        LineCase{"quotedNameThatDoesNotExist", {"\"%a\""}, true, "", {}},
        // A relative name becomes its full path, so that its archive has a name; an
        // absolute one is kept as given, and so is a relative job-list file.
        LineCase{"bareNamesQueuedAsFullPaths", {"a", "c"}, true, "", {"%a", "%c"}},
        LineCase{"relativePathsQueuedAsFullPaths", {"./a", "folder/../c"}, true, "", {"%a", "%c"}},
        LineCase{"absolutePathKeptAsGiven", {"%folder/../a"}, true, "", {"%folder/../a"}},
        LineCase{"relativeJobFileKeptAsGiven", {"a", "b.RZF"}, false, "b.RZF", {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
