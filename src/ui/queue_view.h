// ltbKaitouIn: the job queue shown as a list box with extended multiple selection. The
// list mirrors the queue; the user's selection and caret go back into it. Files dropped
// from a file manager are reported for adding.
#pragma once

#include <QListWidget>
#include <QStringList>

#include "queue/job_queue.h"

namespace renzoku::ui {

class QueueView : public QListWidget {
    Q_OBJECT
public:
    explicit QueueView(queue::JobQueue &queue, QWidget *parent = nullptr);

signals:
    // Local files dropped onto the list, in the order the drag carries them.
    void filesDropped(const QStringList &paths);
    // The Delete key: what the "×" button does to the selected entries.
    void deleteRequested();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncSelectionToQueue();

    queue::JobQueue &m_queue;
    bool m_mirroring = false; // true while the queue's changes are copied in
};

} // namespace renzoku::ui
