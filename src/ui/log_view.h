// lstExec: the run log shown as a single-selection list box that mirrors the log; the
// newest line is selected, scrolled into view and drawn at once.
#pragma once

#include <QListWidget>

#include "queue/run_log.h"

namespace renzoku::ui {

class LogView : public QListWidget {
    Q_OBJECT
public:
    explicit LogView(queue::RunLog &log, QWidget *parent = nullptr);

private:
    queue::RunLog &m_log;
    bool m_mirroring = false;
};

} // namespace renzoku::ui
