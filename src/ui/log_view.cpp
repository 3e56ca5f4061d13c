#include "ui/log_view.h"

namespace renzoku::ui {

LogView::LogView(queue::RunLog &log, QWidget *parent)
    : QListWidget(parent),
      m_log(log)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);

    connect(&m_log, &queue::RunLog::lineAppended, this, [this](const QString &line) {
        m_mirroring = true;
        addItem(line);
        m_mirroring = false;
    });
    connect(&m_log, &queue::RunLog::firstLineRemoved, this, [this]() {
        m_mirroring = true;
        delete takeItem(0);
        m_mirroring = false;
    });
    connect(&m_log, &queue::RunLog::cleared, this, [this]() {
        m_mirroring = true;
        clear();
        m_mirroring = false;
    });
    connect(&m_log, &queue::RunLog::currentIndexChanged, this, [this](int index) {
        m_mirroring = true;
        setCurrentRow(index);
        if (QListWidgetItem *it = item(index))
            scrollToItem(it);
        m_mirroring = false;
        // The line shows now, not when the run next lets events through.
        if (isVisible())
            viewport()->repaint();
    });
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_mirroring)
            m_log.setCurrentIndex(row);
    });
    for (const QString &line : m_log.lines())
        addItem(line);
}

} // namespace renzoku::ui
