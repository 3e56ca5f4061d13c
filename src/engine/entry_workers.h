// The archiver calls of a run that packs several entries at once: each call on a thread
// of its own, and a wait for the next one to end that keeps the window responsive.
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/thread_wake.h"

class QEventLoop;

namespace renzoku::engine {

class EntryWorkers {
public:
    EntryWorkers() = default;
    EntryWorkers(const EntryWorkers &) = delete;
    EntryWorkers &operator=(const EntryWorkers &) = delete;
    // Waits for every call still running: none may outlive the run.
    ~EntryWorkers();

    // Starts `call` for queue entry `entry` on a new thread.
    void start(int entry, std::function<qint16()> call);
    // Started calls that have not ended.
    int running() const;
    // True when the call of `entry` has ended; its code goes to `code` when given.
    bool finished(int entry, qint16 *code = nullptr) const;
    // The code of a finished entry; its thread is joined and forgotten.
    qint16 take(int entry);
    // Returns once a call has ended since the last return (at once when one has, or when
    // none is running). On the application's thread, events are delivered meanwhile.
    void waitForAny();

private:
    struct Call {
        std::thread thread;
        bool done = false;
        qint16 code = 0;
    };
    void ended(int entry, qint16 code);
    // On the application's thread, when a call has told it that it ended.
    void woken();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Call> m_calls;
    int m_running = 0;
    quint64 m_ends = 0;                 // calls ended so far
    quint64 m_endsSeen = 0;             // m_ends at the last return of waitForAny
    QEventLoop *m_loop = nullptr;       // the loop waitForAny runs, while it runs (application's thread only)
    std::unique_ptr<ThreadWake> m_wake; // how an ended call wakes that loop; made by the first wait
};

} // namespace renzoku::engine
