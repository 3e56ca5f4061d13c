// The drive list: the mounted volumes a user would pick from, "/" always first.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace renzoku::platform {

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Root folders of the mounted volumes a user would pick (userVolumes of the process's
    // mount table) that are ready, not empty and folders.
    static QStringList availableDrives();
    // The mount points of a mount table in the form of /proc/self/mountinfo that are real
    // storage a user would pick, "/" first, then in order of the table: local disks,
    // removable media, network shares, and whatever holds `home`. Left out: pseudo and
    // memory file systems (proc, sysfs, tmpfs, cgroup ...), overlays, read-only images
    // (squashfs, a read-only loop device), AppImage mounts (/tmp/.mount_*), snap revisions,
    // the system's own folders (/proc, /sys, /dev, /run but /run/media, /boot, /snap, /etc,
    // /usr, /var/lib/docker) and
    // a point mounted twice but the last time.
    static QStringList userVolumes(const QByteArray &mountinfo, const QString &home);
    // The root of the listed volume that holds `path` (longest matching root); "/" when
    // no other one does.
    static QString driveOf(const QString &path, const QStringList &drives = availableDrives());
    // What a directory list opens when it is sent to `drive`: the current directory
    // when it lies on that volume, else the volume's root.
    static QString currentDirectoryOf(const QString &drive);

    // The chosen volume's root.
    QString drive() const;
    // Chooses the volume that holds the absolute `path` (a root or any path inside one;
    // the folder itself need not exist). Fires driveChanged when the choice changes.
    // False, with nothing changed, for an empty or relative path or an unreadable volume.
    bool setDrive(const QString &path);
    // Re-reads the volumes, keeping the choice.
    void refresh();

signals:
    // The Change event: the user chose a volume, or setDrive changed the choice.
    void driveChanged(const QString &drive);
    // The KeyPress event (platform/key_codes.h); the key keeps its ordinary effect.
    void keyPressed(int code);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The list is read again each time it opens, so a volume mounted since shows.
    void showPopup() override;

private:
    void fill(const QStringList &drives);
    void onActivated(int index);

    QString m_drive;
};

} // namespace renzoku::platform
