// frmMain's job queue: the add, delete and folder buttons, files dropped onto the
// queue, and the archive-name prompt.
#include <QApplication>
#include <QFileInfo>

#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "ui/main_window.h"
#include "ui/text/path_names.h"

namespace renzoku::ui {

namespace {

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

void frmMain::addFiles(bool selectedOnly)
{
    WaitCursor wait;
    QStringList names;
    for (int i = 0; i < flbFileIn->count(); ++i) {
        if (!selectedOnly || flbFileIn->isSelected(i))
            names.append(flbFileIn->fileName(i));
    }
    m_session.AddFiles(dlbDirIn->path(), names, m_prompts);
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
    LimitWatch prompts(m_prompts);
    // Consecutive files of one folder go in one step, in the order they were dropped.
    int i = 0;
    while (i < paths.size() && !prompts.full) {
        const QString folder = QFileInfo(paths[i]).absolutePath();
        QStringList names;
        while (i < paths.size() && QFileInfo(paths[i]).absolutePath() == folder)
            names.append(QFileInfo(paths[i++]).fileName());
        m_session.AddFiles(folder, names, prompts);
    }
}

void frmMain::mnuName_Click()
{
    NameInput();
}

} // namespace renzoku::ui
