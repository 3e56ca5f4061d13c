// Worker threads for the members of one command. Each worker holds one of the process's
// worker slots (codec/worker_budget.h) only while it runs a task, so that the decoders and
// compressors of every command in the process share the cores: the pool's first running
// worker always gets one, every other only while fewer than one per core are at work.
#pragma once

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

    // Queues a task; tasks start in the order posted. A task must not throw.
    void post(std::function<void()> task);
    // Returns once done() holds: checked whenever a task ends, and after each `every`
    // without one, when tick() is called first (on the calling thread, no lock held).
    void wait(const std::function<bool()> &done, std::chrono::milliseconds every, const std::function<void()> &tick);
    // Drops the tasks not started and waits for the running ones. Idempotent.
    void shutdown();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a task queued, a slot given back, shutdown
    std::condition_variable ended_; // the waiting caller: a task ended
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    unsigned limit_;
    unsigned budget_;
    unsigned running_ = 0; // workers in a task (each holding a slot)
    unsigned idle_ = 0;    // workers waiting for a task
    bool stop_ = false;
};

} // namespace unlha
