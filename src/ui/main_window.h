// frmMain: the main window. Its surface, menus and layout live in src/ui/; its life
// (Load, the close, the shell commands of the menu, the dialogs) in src/shell/.
//
// The three run buttons are one array: objectName "btnUnall_0" .. "btnUnall_2", each
// with the property "Index". Every control, menu item and panel carries the name the
// program gives it (setObjectName); menu items and the window carry their help
// context number in the property "HelpContextID". The menu bar is a WrappingMenuBar:
// at a narrow width its items take more rows instead of hiding.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <array>
#include <memory>

#include "archiver/library.h"
#include "engine/run_window.h"
#include "platform/desktop_services.h"
#include "platform/profile.h"
#include "platform/user_prompts.h"
#include "platform/window_placement.h"
#include "queue/job_session.h"
#include "queue/panes.h"
#include "shell/settings.h"
#include "ui/main_layout.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace renzoku::platform {
class DirList;
class DriveList;
class FileList;
} // namespace renzoku::platform

namespace renzoku::dialogs {
class frmAbout;
class frmDefault;
class frmMkdir;
class frmOption;
struct DialogServices;
} // namespace renzoku::dialogs

namespace renzoku::ui {

class LogView;
class QueueView;

inline constexpr int kMainHelpContext = 5000;
inline constexpr const char *kJobFileFilter = "RenzokuFile(*.RZF)|*.RZF";
inline constexpr const char *kJobFileExt = ".RZF";
inline constexpr const char *kLogFileFilter = "LogFile(*.LOG)|*.LOG|全てのファイル(*.*)|*.*";
inline constexpr const char *kLogFileExt = ".LOG";
inline constexpr const char *kUninstallQuestion = "Renzokuで使用したＩＮＩファイルを削除します";
inline constexpr const char *kFontNextTime = "メインフォームのフォントは次回より変更します。";
inline constexpr const char *kDesignedDestinationLabel = "圧縮ﾌｧｲﾙ格納ﾌｫﾙﾀﾞ名";
// Shown below the panes once a stop is asked for while a file is being packed.
inline constexpr const char *kStopAfterThisFile = "このファイルの後で中断します";

// What the window is given: the profile, and optionally the answers of message boxes
// and desktop services (tests); null means the real ones on screen.
struct MainServices {
    platform::Profile &profile;
    platform::UserPrompts *prompts = nullptr;
    platform::DesktopServices *desktop = nullptr;
};

class frmMain : public QMainWindow, public queue::Panes, public engine::RunWindow {
    Q_OBJECT
public:
    explicit frmMain(MainServices services, QWidget *parent = nullptr);
    ~frmMain() override;

    // Load: the start-up sequence for the program's arguments (after its name, each one
    // whole). False when "/U" ended the program: no window was shown and nothing was
    // read or written.
    bool Load(const QStringList &arguments);

    // The routines the dialogs and the run call by name.
    void Path_Check();
    void HiddnSet();
    void LabelReset();
    void AddExec(const QString &strData);
    void RunButtonSet();
    void NameInput();

    Settings &settings() { return m_settings; }
    queue::JobSession &session() { return m_session; }
    const archiver::Library &library() const { return m_library; }
    QString OutputFolder() const { return m_outputFolder; }
    bool isRunning() const { return m_running; }
    // How many entries a run packs at once in the one-archive-per-file modes; 0 (the
    // default) means as many as there are cores.
    void setRunJobs(int jobs) { m_runJobs = jobs; }
    // The controls' geometry in twips, as the layout routine last left it.
    const MainGeometry &geometryTwips() const { return m_geometry; }

    // queue::Panes over the two sides' lists.
    QString sourceFolder() const override;
    QString destinationFolder() const override;
    bool setSourceDrive(const QString &path) override;
    bool setSourceFolder(const QString &path) override;
    bool setDestinationDrive(const QString &path) override;
    bool setDestinationFolder(const QString &path) override;
    void labelReset() override { LabelReset(); }
    void pathCheck() override { Path_Check(); }
    void refreshDestination() override;
    void deselectSourceFiles() override;

    // engine::RunWindow: what the run asks of the window.
    void lockForRun() override;
    void unlockAfterRun() override;
    void showQueueEntry(int index) override;
    void progress(const engine::RunProgress &p) override;

    // The handlers of the controls and menu items.
    void btnUnall_Click(int index);
    void btnCancel_Click();
    void btnOneAdd_Click();
    void btnAllAdd_Click();
    void btnOneDel_Click();
    void btnAllDel_Click();
    void btnDirCopy_Click();
    void btnDirInCopy_Click();
    void btnDirOutCopy_Click();
    void mnuExit_Click();
    void mnuFont_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuSaveAs_Click();
    void mnuLogCopy_Click();
    void mnuLogSave_Click();
    void mnuOption_Click();
    void mnuDefault_Click();
    void mnuName_Click();
    void mnuMkdir_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    // Files dropped onto the queue: added as the add buttons add them.
    void addDroppedFiles(const QStringList &paths);

    // Re-runs the layout routine for the client area's present size.
    void Form_Resize();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Surface (src/ui/main_window.cpp).
    void buildPanels();
    void buildMenus();
    void buildTabOrder();
    void connectEvents();
    void measureControls();
    // The client's minimum size from the measured controls (measureControls calls it).
    void keepControlsUsable();
    int threeRowsTwips(const QListWidget *list) const;
    void applyGeometry();
    int px(double twips) const;
    int twips(int pixels) const;

    // The run (src/ui/main_run.cpp).
    void setMenusEnabled(bool on);
    void showStopping();
    void showOverall(quint64 done, quint64 total);

    // The two sides (src/ui/main_panes.cpp).
    void dlbDriveIn_Change(const QString &drive);
    void dlbDriveOut_Change(const QString &drive);
    void dlbDirIn_Change();
    void dlbDirOut_Change();
    bool changeDrive(platform::DriveList *drive, const QString &path);
    void addFiles(bool selectedOnly);
    // Adds folder + names as the add buttons do and notes in the status bar which were
    // passed over and why; a full queue (its message box) ends the step. False then.
    bool addAndNote(const QString &folder, const QStringList &names, platform::UserPrompts &prompts,
                    QStringList &passedOver);
    void notePassedOver(const QStringList &passedOver);
    // The names the source file list would show for folder under the current options.
    QStringList filesListedIn(const QString &folder) const;

    // Life (src/shell/main_lifecycle.cpp).
    void ApplyFont();
    void QueryUnload();
    void restorePlacement();
    void restoreWindowState();
    void writePlacement();
    void startFolder(platform::DriveList *drive, platform::DirList *dir, const QString &folder);
    dialogs::DialogServices dialogServices();
    void unloadDialogsInOrder();
    void showHelpFor(int contextNumber);
    int helpContextNow() const;

    platform::Profile &m_profile;
    std::unique_ptr<platform::UserPrompts> m_ownPrompts;
    std::unique_ptr<platform::DesktopServices> m_ownDesktop;
    platform::UserPrompts &m_prompts;
    platform::DesktopServices &m_desktop;

    Settings m_settings;
    archiver::Library m_library;
    queue::JobSession m_session;
    QString m_outputFolder;
    MainGeometry m_geometry;
    bool m_running = false;
    int m_runJobs = 0; // 0: as many as there are cores
    bool m_closeAfterRun = false;
    bool m_loaded = false;
    platform::FramePlacement *m_placement = nullptr; // the stored outer frame
    bool m_springingBack = false;                    // a drive list is being set back: no Change work
    bool m_driveFailed = false;                      // the last drive change sprang back

    std::unique_ptr<dialogs::frmOption> m_frmOption;
    std::unique_ptr<dialogs::frmDefault> m_frmDefault;
    std::unique_ptr<dialogs::frmMkdir> m_frmMkdir;
    std::unique_ptr<dialogs::frmAbout> m_frmAbout;

    // Controls.
    QWidget *m_client = nullptr;
    QFrame *pnlDown = nullptr;
    QFrame *pnlLeft = nullptr;
    QFrame *pnlRight = nullptr;
    std::array<QPushButton *, 3> btnUnall{};
    QPushButton *btnCancel = nullptr;
    QLabel *lblDriveIn = nullptr;
    QToolButton *btnDirOutCopy = nullptr;
    platform::DriveList *dlbDriveIn = nullptr;
    platform::DirList *dlbDirIn = nullptr;
    platform::FileList *flbFileIn = nullptr;
    QToolButton *btnOneAdd = nullptr;
    QToolButton *btnAllAdd = nullptr;
    QToolButton *btnOneDel = nullptr;
    QToolButton *btnAllDel = nullptr;
    QToolButton *btnDirCopy = nullptr;
    QueueView *ltbKaitouIn = nullptr;
    QToolButton *btnDirInCopy = nullptr;
    QLabel *lblDriveOut = nullptr;
    platform::DriveList *dlbDriveOut = nullptr;
    platform::DirList *dlbDirOut = nullptr;
    QLineEdit *txbDirOutPath = nullptr;
    LogView *lstExec = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_stopNotice = nullptr; // the run stops after the file being packed
    int m_runEntries = 0;           // entries of the run that works
    int m_runEntry = 0;             // the entry being packed

    // Menu bar.
    QAction *mnuExit = nullptr;
    QAction *mnuFont = nullptr;
    QMenu *mnuFile = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuSave = nullptr;
    QAction *mnuSaveAs = nullptr;
    QMenu *mnuLog = nullptr;
    QAction *mnuLogCopy = nullptr;
    QAction *mnuLogSave = nullptr;
    QAction *mnuOption = nullptr;
    QAction *mnuDefault = nullptr;
    QAction *mnuName = nullptr;
    QAction *mnuMkdir = nullptr;
    QAction *mnuHelp = nullptr;
    QAction *mnuAbout = nullptr;
};

} // namespace renzoku::ui
