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

unsigned workerSlotsTaken()
{
    return taken.load(std::memory_order_relaxed);
}

} // namespace unlha::lh
