#include "queue/job_queue.h"

#include "queue/current_row.h"

#include "platform/path_rules.h"

#include <vector>

namespace renzoku::queue {

JobQueue::JobQueue(QObject *parent)
    : QObject(parent)
{}

void JobQueue::setSelected(int index, bool selected)
{
    if (m_selected.at(size_t(index)) == selected)
        return;
    m_selected[size_t(index)] = selected;
    emit selectionChanged(index, selected);
}

void JobQueue::setAllSelected(bool selected)
{
    for (int i = 0; i < count(); ++i)
        setSelected(i, selected);
}

void JobQueue::setCurrentIndex(int index)
{
    if (setCurrentRow(m_current, index, count()))
        emit currentIndexChanged(m_current);
}

void JobQueue::append(const QString &entry)
{
    m_texts.append(entry);
    m_selected.push_back(false);
    emit entryAppended(count() - 1);
}

void JobQueue::appendAll(QStringList entries)
{
    const int first = count();
    if (m_texts.isEmpty())
        m_texts = std::move(entries);
    else
        m_texts += entries;
    m_selected.resize(size_t(m_texts.size()), false);
    for (int i = first; i < count(); ++i)
        emit entryAppended(i);
}

bool JobQueue::containsPath(const QString &entry) const
{
    const QString wanted = platform::caseForPath(entry);
    for (const QString &e : m_texts) {
        if (platform::caseForPath(e) == wanted)
            return true;
    }
    return false;
}

bool JobQueue::AddQueue(const QString &entry)
{
    if (containsPath(entry))
        return false;
    append(entry);
    return true;
}

void JobQueue::removeAt(int index)
{
    m_texts.removeAt(index);
    m_selected.erase(m_selected.begin() + index);
    emit entryRemoved(index);
    // The caret stays on its entry when one above it goes; when its own entry goes it
    // moves to the next one, or to the new last one at the end of the list.
    int current = m_current;
    if (index < current)
        --current;
    if (current >= count())
        current = count() - 1;
    if (current != m_current) {
        m_current = current;
        emit currentIndexChanged(current);
    }
}

void JobQueue::removeWhere(bool selected)
{
    // One pass, so that a long queue costs in proportion to its length: the entries kept
    // move up, and each removed one is announced at the index it has by then (as if they
    // went one at a time, top to bottom).
    std::vector<int> removed;
    qsizetype kept = 0;
    int current = m_current;
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        if (m_selected[size_t(i)] == selected) {
            removed.push_back(int(kept));
            if (i < m_current)
                --current;
            continue;
        }
        if (kept != i) {
            m_texts[kept] = std::move(m_texts[i]);
            m_selected[size_t(kept)] = m_selected[size_t(i)];
        }
        ++kept;
    }
    if (removed.empty())
        return;
    m_texts.resize(kept);
    m_selected.resize(size_t(kept));
    // The caret stays on its entry; when its own entry went it is on the next one kept, or
    // on the new last one.
    if (current >= count())
        current = count() - 1;
    for (int index : removed)
        emit entryRemoved(index);
    if (current != m_current) {
        m_current = current;
        emit currentIndexChanged(current);
    }
}

void JobQueue::removeSelected()
{
    removeWhere(true);
}

void JobQueue::removeUnselected()
{
    removeWhere(false);
}

void JobQueue::clear()
{
    m_texts.clear();
    m_selected.clear();
    const bool hadCurrent = m_current != -1;
    m_current = -1;
    emit cleared();
    if (hadCurrent)
        emit currentIndexChanged(-1);
}

} // namespace renzoku::queue
