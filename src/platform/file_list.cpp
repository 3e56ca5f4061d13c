#include "platform/file_list.h"

#include <QDir>

namespace renzoku::platform {

FileList::FileList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setPath(QDir::currentPath());
}

bool FileList::isHiddenFile(const QFileInfo &info)
{
    return info.fileName().startsWith(QLatin1Char('.'));
}

bool FileList::isSystemFile(const QFileInfo &info)
{
    if (info.isSymLink() && !info.exists())
        return true; // a link that leads nowhere
    return info.exists() && !info.isFile() && !info.isDir();
}

bool FileList::setPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    m_path = QDir::cleanPath(info.absoluteFilePath());
    refresh();
    return true;
}

void FileList::refresh()
{
    clear();
    if (m_path.isEmpty())
        return;
    const QDir dir(m_path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            continue;
        if (isHiddenFile(entry) && !m_showHidden)
            continue;
        if (isSystemFile(entry) && !m_showSystem)
            continue;
        addItem(entry.fileName());
    }
}

QString FileList::fileName(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

QStringList FileList::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names.append(item(i)->text());
    return names;
}

bool FileList::isSelected(int index) const
{
    const QListWidgetItem *it = item(index);
    return it && it->isSelected();
}

void FileList::setSelected(int index, bool selected)
{
    if (QListWidgetItem *it = item(index))
        it->setSelected(selected);
}

} // namespace renzoku::platform
