// frmMain's side of the compression run: the run buttons, cancel, the window locked as
// the run asks, the queue scrolled to the entry, and the progress shown meanwhile.
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "engine/compression_run.h"
#include "ui/main_window.h"
#include "ui/queue_view.h"

namespace renzoku::ui {

void frmMain::btnUnall_Click(int index)
{
    if (m_running || index < 0 || index > 2)
        return;
    engine::CompressionRun run(m_session, *this, *this, m_prompts, m_settings, m_library);
    run.setJobs(m_runJobs > 0 ? m_runJobs : engine::DefaultJobs());
    m_running = true;
    run.Run(static_cast<engine::RunMode>(index));
    m_running = false;
    // A close asked for while the run worked takes effect now that it is over.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

void frmMain::btnCancel_Click()
{
    m_session.CancelRequested = true;
}

// The ten top-level menus. A disabled drop-down takes its items with it, shortcuts
// included, so that Ctrl+O cannot change the queue under a run.
void frmMain::setMenusEnabled(bool on)
{
    for (QAction *a : {mnuFont, mnuAbout, mnuFile->menuAction(), mnuOption, mnuDefault, mnuName, mnuExit,
                       mnuHelp, mnuMkdir, mnuLog->menuAction()})
        a->setEnabled(on);
    for (QAction *a : {mnuOpen, mnuSave, mnuSaveAs, mnuLogCopy, mnuLogSave})
        a->setEnabled(on);
}

void frmMain::lockForRun()
{
    for (QPushButton *b : btnUnall)
        b->setEnabled(false);
    pnlLeft->setEnabled(false);
    pnlRight->setEnabled(false);
    setMenusEnabled(false);
    btnCancel->setEnabled(true);
    m_progressText->clear();
    m_progressBar->setValue(0);
    statusBar()->show();
}

void frmMain::unlockAfterRun()
{
    btnCancel->setEnabled(false);
    pnlLeft->setEnabled(true);
    pnlRight->setEnabled(true);
    setMenusEnabled(true);
    statusBar()->hide();
}

void frmMain::showQueueEntry(int index)
{
    if (QListWidgetItem *item = ltbKaitouIn->item(index))
        ltbKaitouIn->scrollToItem(item, QAbstractItemView::PositionAtTop);
    if (ltbKaitouIn->isVisible())
        ltbKaitouIn->viewport()->repaint();
    const int count = m_session.queue.count();
    m_progressText->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
}

void frmMain::progress(const engine::RunProgress &p)
{
    m_progressText->setText(QStringLiteral("%1 / %2").arg(p.entry + 1).arg(p.count));
    const int value = p.total > 0 ? int(qMin<quint64>(1000, p.done * 1000 / p.total)) : 0;
    m_progressBar->setValue(value);
    m_progressBar->setFormat(QStringLiteral("%1 / %2 KB").arg(p.done / 1024).arg(p.total / 1024));
}

} // namespace renzoku::ui
