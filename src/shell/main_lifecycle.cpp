// frmMain's life: Load (the start-up sequence), the close, the shell commands of the
// menu (Exit, font, help) and the four dialogs, which live until Exit, the close or the
// font command unloads them.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>

#include "dialogs/about_dialog.h"
#include "dialogs/default_dialog.h"
#include "dialogs/mkdir_dialog.h"
#include "dialogs/option_dialog.h"
#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "ui/log_view.h"
#include "ui/queue_view.h"
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include "queue/command_line.h"
#include "queue/job_list_file.h"
#include "shell/app_info.h"
#include "ui/main_window.h"
#include "ui/text/path_names.h"

namespace renzoku::ui {

namespace {

int windowStateNumber(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

} // namespace

bool frmMain::Load(const QStringList &arguments)
{
    // 1. "/U" alone: offer to delete the profile, then end whatever the answer.
    if (arguments.size() == 1 && arguments.constFirst().toUpper() == QStringLiteral("/U")) {
        if (m_prompts.askYesNo(QString::fromUtf8(kUninstallQuestion)))
            m_profile.removeAll();
        return false;
    }
    m_session.ArchiveName.clear();                   // 2
    setWindowTitle(QString::fromUtf8(kMainCaption)); // 3
    btnUnall[2]->setVisible(false);                  // 4
    LoadSettings(m_settings, m_profile);             // 5
    m_library.CheckLibrary();                        // 6
    // 8 before 7: placed before its first showing, the window's frame goes where it
    // was; moved afterwards, the window manager would count the place without it.
    restorePlacement();
    ApplyFont();                       // 7 (shows the window)
    restoreWindowState();              // 8, the state
    m_session.CancelRequested = false; // 9
    btnCancel->setEnabled(false);
    startFolder(dlbDriveIn, dlbDirIn, // 10
                m_settings.Dir_In_Yuko ? m_settings.Dir_In : m_settings.OldDir_In);
    startFolder(dlbDriveOut, dlbDirOut, // 11
                m_settings.Dir_Out_Yuko ? m_settings.Dir_Out : m_settings.OldDir_Out);
    // 12. From here a failing step is skipped; none of these throws.
    if (arguments.isEmpty()) { // 13
        m_session.JobFileName.clear();
    } else {
        if (!queue::ParseCommandLine(arguments, m_session.queue, m_session.JobFileName) &&
            !m_session.JobFileName.isEmpty())
            queue::JobLoad(m_session, *this);
        RunButtonSet();
    }
    dlbDirOut_Change();    // 14
    LabelReset();          // 15
    m_session.log.clear(); // 16
    HiddnSet();            // 17
    m_loaded = true;
    return true;
}

// A start folder: drive, then directory; each failure puts both lists on the current
// directory and the next statement still runs.
void frmMain::startFolder(platform::DriveList *drive, platform::DirList *dir, const QString &folder)
{
    const QString current = QDir::currentPath();
    auto fallBack = [&]() {
        changeDrive(drive, current);
        dir->setPath(current);
    };
    if (!changeDrive(drive, folder))
        fallBack();
    if (!dir->setPath(folder))
        fallBack();
}

void frmMain::ApplyFont()
{
    hide();
    auto apply = [this](QWidget *w) {
        QFont f = w->font();
        if (!m_settings.Font_Name.isEmpty())
            f.setFamily(m_settings.Font_Name);
        if (m_settings.Font_Size > 0)
            f.setPointSize(m_settings.Font_Size);
        f.setBold(m_settings.Font_Bold);
        f.setItalic(m_settings.Font_Italic);
        w->setFont(f);
    };
    apply(this);
    // The menu bar keeps the system's font, as menus do: every property of it counts as
    // set, or the window's bold or italic would still reach the bar.
    QFont system = QApplication::font(menuBar());
    system.setResolveMask(QFont::AllPropertiesResolved);
    menuBar()->setFont(system);
    const QList<QWidget *> controls = {pnlDown,     btnUnall[0], btnUnall[1], btnUnall[2],   btnCancel,   pnlLeft,
                                       lblDriveIn,  dlbDriveIn,  dlbDirIn,    flbFileIn,     ltbKaitouIn, pnlRight,
                                       lblDriveOut, dlbDriveOut, dlbDirOut,   txbDirOutPath, lstExec};
    for (QWidget *w : controls)
        apply(w);
    measureControls();
    Form_Resize();
    show();
}

// Left, Top, Width and Height are the window's outer frame.
void frmMain::restorePlacement()
{
    const double left = readPlacement(m_profile, QStringLiteral("Main_Left"), 100);
    const double top = readPlacement(m_profile, QStringLiteral("Main_Top"), 100);
    const double width = readPlacement(m_profile, QStringLiteral("Main_Width"), 6400);
    const double height = readPlacement(m_profile, QStringLiteral("Main_Height"), 6400);
    m_placement->place(QRect(px(left), px(top), std::max(1, px(width)), std::max(1, px(height))));
}

void frmMain::restoreWindowState()
{
    const int state = static_cast<int>(
        readPlacement(m_profile, QStringLiteral("Main_WindowState"), windowStateNumber(windowState())));
    m_placement->showInState(state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    Form_Resize();
}

// A minimized or maximized window stores its normal frame beside its state, so that it
// comes back to that place when it is restored at the next start.
void frmMain::writePlacement()
{
    const QRect outer = m_placement->outer();
    renzoku::writePlacement(m_profile, QStringLiteral("Main_WindowState"), windowStateNumber(windowState()));
    renzoku::writePlacement(m_profile, QStringLiteral("Main_Left"), twips(outer.x()));
    renzoku::writePlacement(m_profile, QStringLiteral("Main_Top"), twips(outer.y()));
    renzoku::writePlacement(m_profile, QStringLiteral("Main_Width"), twips(outer.width()));
    renzoku::writePlacement(m_profile, QStringLiteral("Main_Height"), twips(outer.height()));
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The entry being packed is finished first: the close asks the run to stop and
        // happens when it has.
        m_closeAfterRun = true;
        m_session.CancelRequested = true;
        showStopping();
        event->ignore();
        return;
    }
    if (m_loaded) {
        QueryUnload();
        m_loaded = false;
    }
    event->accept();
}

void frmMain::QueryUnload()
{
    dialogs::unloadDialog(m_frmDefault);
    dialogs::unloadDialog(m_frmAbout);
    dialogs::unloadDialog(m_frmOption);
    dialogs::unloadDialog(m_frmMkdir);
    writePlacement();
    m_settings.OldDir_In = dlbDirIn->path();
    m_settings.OldDir_Out = dlbDirOut->path();
    SaveSettings(m_settings, m_profile);
}

// Exit and the font command unload in this order; the close has its own.
void frmMain::unloadDialogsInOrder()
{
    dialogs::unloadDialog(m_frmDefault);
    dialogs::unloadDialog(m_frmOption);
    dialogs::unloadDialog(m_frmAbout);
    dialogs::unloadDialog(m_frmMkdir);
}

void frmMain::mnuExit_Click()
{
    unloadDialogsInOrder();
    close();
}

void frmMain::mnuFont_Click()
{
    const platform::FontChoice preset{m_settings.Font_Name, m_settings.Font_Size, m_settings.Font_Bold,
                                      m_settings.Font_Italic};
    const auto chosen = m_desktop.chooseFont(this, preset);
    if (!chosen || *chosen == preset)
        return;
    m_settings.Font_Name = chosen->name;
    m_settings.Font_Size = static_cast<qint16>(chosen->size);
    m_settings.Font_Bold = chosen->bold;
    m_settings.Font_Italic = chosen->italic;
    unloadDialogsInOrder();
    m_prompts.message(QString::fromUtf8(kFontNextTime));
}

void frmMain::mnuHelp_Click()
{
    showHelpFor(0);
}

void frmMain::showHelpFor(int contextNumber)
{
    m_desktop.showHelp(contextNumber);
}

dialogs::DialogServices frmMain::dialogServices()
{
    return dialogs::DialogServices{m_settings, m_profile, m_prompts, [this](int context) { showHelpFor(context); }};
}

void frmMain::mnuOption_Click()
{
    if (!m_frmOption)
        m_frmOption = std::make_unique<dialogs::frmOption>(dialogServices(), this);
    m_frmOption->showModal();
    HiddnSet();
}

void frmMain::mnuDefault_Click()
{
    if (!m_frmDefault)
        m_frmDefault = std::make_unique<dialogs::frmDefault>(dialogServices(), this);
    m_frmDefault->showModal();
}

void frmMain::mnuMkdir_Click()
{
    if (!m_frmMkdir) {
        m_frmMkdir = std::make_unique<dialogs::frmMkdir>(
            dialogServices(), [this]() { return dlbDirOut->path(); }, this);
        connect(m_frmMkdir.get(), &dialogs::frmMkdir::folderCreated, this, [this](const QString &path) {
            dlbDirOut->setPath(path);
            Path_Check();
        });
    }
    m_frmMkdir->showModal();
}

void frmMain::mnuAbout_Click()
{
    if (!m_frmAbout)
        m_frmAbout = std::make_unique<dialogs::frmAbout>(dialogServices(), m_library.LibraryPresent(),
                                                         m_library.LibraryVersion(), this);
    m_frmAbout->showModal();
}

} // namespace renzoku::ui
