// What a compression run asks of the window that started it. Every hook has a default,
// so the batch command and the tests implement only what they watch.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace renzoku::engine {

struct RunProgress {
    int entry = 0;     // queue index of the entry being packed
    int count = 0;     // entries in the queue when the run started
    quint64 done = 0;  // bytes of the current file done
    quint64 total = 0; // bytes of the current file
};

// How one queue entry ended, for a caller that reports more than the run log says.
struct EntryOutcome {
    // Not found: Missing, NotRegularFile (a folder, FIFO, device, socket; `message` says
    // which) or NameUnreadable (its name holds bytes its text file could not decode).
    enum Kind { Missing, NotRegularFile, NameUnreadable, Packed, LeftOut, Failed };
    Kind kind = Packed;
    int index = 0;   // queue index
    QString entry;   // the queue entry
    qint16 code = 0; // the archiver's result code (not for the kinds not found)
    QString message; // what the archiver printed, or the engine's own reason when it was not called
};

class RunWindow {
public:
    virtual ~RunWindow() = default;

    // Lock the window for the run: disable the three run buttons, both panels and the
    // ten menus; enable the cancel button.
    virtual void lockForRun() {}
    // After the run: disable the cancel button; enable both panels and the menus (the
    // run buttons follow from RunButtonSet).
    virtual void unlockAfterRun() {}
    // Scroll the queue so that entry `index` is its top line and repaint it.
    virtual void showQueueEntry(int index) { Q_UNUSED(index); }
    // Let the window process pending events, so that a click on the cancel button takes
    // effect. Default: QCoreApplication::processEvents() when there is an application.
    virtual void pumpEvents();
    // Run `work` (one archiver call) and return when it has finished, keeping the window
    // responsive meanwhile. Default: RunKeepingResponsive.
    virtual void runResponsive(const std::function<void()> &work);
    // Progress of the archiver call, delivered on the run's thread while runResponsive
    // waits (only when the library reports progress and an event loop runs).
    virtual void progress(const RunProgress &p) { Q_UNUSED(p); }
    // After each entry's log lines: missing, packed, packed with files left out (result
    // 1 to 32767, which the run counts as packed), or failed.
    virtual void entryFinished(const EntryOutcome &outcome) { Q_UNUSED(outcome); }
};

// Runs `work` on a worker thread. When a QCoreApplication exists and this is its thread,
// waits in a local event loop (events are delivered, queued calls run); otherwise simply
// joins the worker.
void RunKeepingResponsive(const std::function<void()> &work);

} // namespace renzoku::engine
