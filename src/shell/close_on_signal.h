// The termination signals close the main window as its close box does, instead of ending
// the program where it stands: SIGTERM (a logout, kill), SIGINT (Ctrl+C in the terminal
// that started it) and SIGHUP (that terminal closed). A run stops after the files being
// packed, whose archives would otherwise stay behind half-written under a temporary name, and
// the settings are saved. A dialog or menu that is open is cancelled first. A second
// signal of the same kind ends the program at once. A signal the program was started to
// ignore (nohup) stays ignored.
#pragma once

#include <memory>

namespace renzoku::engine {
class ThreadWake;
}

namespace renzoku::ui {
class frmMain;
}

namespace renzoku {

class CloseOnSignals {
public:
    // On the application's thread, for the program's one main window. Without an eventfd
    // (no descriptor left) nothing is installed: the signals keep their default.
    explicit CloseOnSignals(ui::frmMain &window);
    // Gives the signals back the handlers they had.
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals &) = delete;
    CloseOnSignals &operator=(const CloseOnSignals &) = delete;

    bool installed() const { return m_installed; }

private:
    void closeWindow();

    ui::frmMain &m_window;
    std::unique_ptr<engine::ThreadWake> m_wake;
    bool m_installed = false;
};

} // namespace renzoku
