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
    showStopping();
}

// The stop takes effect after the file being packed, which may take a while: the window
// says so at once, and the cancel button has done its work.
void frmMain::showStopping()
{
    if (!m_running)
        return;
    btnCancel->setEnabled(false);
    // The notice takes the place of the entry number, which the bar's text also gives.
    m_progressText->hide();
    m_stopNotice->show();
}

// The ten top-level menus. A disabled drop-down takes its items with it, shortcuts
// included, so that Ctrl+O cannot change the queue under a run.
void frmMain::setMenusEnabled(bool on)
{
    for (QAction *a : {mnuFont, mnuAbout, mnuFile->menuAction(), mnuOption, mnuDefault, mnuName, mnuExit, mnuHelp,
                       mnuMkdir, mnuLog->menuAction()})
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
    m_runEntries = m_session.queue.count();
    m_runEntry = 0;
    m_progressText->clear();
    showOverall(0, 0);
    m_progressText->show();
    m_progressBar->show();
    m_stopNotice->hide();
}

void frmMain::unlockAfterRun()
{
    btnCancel->setEnabled(false);
    pnlLeft->setEnabled(true);
    pnlRight->setEnabled(true);
    setMenusEnabled(true);
    m_progressText->hide();
    m_progressBar->hide();
    m_stopNotice->hide();
}

void frmMain::showQueueEntry(int index)
{
    if (QListWidgetItem *item = ltbKaitouIn->item(index))
        ltbKaitouIn->scrollToItem(item, QAbstractItemView::PositionAtTop);
    if (ltbKaitouIn->isVisible())
        ltbKaitouIn->viewport()->repaint();
    m_runEntry = index;
    m_progressText->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(m_runEntries));
    showOverall(0, 0);
}

void frmMain::progress(const engine::RunProgress &p)
{
    showOverall(p.done, p.total);
}

// The bar runs over the whole run: the entries before the one being packed, plus the
// part of its file done; its text says both.
void frmMain::showOverall(quint64 done, quint64 total)
{
    const int entries = std::max(1, m_runEntries);
    const quint64 part = total > 0 ? qMin<quint64>(1000, done * 1000 / total) : 0;
    m_progressBar->setRange(0, entries * 1000);
    m_progressBar->setValue(int(std::min(m_runEntry, entries) * 1000 + part));
    QString text = QStringLiteral("%1 / %2 件完了").arg(std::min(m_runEntry, entries)).arg(m_runEntries);
    if (total >= 10 * 1024 * 1024)
        text += QStringLiteral("　%1 / %2 MB").arg(done >> 20).arg(total >> 20);
    else if (total > 0)
        text += QStringLiteral("　%1 / %2 KB").arg(done >> 10).arg(total >> 10);
    m_progressBar->setFormat(text);
}

} // namespace renzoku::ui
