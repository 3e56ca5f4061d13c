#include "platform/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <algorithm>

#include "platform/key_codes.h"

namespace renzoku::platform {

namespace {

bool isUnder(const QString &path, const QString &root)
{
    if (root == QStringLiteral("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

bool isPseudoRoot(const QString &root)
{
    static const QStringList hidden = {QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
                                       QStringLiteral("/run"),  QStringLiteral("/snap"), QStringLiteral("/boot")};
    if (isUnder(root, QStringLiteral("/run/media")))
        return false;
    return std::any_of(hidden.begin(), hidden.end(), [&](const QString &h) { return isUnder(root, h); });
}

bool isReadableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    fill(availableDrives());
    m_drive = driveOf(QDir::currentPath());
    setCurrentIndex(std::max(0, findData(m_drive)));
    connect(this, &QComboBox::activated, this, &DriveList::onActivated);
}

QStringList DriveList::availableDrives()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0)
            continue;
        if (root != QStringLiteral("/") && (isPseudoRoot(root) || !QFileInfo(root).isDir()))
            continue;
        if (!roots.contains(root))
            roots.append(root);
    }
    std::sort(roots.begin(), roots.end());
    roots.removeAll(QStringLiteral("/"));
    roots.prepend(QStringLiteral("/"));
    return roots;
}

QString DriveList::driveOf(const QString &path, const QStringList &drives)
{
    const QString clean = cleanAbsolute(path);
    QString best = QStringLiteral("/");
    for (const QString &root : drives) {
        if (isUnder(clean, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

QString DriveList::currentDirectoryOf(const QString &drive)
{
    const QString current = QDir::currentPath();
    if (driveOf(current) == drive)
        return current;
    return drive;
}

QString DriveList::drive() const
{
    return m_drive;
}

bool DriveList::setDrive(const QString &path)
{
    // Only the volume counts, as when a drive letter is taken from a longer path: the
    // folder itself may be gone.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    QStringList drives = availableDrives();
    const QString root = driveOf(path, drives);
    if (!isReadableFolder(root))
        return false;
    if (findData(root) < 0)
        fill(drives);
    {
        const QSignalBlocker block(this);
        setCurrentIndex(findData(root));
    }
    if (root != m_drive) {
        m_drive = root;
        emit driveChanged(m_drive);
    }
    return true;
}

void DriveList::refresh()
{
    fill(availableDrives());
    const QSignalBlocker block(this);
    setCurrentIndex(std::max(0, findData(m_drive)));
}

void DriveList::fill(const QStringList &drives)
{
    const QSignalBlocker block(this);
    clear();
    for (const QString &root : drives) {
        const QString name = QStorageInfo(root).name();
        addItem(name.isEmpty() || name == root ? root : root + QStringLiteral("  [") + name + QLatin1Char(']'), root);
    }
    if (!m_drive.isEmpty() && findData(m_drive) < 0)
        addItem(m_drive, m_drive);
}

void DriveList::onActivated(int index)
{
    // A chosen volume is taken as it is; the owner's Change handler springs the
    // list back when the volume turns out to be unreadable.
    const QString root = itemData(index).toString();
    if (root.isEmpty() || root == m_drive)
        return;
    m_drive = root;
    emit driveChanged(m_drive);
}

void DriveList::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

void DriveList::keyPressEvent(QKeyEvent *event)
{
    if (const int code = keyPressCode(event))
        emit keyPressed(code);
    QComboBox::keyPressEvent(event);
}

} // namespace renzoku::platform
