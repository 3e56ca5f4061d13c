// Catching a termination signal (SIGTERM, SIGINT, SIGHUP) for a clean stop.
#pragma once

#include <csignal>

namespace renzoku::platform {

// Installs `handler` for `signal` for its first delivery only: a second one has the default
// effect, ending the program at once. A signal the program was started to ignore (nohup, a
// script's background job) stays ignored, and nothing is installed. `previous`, when given,
// receives the disposition that was there, to be given back.
void CatchFirstTermination(int signal, void (*handler)(int), struct sigaction *previous = nullptr);

} // namespace renzoku::platform
