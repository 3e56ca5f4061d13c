// The directory list: the chain of folders from the root down to the open folder, then
// the open folder's subfolders.
//
// Entries are numbered as the program's key handling expects: the open folder is -1,
// its parent -2 and so on up to the root; the subfolders are 0 .. listCount() - 1.
// Enter opens the highlighted entry and Backspace the entry just above it (on the
// root with the highlight on itself nothing happens); the list does both itself, after
// reporting the key through keyPressed. A double click opens an entry too.
#pragma once

#include <QListWidget>
#include <QStringList>

namespace renzoku::platform {

class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget *parent = nullptr);

    // The open folder: "/" for the root, no trailing separator otherwise.
    QString path() const { return m_path; }
    // Opens a folder (made absolute and clean). Fires pathChanged when the open folder
    // changes. False, with nothing changed, when it is not a readable folder.
    bool setPath(const QString &path);
    // Re-reads the subfolders from disk.
    void refresh();

    // The highlighted entry in the numbering above.
    int listIndex() const;
    void setListIndex(int index);
    // Number of subfolders.
    int listCount() const { return m_subfolders.size(); }
    // Number of chain entries (the root and the folders down to the open one).
    int chainCount() const { return m_chain.size(); }
    // Full path of an entry; empty when the index names none.
    QString list(int index) const;

signals:
    // The Change event.
    void pathChanged(const QString &path);
    // The KeyPress event (platform/key_codes.h), reported before the list handles it.
    void keyPressed(int code);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    int rowOf(int index) const;
    void openEntry(int index);

    QString m_path;
    QStringList m_chain;      // root first, open folder last
    QStringList m_subfolders; // full paths
};

} // namespace renzoku::platform
