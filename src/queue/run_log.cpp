#include "queue/run_log.h"

#include "queue/current_row.h"

namespace renzoku::queue {

RunLog::RunLog(QObject *parent)
    : QObject(parent)
{}

void RunLog::setCurrentIndex(int index)
{
    if (setCurrentRow(m_current, index, count()))
        emit currentIndexChanged(m_current);
}

void RunLog::AddExec(const QString &strData)
{
    if (m_current > kMaxCurrentIndex) {
        const int remembered = m_current;
        m_lines.removeFirst();
        emit firstLineRemoved();
        m_lines.append(strData);
        emit lineAppended(strData);
        m_current = remembered; // the count is unchanged, so it still names a line
    } else {
        m_lines.append(strData);
        emit lineAppended(strData);
        m_current = m_current + 1;
    }
    emit currentIndexChanged(m_current);
}

void RunLog::clear()
{
    m_lines.clear();
    m_current = -1;
    emit cleared();
    emit currentIndexChanged(-1);
}

} // namespace renzoku::queue
