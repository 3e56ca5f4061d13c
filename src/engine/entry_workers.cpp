#include "engine/entry_workers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <system_error>
#include <vector>

namespace renzoku::engine {

EntryWorkers::~EntryWorkers()
{
    for (auto &[entry, call] : m_calls) {
        if (call.thread.joinable())
            call.thread.join();
    }
}

void EntryWorkers::start(int entry, std::function<qint16()> call)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls[entry];
        ++m_running;
    }
    std::thread thread;
    try {
        thread = std::thread([this, entry, call] { ended(entry, call()); });
    } catch (const std::system_error &) {
        ended(entry, call()); // no thread to be had: the call runs here, and still counts
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls[entry].thread = std::move(thread);
}

void EntryWorkers::ended(int entry, qint16 code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Call &c = m_calls[entry];
    c.code = code;
    c.done = true;
    --m_running;
    ++m_ends;
    // The loop quits on its own thread, also when exec() has not been entered yet; this
    // thread does not call into Qt.
    if (m_wake)
        m_wake->wake();
    m_changed.notify_all();
}

void EntryWorkers::woken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A wake that comes before the wait it was meant for, or after it, quits nothing.
    if (m_loop && (m_ends != m_endsSeen || m_running == 0))
        m_loop->quit();
}

int EntryWorkers::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool EntryWorkers::finished(int entry, qint16 *code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_calls.find(entry);
    if (it == m_calls.end() || !it->second.done)
        return false;
    if (code)
        *code = it->second.code;
    return true;
}

qint16 EntryWorkers::take(int entry)
{
    std::thread thread;
    qint16 code = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_calls.find(entry);
        if (it == m_calls.end())
            return 0;
        thread = std::move(it->second.thread);
        code = it->second.code;
        m_calls.erase(it);
    }
    if (thread.joinable())
        thread.join();
    return code;
}

void EntryWorkers::waitForAny()
{
    QCoreApplication *app = QCoreApplication::instance();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ends == m_endsSeen && m_running > 0 && app && QThread::currentThread() == app->thread()) {
        if (!m_wake)
            m_wake = std::make_unique<ThreadWake>([this] { woken(); });
        QEventLoop loop;
        m_loop = &loop;
        lock.unlock();
        loop.exec();
        lock.lock();
        m_loop = nullptr;
    }
    // Without an event loop, or when a quit of the whole program ended the loop early.
    m_changed.wait(lock, [this] { return m_ends != m_endsSeen || m_running == 0; });
    m_endsSeen = m_ends;
    // Ended threads are joined now, not when their entry's turn comes: behind one long
    // entry, many may end, and each would keep its stack until then.
    std::vector<std::thread> ended;
    for (auto &[entry, call] : m_calls) {
        if (call.done && call.thread.joinable())
            ended.push_back(std::move(call.thread));
    }
    lock.unlock();
    for (std::thread &t : ended)
        t.join();
}

} // namespace renzoku::engine
