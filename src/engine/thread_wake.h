// A wake-up of the application's thread that another thread sends without calling into Qt.
//
// Qt's queued calls across threads are safe, but two threads posting into one thread's event
// queue are ordered only by a lock inside Qt, which the ThreadSanitizer build cannot see (Qt
// is not built with it): it reports the queue's own growth as a race between the posting
// threads, and no suppression can tell that report from a real race in a Qt container. So a
// run's workers never post: they write to an eventfd that the application's thread watches,
// and the Qt side happens there.
#pragma once

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

namespace renzoku::engine {

class ThreadWake {
public:
    // On the application's thread. `onWake` runs there, from its event processing, after one
    // or more calls of wake() (once for several that come together).
    explicit ThreadWake(std::function<void()> onWake);
    ~ThreadWake();
    ThreadWake(const ThreadWake &) = delete;
    ThreadWake &operator=(const ThreadWake &) = delete;

    // From any thread; does not block. With an eventfd (signalSafe()) it is one write(),
    // which a signal handler may make too.
    void wake();
    bool signalSafe() const { return m_fd >= 0; }

private:
    void woken();

    std::function<void()> m_onWake;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QObject> m_context; // without an eventfd: the queued call it receives
};

} // namespace renzoku::engine
