#include "ui/queue_view.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace renzoku::ui {

namespace {

QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

QueueView::QueueView(queue::JobQueue &queue, QWidget *parent)
    : QListWidget(parent),
      m_queue(queue)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);

    auto mirror = [this](auto &&fn) {
        m_mirroring = true;
        fn();
        m_mirroring = false;
    };
    connect(&m_queue, &queue::JobQueue::entryAppended, this, [this, mirror](int index) {
        mirror([&] {
            auto *item = new QListWidgetItem(m_queue.entry(index));
            insertItem(index, item);
            item->setSelected(m_queue.isSelected(index));
        });
    });
    connect(&m_queue, &queue::JobQueue::entryRemoved, this,
            [this, mirror](int index) { mirror([&] { delete takeItem(index); }); });
    connect(&m_queue, &queue::JobQueue::cleared, this, [this, mirror]() { mirror([&] { clear(); }); });
    connect(&m_queue, &queue::JobQueue::selectionChanged, this, [this, mirror](int index, bool on) {
        mirror([&] {
            if (QListWidgetItem *it = item(index))
                it->setSelected(on);
        });
    });
    connect(&m_queue, &queue::JobQueue::currentIndexChanged, this,
            [this, mirror](int index) { mirror([&] { setCurrentRow(index, QItemSelectionModel::NoUpdate); }); });

    connect(this, &QListWidget::itemSelectionChanged, this, [this]() {
        if (!m_mirroring)
            syncSelectionToQueue();
    });
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_mirroring && row >= 0 && row < m_queue.count())
            m_queue.setCurrentIndex(row);
    });

    for (int i = 0; i < m_queue.count(); ++i) {
        addItem(m_queue.entry(i));
        item(i)->setSelected(m_queue.isSelected(i));
    }
}

void QueueView::syncSelectionToQueue()
{
    m_mirroring = true;
    const int n = qMin(count(), m_queue.count());
    for (int i = 0; i < n; ++i) {
        const bool on = item(i)->isSelected();
        if (m_queue.isSelected(i) != on)
            m_queue.setSelected(i, on);
    }
    m_mirroring = false;
}

void QueueView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QueueView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QueueView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void QueueView::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace renzoku::ui
