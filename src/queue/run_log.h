// The run log: one line per event of the most recent run, oldest first.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace renzoku::queue {

class RunLog : public QObject {
    Q_OBJECT
public:
    // Once the current index passes this, every new line pushes out the oldest, so the
    // log holds at most kMaxCurrentIndex + 2 lines.
    static constexpr int kMaxCurrentIndex = 30000;

    explicit RunLog(QObject *parent = nullptr);

    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString line(int index) const { return m_lines.at(index); }
    const QStringList &lines() const { return m_lines; }

    // The selected line, -1 when none. AddExec takes it both as the position of the
    // newest line and as the measure of the log's length.
    int currentIndex() const { return m_current; }
    // The user selecting a line between runs.
    void setCurrentIndex(int index);

    // Appends one line and makes it current. When the current index is above
    // kMaxCurrentIndex the first line is dropped and the current index kept.
    void AddExec(const QString &strData);
    void clear();

signals:
    void lineAppended(const QString &line);
    void firstLineRemoved();
    void cleared();
    void currentIndexChanged(int index);

private:
    QStringList m_lines;
    int m_current = -1;
};

} // namespace renzoku::queue
