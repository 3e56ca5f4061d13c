// The job queue: the files the next compression run packs, in the order they were added.
// The window mirrors it in a list control through the signals; the run marks pending
// entries with the selection flag.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>

namespace renzoku::queue {

class JobQueue : public QObject {
    Q_OBJECT
public:
    explicit JobQueue(QObject *parent = nullptr);

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QString entry(int index) const { return m_entries.at(index).text; }
    QStringList entries() const;

    bool isSelected(int index) const { return m_entries.at(index).selected; }
    void setSelected(int index, bool selected);
    void setAllSelected(bool selected);

    // The entry that last had the caret; -1 when none.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // Appends the entry as it stands: no duplicate test, no limit (job-list files, the
    // command line).
    void append(const QString &entry);
    // AddQueue: appends the entry unless an equal one is queued already. Equal means
    // equal after platform::caseForPath (exact text where paths keep their case).
    // True when it was appended.
    bool AddQueue(const QString &entry);
    // True when an entry equal in the sense of AddQueue is queued.
    bool containsPath(const QString &entry) const;

    void removeAt(int index);
    // Removes every selected entry, top to bottom.
    void removeSelected();
    // Removes every entry that is not selected (the run's completion).
    void removeUnselected();
    void clear();

signals:
    void entryAppended(int index);
    void entryRemoved(int index);
    void cleared();
    void selectionChanged(int index, bool selected);
    void currentIndexChanged(int index);

private:
    struct Entry {
        QString text;
        bool selected = false;
    };
    QList<Entry> m_entries;
    int m_current = -1;
};

} // namespace renzoku::queue
