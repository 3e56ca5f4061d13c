// The state of the main window that outlives one event: the queue, the log, the archive
// name, the current job-list file, the cancel flag and the run buttons' state; with the
// queue rules that act on them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

#include "platform/user_prompts.h"
#include "queue/job_queue.h"
#include "queue/run_log.h"

namespace renzoku::queue {

inline constexpr int kQueueLimit = 1000;
inline constexpr const char *kQueueFullMessage = "連続で実行できるファイル数は最大１０００までです。";
inline constexpr const char *kNamePrompt = "圧縮ファイル名を入力してください";
inline constexpr const char *kNameYenMessage = "ファイル名には￥は使用できません";
inline constexpr const char *kNameSpaceMessage = "ファイル名にはスペースは使用できません";

// Name_Check: true when the name may be the archive name; otherwise shows why (a "\"
// first, then an ASCII space) and returns false.
bool Name_Check(const QString &name, platform::UserPrompts &prompts);
// True when the name holds neither "\\" nor the platform's separator, so that the archive
// it names stays in the destination folder. A job-list file is outside input: its name is
// taken only when this holds.
bool ArchiveNameStaysInFolder(const QString &name);
// Why an archive name read from a job-list file is no name at all: "." or "..", a control
// character, or bytes that are not text (the decoders give U+001A or U+FFFD for them).
// Empty when the name is readable; an empty name is readable (no name was entered).
QString ArchiveNameUnreadable(const QString &name);

class JobSession : public QObject {
    Q_OBJECT
public:
    explicit JobSession(QObject *parent = nullptr);

    JobQueue queue;
    RunLog log;

    QString ArchiveName; // the one-archive mode's base name; empty when not set
    QString JobFileName; // the current job-list file; empty when none
    // Set by the cancel button (or a signal handler in the batch command); the run looks
    // at it between entries and clears it at its end.
    std::atomic<bool> CancelRequested{false};

    // The run buttons' state as of the last RunButtonSet; enabled before the first call.
    bool runButtonsEnabled() const { return m_runButtons; }

    // RunButtonSet: run buttons enabled exactly when the queue is not empty; an empty
    // queue also clears ArchiveName. Emits runButtonsChanged every time.
    void RunButtonSet();

    // The add buttons: for each name (a file of the source list, in list order) look up
    // folder + name with OrdinaryFileFound (hidden files too when hiddenToo), skip it when
    // not found (the window says which it passed over); stop with
    // kQueueFullMessage once the queue holds kQueueLimit entries; else AddQueue the
    // entry (caseForPath of folder + name). `folder` gets the separator appended when it
    // lacks one. Ends with RunButtonSet. Returns the number of entries added. (The window
    // deselects its file list itself.)
    int AddFiles(const QString &folder, const QStringList &names, platform::UserPrompts &prompts,
                 bool hiddenToo = false);
    // btnOneDel / btnAllDel; each ends with RunButtonSet.
    void DeleteSelected();
    void DeleteAll();

    // NameInput: asks with kNamePrompt (preset ArchiveName); an empty answer or cancel
    // keeps ArchiveName; a valid answer (Name_Check) is stored as typed.
    void NameInput(platform::UserPrompts &prompts);

signals:
    void runButtonsChanged(bool enabled);

private:
    bool m_runButtons = true;
};

} // namespace renzoku::queue
