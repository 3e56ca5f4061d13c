// The file list: every file of one folder, with extended multiple selection.
//
// Hidden files (names starting with a dot) and system files (FIFOs, sockets, device
// files, links that lead nowhere) are listed only while their kind is switched on.
#pragma once

#include <QFileInfo>
#include <QListWidget>

namespace renzoku::platform {

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    static bool isHiddenFile(const QFileInfo &info);
    static bool isSystemFile(const QFileInfo &info);

    QString path() const { return m_path; }
    // Lists the files of a folder; false, with nothing changed, when it cannot be read.
    bool setPath(const QString &path);
    // Re-reads the folder; the selection is dropped.
    void refresh();

    bool showHidden() const { return m_showHidden; }
    bool showSystem() const { return m_showSystem; }
    // Take effect at the next refresh().
    void setShowHidden(bool on) { m_showHidden = on; }
    void setShowSystem(bool on) { m_showSystem = on; }

    // The listed names in list order.
    QString fileName(int index) const;
    QStringList fileNames() const;
    bool isSelected(int index) const;
    void setSelected(int index, bool selected);

private:
    QString m_path;
    bool m_showHidden = false;
    bool m_showSystem = false;
};

} // namespace renzoku::platform
