#include "command/task_pool.h"

#include <algorithm>

#include "codec/worker_budget.h"

namespace unlha {

TaskPool::TaskPool(unsigned threads)
    : limit_(std::max(1u, threads)),
      budget_(std::max(limit_, std::max(1u, std::thread::hardware_concurrency())))
{}

void TaskPool::post(std::function<void()> task)
{
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ == 0 && workers_.size() < limit_)
        workers_.emplace_back([this] { work(); });
    lock.unlock();
    wake_.notify_one();
}

void TaskPool::wait(const std::function<bool()> &done, std::chrono::milliseconds every,
                    const std::function<void()> &tick)
{
    std::unique_lock lock(mutex_);
    while (!done()) {
        if (ended_.wait_for(lock, every) == std::cv_status::timeout) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
}

void TaskPool::shutdown()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto &w : workers)
        w.join();
}

void TaskPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (queue_.empty()) {
            ++idle_;
            wake_.wait(lock);
            --idle_;
            continue;
        }
        // No slot free: others in the process hold them all; look again when a task of
        // ours ends or a little later (a slot given back elsewhere sends no word).
        if (!lh::takeWorkerSlot(running_ == 0, budget_)) {
            wake_.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        task();
        task = nullptr; // what it holds goes before the caller hears of its end
        lock.lock();
        --running_;
        lh::giveWorkerSlot();
        ended_.notify_all();
        wake_.notify_one(); // a worker waiting for a slot
    }
}

} // namespace unlha
