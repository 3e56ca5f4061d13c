// frmMain's two sides and the queue beside them: the drive, directory and file lists,
// the copy buttons, the add/delete/folder buttons, dropped files, the archive-name
// prompt, and the job-list and log menus.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "queue/job_list_file.h"
#include "queue/log_file.h"
#include "ui/main_window.h"
#include "ui/queue_view.h"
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
    explicit LimitWatch(platform::UserPrompts &inner) : m_inner(inner) {}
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

bool dialogResultCounts(const std::optional<QString> &result)
{
    return result.has_value() && !result->isEmpty();
}

} // namespace

// --- queue::Panes ---------------------------------------------------------------------

QString frmMain::sourceFolder() const
{
    return dlbDirIn->path();
}

QString frmMain::destinationFolder() const
{
    return dlbDirOut->path();
}

// A drive assignment: the drive list takes the volume, its Change event sends the
// directory list there. False when the volume could not be read (the list sprang back).
bool frmMain::changeDrive(platform::DriveList *drive, const QString &path)
{
    m_driveFailed = false;
    if (!drive->setDrive(path))
        return false;
    return !m_driveFailed;
}

bool frmMain::setSourceDrive(const QString &path)
{
    return changeDrive(dlbDriveIn, path);
}

bool frmMain::setSourceFolder(const QString &path)
{
    return dlbDirIn->setPath(path);
}

bool frmMain::setDestinationDrive(const QString &path)
{
    return changeDrive(dlbDriveOut, path);
}

bool frmMain::setDestinationFolder(const QString &path)
{
    return dlbDirOut->setPath(path);
}

void frmMain::refreshDestination()
{
    dlbDirOut->refresh();
}

void frmMain::deselectSourceFiles()
{
    flbFileIn->clearSelection();
}

// --- The routines of the panes ---------------------------------------------------------

void frmMain::Path_Check()
{
    dlbDirIn->refresh();
    dlbDirOut->refresh();
    flbFileIn->refresh();
}

void frmMain::HiddnSet()
{
    const bool on = m_settings.Hiddn != 0;
    flbFileIn->setShowHidden(on);
    flbFileIn->setShowSystem(on);
    flbFileIn->refresh();
}

void frmMain::LabelReset()
{
    lblDriveOut->setText(QString::fromUtf8(queue::kDestinationLabel));
    const QSize hint = lblDriveOut->sizeHint();
    m_geometry.lblDriveOut.width = twips(hint.width());
    lblDriveOut->resize(px(m_geometry.lblDriveOut.width), lblDriveOut->height());
    lblDriveOut->repaint();
}

void frmMain::RunButtonSet()
{
    m_session.RunButtonSet();
}

void frmMain::NameInput()
{
    m_session.NameInput(m_prompts);
}

// --- Change and KeyPress of the lists ---------------------------------------------------

void frmMain::dlbDriveIn_Change(const QString &drive)
{
    if (m_springingBack)
        return;
    if (!dlbDirIn->setPath(platform::DriveList::currentDirectoryOf(drive))) {
        m_springingBack = true;
        m_driveFailed = true;
        dlbDriveIn->setDrive(dlbDirIn->path());
        m_springingBack = false;
    }
}

void frmMain::dlbDriveOut_Change(const QString &drive)
{
    if (m_springingBack)
        return;
    if (!dlbDirOut->setPath(platform::DriveList::currentDirectoryOf(drive))) {
        m_springingBack = true;
        m_driveFailed = true;
        dlbDriveOut->setDrive(dlbDirOut->path());
        m_springingBack = false;
    }
    LabelReset();
}

void frmMain::dlbDirIn_Change()
{
    flbFileIn->setPath(dlbDirIn->path());
    RunButtonSet();
}

void frmMain::dlbDirOut_Change()
{
    m_outputFolder = queue::OutputFolderOf(dlbDirOut->path());
    txbDirOutPath->setText(text::ShortenPath(m_outputFolder));
}

// --- Buttons of the panes and the queue ---------------------------------------------------

void frmMain::btnDirInCopy_Click()
{
    setSourceDrive(dlbDriveOut->drive());
    setSourceFolder(dlbDirOut->path());
}

void frmMain::btnDirOutCopy_Click()
{
    setDestinationDrive(dlbDriveIn->drive());
    setDestinationFolder(dlbDirIn->path());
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

// --- Job-list menu ---------------------------------------------------------------------

void frmMain::mnuOpen_Click()
{
    const platform::FileDialogSpec spec{QString::fromUtf8(kJobFileFilter), QString::fromUtf8(kJobFileExt),
                                        m_session.JobFileName};
    const auto chosen = m_desktop.openFileName(this, spec);
    if (dialogResultCounts(chosen)) {
        m_session.JobFileName = *chosen;
        queue::JobLoad(m_session, *this);
    }
    RunButtonSet();
}

void frmMain::mnuSave_Click()
{
    if (m_session.JobFileName.isEmpty()) {
        const platform::FileDialogSpec spec{QString::fromUtf8(kJobFileFilter), QString::fromUtf8(kJobFileExt),
                                            QString()};
        const auto chosen = m_desktop.saveFileName(this, spec);
        if (dialogResultCounts(chosen))
            m_session.JobFileName = *chosen;
    }
    if (!m_session.JobFileName.isEmpty())
        queue::JobSave(m_session, *this, m_prompts);
    RunButtonSet();
}

void frmMain::mnuSaveAs_Click()
{
    const platform::FileDialogSpec spec{QString::fromUtf8(kJobFileFilter), QString::fromUtf8(kJobFileExt),
                                        m_session.JobFileName};
    const auto chosen = m_desktop.saveFileName(this, spec);
    if (dialogResultCounts(chosen)) {
        m_session.JobFileName = *chosen;
        queue::JobSave(m_session, *this, m_prompts);
    }
    RunButtonSet();
}

// --- Log menu --------------------------------------------------------------------------

void frmMain::AddExec(const QString &strData)
{
    m_session.log.AddExec(strData);
}

void frmMain::mnuLogCopy_Click()
{
    m_desktop.setClipboardText(queue::LogCopyText(m_session.log));
}

void frmMain::mnuLogSave_Click()
{
    const platform::FileDialogSpec spec{QString::fromUtf8(kLogFileFilter), QString::fromUtf8(kLogFileExt),
                                        QString()};
    const auto chosen = m_desktop.saveFileName(this, spec);
    if (!dialogResultCounts(chosen))
        return;
    queue::LogSave(m_session.log, *chosen, m_prompts);
}

} // namespace renzoku::ui
