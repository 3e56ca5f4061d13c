#include "engine/thread_wake.h"

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace renzoku::engine {

ThreadWake::ThreadWake(std::function<void()> onWake)
    : m_onWake(std::move(onWake))
{
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { woken(); });
    } else {
        // No descriptor to be had: a queued call does the same, only out of the sanitizer's sight.
        m_context = std::make_unique<QObject>();
    }
}

ThreadWake::~ThreadWake()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ThreadWake::wake()
{
    if (m_fd < 0) {
        QMetaObject::invokeMethod(
            m_context.get(), [this] { m_onWake(); }, Qt::QueuedConnection);
        return;
    }
    // Adds one to the counter; it cannot fill up, so the write does not fail for want of room.
    const std::uint64_t one = 1;
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {}
}

void ThreadWake::woken()
{
    std::uint64_t count = 0;
    while (::read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {}
    m_onWake();
}

} // namespace renzoku::engine
