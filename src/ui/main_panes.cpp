// frmMain's two sides: the drive and directory lists of each, the source file list,
// their Change and KeyPress work, the copy buttons, and the panes as the queue, the
// job-list file and the run see them.
#include <QLabel>
#include <QLineEdit>

#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "ui/main_window.h"
#include "ui/text/path_names.h"

namespace renzoku::ui {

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

// --- The copy buttons -------------------------------------------------------------------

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

} // namespace renzoku::ui
