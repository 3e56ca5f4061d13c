#include "platform/termination_signal.h"

namespace renzoku::platform {

void CatchFirstTermination(int signal, void (*handler)(int), struct sigaction *previous)
{
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (previous)
        *previous = old;
    if (old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

} // namespace renzoku::platform
