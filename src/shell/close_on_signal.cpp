#include "shell/close_on_signal.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <array>
#include <csignal>

#include "engine/thread_wake.h"
#include "platform/termination_signal.h"
#include "ui/main_window.h"

namespace renzoku {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, 3> g_previous{};
engine::ThreadWake *g_wake = nullptr;

// Only the eventfd write happens here, which a signal handler may do.
extern "C" void onTerminationSignal(int)
{
    if (g_wake)
        g_wake->wake();
}

} // namespace

CloseOnSignals::CloseOnSignals(ui::frmMain &window)
    : m_window(window)
{
    m_wake = std::make_unique<engine::ThreadWake>([this] { closeWindow(); });
    if (!m_wake->signalSafe() || g_wake)
        return;
    g_wake = m_wake.get();
    for (size_t i = 0; i < kSignals.size(); ++i)
        platform::CatchFirstTermination(kSignals[i], onTerminationSignal, &g_previous[i]);
    m_installed = true;
}

CloseOnSignals::~CloseOnSignals()
{
    if (!m_installed)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_wake = nullptr;
}

void CloseOnSignals::closeWindow()
{
    auto again = [this] { QTimer::singleShot(20, &m_window, [this] { closeWindow(); }); };
    // A dialog's or a menu's event loop has to return before the window may close: the
    // close unloads the dialogs.
    if (QWidget *open =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activePopupWidget()) {
        open->close();
        again();
        return;
    }
    // During a run the close stops it and happens at its end; otherwise the close waits
    // until only the program's own loop runs.
    if (!m_window.isRunning() && QThread::currentThread()->loopLevel() > 1) {
        again();
        return;
    }
    m_window.close();
}

} // namespace renzoku
