// The temporary files of the commands in progress, in a fixed table that a signal handler
// may read: on SIGINT, SIGTERM or SIGHUP the unlha program removes them (async-signal-safe:
// no allocation, no lock, only unlinkat) and ends with the signal.
//
// A command registers a temporary file right after creating it and unregisters it once the
// file has its final name or is removed. A name another writer may take next (a new
// archive's `.NAME.new.tmp`) is unregistered before it is given up, so the handler never
// removes a file that is no longer this process's.
#pragma once

#include <csignal>
#include <string>

namespace unlha {

// One registered temporary file; unregisters it when destroyed. Registering fails quietly
// when the table is full or the name too long: the file is then left as a crash would.
class TempRegistration {
public:
    TempRegistration() = default;
    // `name` relative to the folder `dirFd` (AT_FDCWD: to the current folder). The folder
    // descriptor must stay open while registered.
    TempRegistration(int dirFd, const std::string &name);
    TempRegistration(TempRegistration &&o) noexcept
        : slot_(o.slot_)
    {
        o.slot_ = -1;
    }
    TempRegistration &operator=(TempRegistration &&o) noexcept;
    TempRegistration(const TempRegistration &) = delete;
    TempRegistration &operator=(const TempRegistration &) = delete;
    ~TempRegistration() { release(); }
    void release();

private:
    int slot_ = -1;
};

// Held by a thread from just before it creates a temporary file until the file is
// registered. While held, SIGINT, SIGTERM and SIGHUP are blocked on the thread, and the
// handler of removeTempsOnSignals() waits for every holder before it removes the files, so
// a file made by one thread while another handles the signal is removed as well. A thread
// that would start one once the handler runs waits for the end instead.
class TempCreation {
public:
    TempCreation();
    ~TempCreation();
    TempCreation(const TempCreation &) = delete;
    TempCreation &operator=(const TempCreation &) = delete;

private:
    sigset_t saved_;
};

// Removes every registered temporary file. Async-signal-safe.
void removeRegisteredTemps() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP remove the registered temporary files and then end the
// process with the signal's default action (its exit status says which signal). For a
// program; a host process of the library chooses its own handling.
void removeTempsOnSignals();

} // namespace unlha
