// The job queue: the files the next compression run packs, in the order they were added.
// The window mirrors it in a list control through the signals; the run marks pending
// entries with the selection flag.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <vector>

namespace renzoku::queue {

class JobQueue : public QObject {
    Q_OBJECT
public:
    explicit JobQueue(QObject *parent = nullptr);

    int count() const { return int(m_texts.size()); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    QString entry(int index) const { return m_texts.at(index); }
    QStringList entries() const { return m_texts; }

    bool isSelected(int index) const { return m_selected.at(size_t(index)); }
    void setSelected(int index, bool selected);
    void setAllSelected(bool selected);

    // The entry that last had the caret; -1 when none.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // Appends the entry as it stands: no duplicate test, no limit (job-list files, the
    // command line).
    void append(const QString &entry);
    // append of every one, taking the list itself: a long job list is not copied.
    void appendAll(QStringList entries);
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
    // Removes every entry whose selection flag is `selected`.
    void removeWhere(bool selected);

    // An entry is its text and its selection flag: a long queue costs little beyond its names.
    QStringList m_texts;
    std::vector<bool> m_selected;
    int m_current = -1;
};

} // namespace renzoku::queue
