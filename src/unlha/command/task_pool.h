// Worker threads for the members of one command. Each worker holds one of the process's
// worker slots (codec/worker_budget.h) only while it runs a task, so that the decoders and
// compressors of every command in the process share the cores: the pool's first running
// worker always gets one, every other only while fewer than one per core are at work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace unlha {

class TaskPool {
public:
    // At most `threads` workers, started as tasks come.
    explicit TaskPool(unsigned threads);
    ~TaskPool() { shutdown(); }
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    // Queues a task; tasks start in the order posted. A task must not throw. When no thread
    // can be started and none runs, the task runs on the caller before post() returns.
    void post(std::function<void()> task);
    // Returns once done() holds: checked by each worker ending a task (done() must be safe
    // on any thread) and after each `every` without a wake-up, when tick() is called first
    // (on the calling thread, no lock held).
    void wait(const std::function<bool()> &done, std::chrono::milliseconds every, const std::function<void()> &tick);
    // Drops the tasks not started and waits for the running ones. Idempotent.
    void shutdown();

private:
    void work();
    bool awaitTask(std::unique_lock<std::mutex> &lock);

    std::mutex mutex_;
    std::condition_variable wake_;     // idle workers: a task for one of them, shutdown
    std::condition_variable slotFree_; // workers waiting for a slot: one was given back
    std::condition_variable ended_;    // the waiting caller: what it waits for holds
    std::deque<std::function<void()>> queue_;
    std::atomic<std::size_t> queued_{0}; // queue_.size(), for a look without the lock
    std::vector<std::thread> workers_;
    unsigned limit_;
    unsigned budget_;
    unsigned running_ = 0;     // workers in a task (each holding a slot)
    unsigned idle_ = 0;        // workers waiting for a task, not yet woken for one
    unsigned woken_ = 0;       // idle workers woken for a task, not yet up
    unsigned slotWaiters_ = 0; // workers with a task waiting for a slot
    // What the caller in wait() waits for: a worker ending a task wakes it only when it
    // holds, since each needless wake-up costs the caller a switch on a busy machine.
    const std::function<bool()> *awaited_ = nullptr;
    bool stop_ = false;
};

} // namespace unlha
