#include "engine/run_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <thread>

#include "engine/thread_wake.h"

namespace renzoku::engine {

void RunWindow::pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void RunWindow::runResponsive(const std::function<void()> &work)
{
    RunKeepingResponsive(work);
}

void RunKeepingResponsive(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::thread worker(work);
        worker.join();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    // The loop quits on its own thread, even when the work finished before exec() was
    // entered; the worker does not call into Qt (thread_wake.h).
    ThreadWake wake([&] {
        if (done)
            loop.quit();
    });
    std::thread worker([&] {
        work();
        done = true;
        wake.wake();
    });
    // A quit of the whole program leaves the loop early; the join still waits for the
    // archiver, which must not be left running on a stack that is gone.
    loop.exec();
    worker.join();
}

} // namespace renzoku::engine
