// Packing one queue entry: the archiver command line, the presence and busy checks, the
// call of Unlha and its verdict.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "archiver/library.h"
#include "engine/run_window.h"
#include "engine/thread_wake.h"
#include "platform/user_prompts.h"
#include "queue/run_log.h"
#include "shell/settings.h"

namespace renzoku::engine {

inline constexpr const char *kExclusionSwitches = "-jx386SPART.PAR -jxWIN386.SWP -jxPAGEFILE.SYS";
inline constexpr qint16 kCodeBadCommandLine = qint16(0x8001);
inline constexpr const char *kBusyMessage = "現在UNLHA.DLLは使用中です";

// True when text can go into the archiver's command line as part of one argument: it
// holds no NUL (which would end the line). Every other character can, quoted by
// LzhCommandLine.
bool CommandLineCanCarry(const QString &text);

// Lzh_Opt, "-w" + Dir_Tmp, the exclusion switches, the archive path and the entry path,
// joined with single blanks. A path (and the work-folder switch) is put in double quotes,
// each quote in it doubled, when it holds a blank, a tab or a double quote, and a relative
// path that starts with "-" gets "./" in front, so that a file name can never split into
// more arguments or pass for a switch; every other path goes as it stands.
QString LzhCommandLine(const QString &lzhOpt, const QString &dirTmp, const QString &archivePath,
                       const QString &entryPath);

// One entry's archiver call: prepared on the run's thread, made on a worker, and its
// result logged on the run's thread when the entry's turn comes.
struct PreparedCall {
    QByteArray cmdLine;
    bool call = false; // Unlha is to be called; it then counts as one of the run's callers
    bool busy = false; // the library was busy: kBusyMessage is due, code 0x801F
    qint16 code = 0;   // the code when there is no call
    QString message;   // what the archiver printed, or why it was not called
};

class LzhExecutor {
public:
    LzhExecutor(const archiver::Library &library, const Settings &settings, queue::RunLog &log,
                platform::UserPrompts &prompts, RunWindow &window);

    // LzhExec: packs entryPath into archivePath; returns the verdict of LzhResult.
    // Library absent: code -1, no call, no message. Library busy: kBusyMessage, code
    // 0x801F, no call. A path holding a NUL: code 0x8001 (bad command line), no call.
    // Otherwise Unlha runs through RunWindow::runResponsive, with every name's bytes as
    // the file system holds them (fileNameToBytes).
    qint16 LzhExec(const QString &entryPath, const QString &archivePath);
    // LzhExec in three steps, for a run with several calls at once. prepare: the checks,
    // on the run's thread. The busy check does not count the calls of this executor still
    // running (the run's own workers); any other caller inside the library counts.
    PreparedCall prepare(const QString &entryPath, const QString &archivePath);
    // The call itself, on any thread; returns the library's code and keeps what it
    // printed in p.message. `entry` is the queue index its progress reports belong to.
    qint16 call(PreparedCall &p, int entry);
    // On the run's thread: the progress report still to be delivered, kBusyMessage when due,
    // lastCode and lastMessage, then LzhResult of `code`.
    qint16 finish(const PreparedCall &p, qint16 code);
    // The result code of the last LzhExec.
    qint16 lastCode() const { return m_lastCode; }
    // What the archiver printed into its output buffer during the last LzhExec (its lines,
    // its error message), or the reason the archiver was not called.
    QString lastMessage() const { return m_lastMessage; }

    // The entry whose progress the window shows; reports of other calls are dropped.
    void setProgressEntry(int entry, int count);
    // Progress of the calls made through `call` goes to the window (LzhExec does this
    // itself around its call).
    void reportProgress(bool on);

private:
    static void onProgress(std::uint64_t done, std::uint64_t total, void *user);
    // On the run's thread: the newest figures to the window, when some came since the last.
    void deliverProgress();

    const archiver::Library &m_library;
    const Settings &m_settings;
    queue::RunLog &m_log;
    platform::UserPrompts &m_prompts;
    RunWindow &m_window;
    qint16 m_lastCode = 0;
    QString m_lastMessage;
    std::atomic<int> m_entry{0};
    std::atomic<int> m_count{0};
    std::mutex m_callersMutex; // orders the busy check with the start and end of own calls
    int m_ownCallers = 0;      // calls of this executor inside Unlha or about to enter it
    std::atomic<quint64> m_done{0};
    std::atomic<quint64> m_total{0};
    std::atomic<bool> m_progressPosted{false};  // figures wait for deliverProgress
    std::unique_ptr<ThreadWake> m_progressWake; // wakes the run's thread for them (none without an application)
};

} // namespace renzoku::engine
