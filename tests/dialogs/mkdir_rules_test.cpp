// CheckDirName and the path of the folder to create.
#include <QStringList>
#include <gtest/gtest.h>

#include "dialogs/mkdir_rules.h"
#include "qt_printers.h"
#include "platform/user_prompts.h"

using namespace renzoku;
using namespace renzoku::dialogs;

namespace {

class Recorder : public platform::UserPrompts {
public:
    void message(const QString &text) override { texts << text; }
    bool askYesNo(const QString &) override { return true; }
    std::optional<QString> inputBox(const QString &, const QString &) override { return {}; }
    QStringList texts;
};

} // namespace

TEST(CheckDirName, SeparatorFirstThenBlank)
{
    const QString blank = QString::fromUtf8(kMkdirBlankMessage);
    const QString yen = QString::fromUtf8(kMkdirSeparatorMessage);
    // The separator typed first is the one named: "/" as typed, the backslash as "￥".
    const QString slash = QStringLiteral("ディレクトリ名には/は使用できません");
    struct Case {
        const char *name;
        bool ok;
        QString message; // empty: none
    };
    const Case cases[] = {
        {"NEWDIR", true, {}},     {"新しいフォルダ", true, {}},
        {"ﾃﾞｨﾚｸﾄﾘ", true, {}},    {"表ソ", true, {}}, // trail bytes 0x5C in Shift-JIS are not separators
        {"NEW/", true, {}},                           // a separator only at the very end
        {"NEW\\", true, {}},      {"/", true, {}},    // accepted here; the creation fails
        {"A/B", false, slash},    {"A\\B", false, yen},
        {"/A", false, slash},     {"A//", false, slash}, // the first separator is not the last character
        {"A/B\\C", false, slash}, {"A\\B/C", false, yen},
        {"A B", false, blank},    {" ", false, blank},
        {"A B/", false, blank},   {"A/B C", false, slash}, // both faults: the separator's message only
        {"A　B", true, {}},                                // a full-width blank is not tested
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder prompts;
        EXPECT_EQ(CheckDirName(QString::fromUtf8(c.name), prompts), c.ok);
        EXPECT_EQ(prompts.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST(CheckDirName, MessagesAreTheExactTexts)
{
    EXPECT_EQ(QString::fromUtf8(kMkdirBlankMessage), QStringLiteral("ディレクトリ名にはスペースは使用できません"));
    EXPECT_EQ(QString::fromUtf8(kMkdirSeparatorMessage), QStringLiteral("ディレクトリ名には￥は使用できません"));
    EXPECT_EQ(QString::fromUtf8(kMkdirFailedMessage), QStringLiteral("ﾃﾞｨﾚｸﾄﾘは作成できませんでした。"));
}

TEST(MkdirPath, JoinsWithOneSeparatorAndDropsATrailingOne)
{
    struct Case {
        const char *target, *name;
        char sep;
        const char *path;
    };
    const Case cases[] = {
        {"C:\\DATA", "NEW", '\\', "C:\\DATA\\NEW"},
        {"C:\\", "NEW", '\\', "C:\\NEW"}, // a drive root: no second separator
        {"C:\\DATA", "NEW\\", '\\', "C:\\DATA\\NEW"},
        {"C:\\DATA", "\\", '\\', "C:\\DATA\\"}, // one separator: the folder itself, fails
        {"/home/u/Out", "new", '/', "/home/u/Out/new"},
        {"/", "new", '/', "/new"},
        {"/home/u/Out", "new/", '/', "/home/u/Out/new"},
        {"/home/u/Out", "/", '/', "/home/u/Out/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MkdirPath(QString::fromUtf8(c.target), QString::fromUtf8(c.name), QLatin1Char(c.sep)),
                  QString::fromUtf8(c.path))
            << c.target << " + " << c.name;
}
