// The compressing threads of every member that this process packs at once share the cores:
// a program that packs several files side by side (each call asking for one thread per core)
// would otherwise start the square of the cores, each holding its segments in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace unlha::lh {

// Takes a worker slot. A member's first worker is always granted, so that every member moves
// on; another only while fewer than `limit` workers run in the process.
bool takeWorkerSlot(bool first, unsigned limit);
void giveWorkerSlot();
// Workers holding a slot now.
unsigned workerSlotsTaken();

// A pool's threads, each holding a worker slot for as long as it runs.
class SlottedThreads {
public:
    SlottedThreads() = default;
    SlottedThreads(const SlottedThreads &) = delete;
    SlottedThreads &operator=(const SlottedThreads &) = delete;
    ~SlottedThreads() { join(); }

    // Starts `run` on a thread of its own while fewer than `most` run and takeWorkerSlot()
    // gives a slot (the pool's first thread always gets one).
    void startIfRoom(unsigned most, unsigned budget, std::function<void()> run);
    std::size_t size() const { return threads_.size(); }
    // Waits for every thread and gives their slots back.
    void join();

private:
    std::vector<std::thread> threads_;
};

} // namespace unlha::lh
