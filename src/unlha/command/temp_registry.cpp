#include "command/temp_registry.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace unlha {

namespace {

enum : int { kFree, kFilling, kRegistered, kRemoving, kRemoved };

struct Slot {
    std::atomic<int> state{kFree};
    int dirFd = 0; // set on registering
    char name[4096] = {};
};

constexpr int kSlots = 512;   // temporaries of all threads at once (members in flight of x and e among them)
constinit Slot slots[kSlots]; // constant-initialized: zeroed memory, no start-up cost

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

std::atomic<int> creating{0};    // threads between creating a temporary and registering it
std::atomic<bool> ending{false}; // the signal handler is at work: no new temporaries

void sleepMs(long ms)
{
    timespec t{0, ms * 1000000L};
    ::nanosleep(&t, nullptr);
}

// For a thread that must not go on while the process ends with a signal.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        sleepMs(1000);
}

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

void onSignal(int sig)
{
    const int saved = errno;
    // The three signals are blocked on this thread while it handles one; another of them
    // taken by another thread meanwhile must not end the process before the files are
    // gone: that thread waits here for the end.
    if (ending.exchange(true))
        waitForTheEnd();
    // The holders block the signal, so this thread is none of them; a creation takes
    // microseconds, but a slow file system may hold one up: wait at most a second.
    for (int i = 0; i < 1000 && creating.load() > 0; ++i)
        sleepMs(1);
    removeRegisteredTemps();
    errno = saved;
    // The default action back, then the signal again: blocked until the handler returns, it
    // then ends the process with the status that names it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

} // namespace

TempRegistration::TempRegistration(int dirFd, const std::string &name)
{
    if (name.size() >= sizeof(Slot::name))
        return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        slots[i].dirFd = dirFd;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(kRegistered, std::memory_order_release);
        slot_ = i;
        return;
    }
}

TempCreation::TempCreation()
{
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    creating.fetch_add(1);
    if (ending.load()) {
        // The process is ending with a signal that has removed, or is removing, the
        // temporaries: making one now could leave it behind.
        creating.fetch_sub(1);
        waitForTheEnd();
    }
}

TempCreation::~TempCreation()
{
    creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

TempRegistration &TempRegistration::operator=(TempRegistration &&o) noexcept
{
    if (this != &o) {
        release();
        slot_ = o.slot_;
        o.slot_ = -1;
    }
    return *this;
}

void TempRegistration::release()
{
    if (slot_ < 0)
        return;
    // A handler removing this slot's file (then, normally, ending the process): wait for it.
    std::atomic<int> &state = slots[slot_].state;
    for (;;) {
        int now = state.load(std::memory_order_acquire);
        if (now == kRemoving)
            sched_yield();
        else if (state.compare_exchange_weak(now, kFree, std::memory_order_acq_rel))
            break;
    }
    slot_ = -1;
}

void removeRegisteredTemps() noexcept
{
    for (Slot &s : slots) {
        int expected = kRegistered;
        if (s.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acquire)) {
            ::unlinkat(s.dirFd, s.name, 0);
            s.state.store(kRemoved, std::memory_order_release);
        }
    }
}

void removeTempsOnSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig); // one handler at a time
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace unlha
