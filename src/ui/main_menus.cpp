// frmMain's "(&F)ile" and "(&L)og" menus: job-list files and the run log.
#include "queue/job_list_file.h"
#include "queue/log_file.h"
#include "ui/main_window.h"

namespace renzoku::ui {

namespace {

// A file dialog's answer counts when it was not cancelled and names a file.
bool dialogResultCounts(const std::optional<QString> &result)
{
    return result.has_value() && !result->isEmpty();
}

} // namespace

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
    const platform::FileDialogSpec spec{QString::fromUtf8(kLogFileFilter), QString::fromUtf8(kLogFileExt), QString()};
    const auto chosen = m_desktop.saveFileName(this, spec);
    if (!dialogResultCounts(chosen))
        return;
    queue::LogSave(m_session.log, *chosen, m_prompts);
}

} // namespace renzoku::ui
