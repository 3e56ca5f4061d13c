#include "platform/drive_list.h"

#include <QDir>
#include <QFile>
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

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// File systems that hold no storage of their own, or only memory, or an image.
bool isPseudoType(const QString &type)
{
    static const QStringList types = {
        "proc",       "sysfs",         "devtmpfs",  "devpts",     "tmpfs",       "ramfs",       "cgroup",
        "cgroup2",    "pstore",        "bpf",       "securityfs", "debugfs",     "tracefs",     "configfs",
        "fusectl",    "mqueue",        "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",    "rpc_pipefs",
        "nsfs",       "selinuxfs",     "overlay",   "aufs",       "squashfs",    "fuse.portal", "fuse.gvfsd-fuse",
        "fuse.lxcfs", "fuse.snapfuse", "nfsd",      "devfs",      "cramfs",      "erofs",       "zonefs"};
    return types.contains(type);
}

bool isSystemPlace(const QString &point)
{
    // (/etc and /usr: a container's files bound in from the host, /etc/hosts and the like.)
    return isPseudoRoot(point) || isUnder(point, QStringLiteral("/etc")) || isUnder(point, QStringLiteral("/usr")) ||
           isUnder(point, QStringLiteral("/var/lib/snapd")) || isUnder(point, QStringLiteral("/var/lib/docker")) ||
           isUnder(point, QStringLiteral("/var/lib/containers")) || point.startsWith(QStringLiteral("/tmp/.mount_"));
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

QStringList DriveList::userVolumes(const QByteArray &mountinfo, const QString &home)
{
    struct Mount {
        QString point;
        bool keep;
    };
    QList<Mount> mounts;
    const QString cleanHome = home.isEmpty() ? QString() : QDir::cleanPath(home);
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root point options [optional...] - type source super-options
        const QList<QByteArray> f = line.simplified().split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        const QString point = QDir::cleanPath(unescapeMountField(f[4]));
        const QString type = QString::fromUtf8(f[dash + 1]);
        const QString source = unescapeMountField(f[dash + 2]);
        const bool readOnly = f[5].split(',').contains("ro");
        const bool holdsHome = !cleanHome.isEmpty() && point != QStringLiteral("/") && isUnder(cleanHome, point);
        bool keep = true;
        if (isPseudoType(type) || isSystemPlace(point))
            keep = false;
        if (source.startsWith(QStringLiteral("/dev/loop")) && readOnly)
            keep = false; // a disk image mounted read-only (a snap, a live medium's image)
        if (holdsHome && !isSystemPlace(point))
            keep = true;
        // A later mount over the same point hides the earlier one.
        mounts.erase(std::remove_if(mounts.begin(), mounts.end(), [&](const Mount &m) { return m.point == point; }),
                     mounts.end());
        mounts.append({point, keep});
    }
    QStringList points{QStringLiteral("/")};
    for (const Mount &m : mounts) {
        if (m.keep && !points.contains(m.point))
            points.append(m.point);
    }
    return points;
}

QStringList DriveList::availableDrives()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QStringList points;
    if (table.open(QIODevice::ReadOnly)) {
        // (A file of the proc file system reports no size: read to its end.)
        points = userVolumes(table.readAll(), QDir::homePath());
    } else {
        for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
            if (!isPseudoRoot(volume.rootPath()))
                points.append(volume.rootPath());
        }
    }
    QStringList roots{QStringLiteral("/")};
    for (const QString &point : points) {
        if (roots.contains(point) || !QFileInfo(point).isDir())
            continue;
        const QStorageInfo volume(point);
        if (volume.isValid() && volume.isReady() && volume.bytesTotal() > 0)
            roots.append(point);
    }
    std::sort(roots.begin() + 1, roots.end());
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
