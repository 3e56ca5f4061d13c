// The file managers' context-menu entries, as installed (cmake --install into a temporary
// prefix): each entry's Exec line is expanded for selected files with blanks, Japanese
// characters, a double quote and a "$" in their names, by the rules of the file manager that
// reads it (the desktop-entry rules for Dolphin's service menu and Thunar's Send To, Nemo's
// own quoting for its actions). "Renzokuで圧縮" must hand the window exactly those names, and
// the window must queue them; "Kolvex圧縮" must pack each into an archive of its own in its
// folder and print the run's summary.
#include <QProcess>
#include <QRegularExpression>

#include <map>

#include "ui/window_fixture.h"

namespace {

using Groups = std::map<QString, std::map<QString, QString>>;

// A key file: [group] headers and key=value lines, the value escapes of the desktop-entry
// format (\s \n \t \r \\) undone.
Groups readKeyFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    Groups groups;
    QString group;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            groups[group];
        } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && !line.startsWith(QLatin1Char('#'))) {
            QString value;
            const QString raw = line.mid(eq + 1);
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
                    const QChar c = raw[++i];
                    value += c == QLatin1Char('s')   ? QStringLiteral(" ")
                             : c == QLatin1Char('n') ? QStringLiteral("\n")
                             : c == QLatin1Char('t') ? QStringLiteral("\t")
                             : c == QLatin1Char('r') ? QStringLiteral("\r")
                                                     : QString(c);
                } else {
                    value += raw[i];
                }
            }
            groups[group][line.left(eq)] = value;
        }
    }
    return groups;
}

// Words of a command line: blanks separate them; "..." quotes with \ before " ` $ \ (and, as
// GLib's shell parser also takes it, newline), '...' quotes literally, and \ outside quotes
// takes the next character. `fieldList` (%F) standing alone as a word becomes `files`, one word
// each (desktop-entry rules); Nemo has replaced it in the text before.
QStringList splitCommandLine(const QString &line, const QStringList &files = {})
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            for (++i; i < line.size() && line[i] != QLatin1Char('"'); ++i) {
                if (line[i] == QLatin1Char('\\') && i + 1 < line.size() &&
                    QStringLiteral("\"`$\\\n").contains(line[i + 1]))
                    ++i;
                word += line[i];
            }
        } else if (c == QLatin1Char('\'')) {
            for (++i; i < line.size() && line[i] != QLatin1Char('\''); ++i)
                word += line[i];
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    QStringList out;
    for (const QString &w : words) {
        if (w == QLatin1String("%F"))
            out << files;
        else
            out << QString(w).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return out;
}

// Nemo: %F becomes the paths, each in the action's Quote (double: a " in a path gets a \),
// separated by blanks; the text is then split as GLib's shell parser does.
QStringList expandNemo(const QString &exec, const QString &quote, const QStringList &files)
{
    EXPECT_EQ(quote, QStringLiteral("double")) << "the names would split without it";
    QStringList quoted;
    for (QString f : files)
        quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
    return splitCommandLine(QString(exec).replace(QLatin1String("%F"), quoted.join(QLatin1Char(' '))));
}

struct Entry {
    const char *file; // below <prefix>/share
    const char *group;
    bool nemo;
    bool kolvex; // false: queues in the window
};

const Entry kEntries[] = {
    {"kio/servicemenus/renzoku.desktop", "Desktop Action renzokuQueue", false, false},
    {"kio/servicemenus/renzoku.desktop", "Desktop Action renzokuKolvex", false, true},
    {"nemo/actions/renzoku-queue.nemo_action", "Nemo Action", true, false},
    {"nemo/actions/renzoku-kolvex.nemo_action", "Nemo Action", true, true},
    {"Thunar/sendto/renzoku-queue.desktop", "Desktop Entry", false, false},
    {"Thunar/sendto/renzoku-kolvex.desktop", "Desktop Entry", false, true},
};

class FileManagerEntry : public renzoku::test::WindowTest, public ::testing::WithParamInterface<Entry> {
protected:
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir;
        QProcess install;
        install.start(QStringLiteral(CMAKE_COMMAND_PATH),
                      {QStringLiteral("--install"), QStringLiteral(RENZOKU_BUILD_DIR), QStringLiteral("--prefix"),
                       prefix->path()});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    // The selected files: one folder, names a shell or a file manager could split or expand.
    QStringList makeFiles()
    {
        const QString folder = root + QStringLiteral("/受信 箱");
        QDir().mkpath(folder);
        QStringList files;
        int i = 0;
        for (const char *name : {"報告 2027年 1月.txt", "my notes.txt", "say \"hi\".txt", "cost $HOME.txt"}) {
            const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("contents of file ") + QByteArray::number(++i) + QByteArray(2000, 'x'));
            files << path;
        }
        return files;
    }

    static QTemporaryDir *prefix;
};

QTemporaryDir *FileManagerEntry::prefix = nullptr;

TEST_P(FileManagerEntry, HandsOverTheSelectedNamesWhole)
{
    ASSERT_NE(prefix, nullptr);
    const Entry &e = GetParam();
    const Groups groups = readKeyFile(prefix->filePath(QStringLiteral("share/") + QString::fromLatin1(e.file)));
    ASSERT_TRUE(groups.count(QString::fromLatin1(e.group))) << e.group;
    const auto &keys = groups.at(QString::fromLatin1(e.group));
    const QString name = keys.count(QStringLiteral("Name")) ? keys.at(QStringLiteral("Name")) : QString();
    EXPECT_EQ(name, e.kolvex ? QStringLiteral("Kolvex圧縮 (このフォルダへ)") : QStringLiteral("Renzokuで圧縮"));
    ASSERT_TRUE(keys.count(QStringLiteral("Exec")));
    const QString exec = keys.at(QStringLiteral("Exec"));

    const QStringList files = makeFiles();
    QStringList argv =
        e.nemo ? expandNemo(exec, keys.count(QStringLiteral("Quote")) ? keys.at(QStringLiteral("Quote")) : QString(),
                            files)
               : splitCommandLine(exec, files);
    ASSERT_GE(argv.size(), 1);
    EXPECT_EQ(argv.mid(1), files) << exec.toStdString();
    if (!e.kolvex) {
        EXPECT_EQ(argv[0], QStringLiteral("renzoku"));
        // The window queues exactly those names, asking nothing.
        ASSERT_TRUE(start(argv.mid(1)));
        EXPECT_EQ(window->session().queue.entries(), files);
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(prompts.messages.isEmpty());
        return;
    }
    // The helper's installed path, moved with the prefix the test installed into.
    ASSERT_TRUE(argv[0].startsWith(QStringLiteral(RENZOKU_INSTALL_PREFIX "/"))) << argv[0].toStdString();
    const QString helper = prefix->path() + argv[0].mid(qsizetype(sizeof RENZOKU_INSTALL_PREFIX) - 1);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY")); // no notification: the summary is read from stdout
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("RENZOKU_PROFILE"), profilePath);
    run.setProcessEnvironment(env);
    run.start(helper, argv.mid(1));
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString() << run.readAllStandardError().toStdString();
    EXPECT_EQ(out, QStringLiteral("renzoku-batch: 4 packed, 0 failed, 0 missing\n"));
    // One archive per file, in the files' own folder, holding that file's bytes.
    const QDir folder{QFileInfo(files.first()).path()};
    const QStringList archives = folder.entryList({QStringLiteral("*.LZH"), QStringLiteral("*.lzh")}, QDir::Files);
    EXPECT_EQ(archives.size(), files.size()) << archives.join(QLatin1Char('|')).toStdString();
    for (const QString &f : files) {
        const QString base = QFileInfo(f).completeBaseName();
        const QStringList match = archives.filter(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(base) + QStringLiteral("\\.LZH$"),
                               QRegularExpression::CaseInsensitiveOption));
        ASSERT_EQ(match.size(), 1) << f.toStdString();
        QProcess print;
        print.start(prefix->filePath(QStringLiteral("bin/unlha")), {QStringLiteral("p"), folder.filePath(match[0])});
        ASSERT_TRUE(print.waitForFinished(60000));
        QFile original(f);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(print.readAllStandardOutput(), original.readAll()) << f.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Installed, FileManagerEntry, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry> &i) {
                             QString n = QString::fromLatin1(i.param.file).section(QLatin1Char('/'), 0, 0) +
                                         (i.param.kolvex ? QStringLiteral("_kolvex") : QStringLiteral("_queue"));
                             return n.toStdString();
                         });

} // namespace
