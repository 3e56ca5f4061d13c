// frmMain's job queue: the add, delete and folder buttons, files dropped onto the
// queue, and the archive-name prompt.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "queue/file_search.h"
#include "ui/main_window.h"
#include "ui/text/path_names.h"

namespace renzoku::ui {

namespace {

// The status bar's note on files the add buttons or a drop passed over.
constexpr const char *kPassedOver = "追加しなかったファイル: %1（%2）";
constexpr const char *kAndMore = " ほか %1 件";
constexpr const char *kNotFound = "見つかりません";
constexpr const char *kHiddenLeftOut =
    "隠しファイルです。オプションの「隠し・システム属性ファイルも圧縮する」で追加できます";
constexpr const char *kNotAFile = "通常のファイルではありません";

// The hourglass for the length of one handler.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Passes every prompt on and notes whether the queue-full message was shown, so that a
// drop from several folders reports the limit once, as one click of an add button does.
class LimitWatch : public platform::UserPrompts {
public:
    explicit LimitWatch(platform::UserPrompts &inner)
        : m_inner(inner)
    {}
    void message(const QString &text) override
    {
        if (text == QString::fromUtf8(queue::kQueueFullMessage))
            full = true;
        m_inner.message(text);
    }
    bool askYesNo(const QString &text) override { return m_inner.askYesNo(text); }
    std::optional<QString> inputBox(const QString &prompt, const QString &preset) override
    {
        return m_inner.inputBox(prompt, preset);
    }
    bool full = false;

private:
    platform::UserPrompts &m_inner;
};

} // namespace

void frmMain::RunButtonSet()
{
    m_session.RunButtonSet();
}

void frmMain::NameInput()
{
    m_session.NameInput(m_prompts);
}

bool frmMain::addAndNote(const QString &folder, const QStringList &names, platform::UserPrompts &prompts,
                         QStringList &passedOver)
{
    LimitWatch watch(prompts);
    const bool hidden = m_settings.Hiddn != 0;
    m_session.AddFiles(folder, names, watch, hidden);
    if (watch.full)
        return false;
    const QDir dir(folder);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        if (queue::OrdinaryFileFound(info.filePath(), hidden))
            continue;
        const char *why = !info.exists() && !info.isSymLink()      ? kNotFound
                          : platform::FileList::isHiddenFile(info) ? kHiddenLeftOut
                                                                   : kNotAFile;
        passedOver.append(QString::fromUtf8(kPassedOver).arg(name, QString::fromUtf8(why)));
    }
    return true;
}

void frmMain::notePassedOver(const QStringList &passedOver)
{
    if (passedOver.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    QString text = passedOver.first();
    if (passedOver.size() > 1)
        text += QString::fromUtf8(kAndMore).arg(passedOver.size() - 1);
    statusBar()->showMessage(text);
}

void frmMain::addFiles(bool selectedOnly)
{
    WaitCursor wait;
    QStringList names;
    for (int i = 0; i < flbFileIn->count(); ++i) {
        if (!selectedOnly || flbFileIn->isSelected(i))
            names.append(flbFileIn->fileName(i));
    }
    QStringList passedOver;
    addAndNote(dlbDirIn->path(), names, m_prompts, passedOver);
    notePassedOver(passedOver);
    flbFileIn->clearSelection();
}

void frmMain::btnOneAdd_Click()
{
    addFiles(true);
}

void frmMain::btnAllAdd_Click()
{
    addFiles(false);
}

void frmMain::btnOneDel_Click()
{
    m_session.DeleteSelected();
}

void frmMain::btnAllDel_Click()
{
    m_session.DeleteAll();
}

void frmMain::btnDirCopy_Click()
{
    const queue::JobQueue &q = m_session.queue;
    if (q.isEmpty() || q.currentIndex() < 0 || q.currentIndex() >= q.count())
        return;
    const QString folder = text::FolderOfPath(q.entry(q.currentIndex()));
    setSourceDrive(folder);
    setSourceFolder(folder);
}

void frmMain::addDroppedFiles(const QStringList &paths)
{
    if (m_running || paths.isEmpty())
        return;
    WaitCursor wait;
    QStringList passedOver;
    // Consecutive files of one folder go in one step, in the order they were dropped; a
    // dropped folder gives its files as the source file list shows them (what "≫" adds
    // there), not those of its sub-folders.
    int i = 0;
    bool more = true;
    while (i < paths.size() && more) {
        const QFileInfo first(paths[i]);
        if (first.isDir()) {
            ++i;
            more = addAndNote(first.absoluteFilePath(), filesListedIn(first.absoluteFilePath()), m_prompts, passedOver);
            continue;
        }
        const QString folder = first.absolutePath();
        QStringList names;
        while (i < paths.size() && !QFileInfo(paths[i]).isDir() && QFileInfo(paths[i]).absolutePath() == folder)
            names.append(QFileInfo(paths[i++]).fileName());
        more = addAndNote(folder, names, m_prompts, passedOver);
    }
    notePassedOver(passedOver);
}

QStringList frmMain::filesListedIn(const QString &folder) const
{
    platform::FileList list;
    list.setShowHidden(m_settings.Hiddn != 0);
    list.setShowSystem(m_settings.Hiddn != 0);
    list.setPath(folder);
    return list.fileNames();
}

void frmMain::mnuName_Click()
{
    NameInput();
}

} // namespace renzoku::ui
