#include "queue/job_queue.h"

#include "platform/path_rules.h"

namespace renzoku::queue {

JobQueue::JobQueue(QObject *parent)
    : QObject(parent)
{}

QStringList JobQueue::entries() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        out.append(e.text);
    return out;
}

void JobQueue::setSelected(int index, bool selected)
{
    Entry &e = m_entries[index];
    if (e.selected == selected)
        return;
    e.selected = selected;
    emit selectionChanged(index, selected);
}

void JobQueue::setAllSelected(bool selected)
{
    for (int i = 0; i < count(); ++i)
        setSelected(i, selected);
}

void JobQueue::setCurrentIndex(int index)
{
    if (index < -1 || index >= count())
        index = -1;
    if (m_current == index)
        return;
    m_current = index;
    emit currentIndexChanged(index);
}

void JobQueue::append(const QString &entry)
{
    m_entries.append(Entry{entry, false});
    emit entryAppended(count() - 1);
}

bool JobQueue::containsPath(const QString &entry) const
{
    const QString wanted = platform::caseForPath(entry);
    for (const Entry &e : m_entries) {
        if (platform::caseForPath(e.text) == wanted)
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
    m_entries.removeAt(index);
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

void JobQueue::removeSelected()
{
    int i = 0;
    while (i < count()) {
        if (m_entries.at(i).selected)
            removeAt(i);
        else
            ++i;
    }
}

void JobQueue::removeUnselected()
{
    int i = 0;
    while (i < count()) {
        if (!m_entries.at(i).selected)
            removeAt(i);
        else
            ++i;
    }
}

void JobQueue::clear()
{
    m_entries.clear();
    const bool hadCurrent = m_current != -1;
    m_current = -1;
    emit cleared();
    if (hadCurrent)
        emit currentIndexChanged(-1);
}

} // namespace renzoku::queue
