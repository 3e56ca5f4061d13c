#include "worker_budget.h"

#include <atomic>

namespace unlha::lh {
namespace {

std::atomic<unsigned> taken{0};

} // namespace

bool takeWorkerSlot(bool first, unsigned limit)
{
    unsigned now = taken.load(std::memory_order_relaxed);
    do {
        if (!first && now >= limit)
            return false;
    } while (!taken.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
    return true;
}

void giveWorkerSlot()
{
    taken.fetch_sub(1, std::memory_order_relaxed);
}

void SlottedThreads::startIfRoom(unsigned most, unsigned budget, std::function<void()> run)
{
    if (threads_.size() >= most || !takeWorkerSlot(threads_.empty(), budget))
        return;
    try {
        threads_.emplace_back(std::move(run));
    } catch (...) {
        giveWorkerSlot();
        throw;
    }
}

void SlottedThreads::join()
{
    for (auto &t : threads_) {
        t.join();
        giveWorkerSlot();
    }
    threads_.clear();
}

unsigned workerSlotsTaken()
{
    return taken.load(std::memory_order_relaxed);
}

} // namespace unlha::lh
