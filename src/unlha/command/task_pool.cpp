#include "command/task_pool.h"

#include <algorithm>
#include <system_error>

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
    queued_.store(queue_.size(), std::memory_order_relaxed);
    // Another worker only when the busy ones would leave the queue waiting: waking one
    // costs the caller more than a small task, and a caller slower than the workers would
    // otherwise wake one for each task.
    const std::size_t busy = workers_.size() - idle_;
    bool wake = false;
    if (busy == 0 || queue_.size() > busy) {
        if (idle_ > 0) {
            --idle_;
            ++woken_;
            wake = true;
        } else if (workers_.size() < limit_) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                // No thread to be had (a process limit): the workers there are do the
                // tasks; without any, the caller does this one now.
                if (workers_.empty()) {
                    std::function<void()> mine = std::move(queue_.back());
                    queue_.pop_back();
                    queued_.store(queue_.size(), std::memory_order_relaxed);
                    lock.unlock();
                    mine();
                    return;
                }
            }
        }
    }
    lock.unlock();
    if (wake)
        wake_.notify_one();
}

void TaskPool::wait(const std::function<bool()> &done, std::chrono::milliseconds every,
                    const std::function<void()> &tick)
{
    std::unique_lock lock(mutex_);
    awaited_ = &done;
    while (!done()) {
        if (ended_.wait_for(lock, every) == std::cv_status::timeout) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    awaited_ = nullptr;
}

void TaskPool::shutdown()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        queued_.store(0, std::memory_order_relaxed);
        workers.swap(workers_);
    }
    wake_.notify_all();
    slotFree_.notify_all();
    for (auto &w : workers)
        w.join();
}

bool TaskPool::awaitTask(std::unique_lock<std::mutex> &lock)
{
    // A caller that posts a task every few microseconds would otherwise wake a sleeping
    // worker for most of them: look for one a little while before sleeping.
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    bool found = false;
    while (!(found = queued_.load(std::memory_order_relaxed) > 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
    return found;
}

void TaskPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (queue_.empty() && awaitTask(lock))
            continue;
        if (queue_.empty()) {
            ++idle_;
            wake_.wait(lock, [this] { return stop_ || woken_ > 0; });
            if (woken_ > 0)
                --woken_;
            else
                --idle_;
            continue;
        }
        // No slot free: others in the process hold them all; look again when a task of
        // ours ends or a little later (a slot given back elsewhere sends no word).
        if (!lh::takeWorkerSlot(running_ == 0, budget_)) {
            ++slotWaiters_;
            slotFree_.wait_for(lock, std::chrono::milliseconds(2));
            --slotWaiters_;
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        ++running_;
        lock.unlock();
        task();
        task = nullptr; // what it holds goes before the caller hears of its end
        lock.lock();
        --running_;
        lh::giveWorkerSlot();
        if (awaited_ && (*awaited_)())
            ended_.notify_one();
        if (slotWaiters_ > 0)
            slotFree_.notify_one();
    }
}

} // namespace unlha
