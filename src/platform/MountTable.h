// The mounted file systems, and which of them stand where the original platform had fixed and
// network drive letters: the configuration search walks those in mount order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct Mount {
    QString device; // source: "/dev/sda1", "server:/export", "//server/share", "proc", ...
    QString mountPoint;
    QString type; // "ext4", "nfs4", "cifs", "tmpfs", ...

    bool operator==(const Mount&) const = default;
};

class MountTable {
public:
    virtual ~MountTable() = default;
    // Every mount in the order the system made them.
    virtual QList<Mount> mounts() const = 0;
    // True when the block device lies on removable media (the disk's own "removable" flag).
    virtual bool isRemovable(const QString& device) const = 0;
};

// The running system's table: /proc/self/mountinfo (or /proc/mounts), and the block-device
// flags under /sys.
class SystemMountTable : public MountTable {
public:
    QList<Mount> mounts() const override;
    bool isRemovable(const QString& device) const override;
};

// The text formats of /proc/self/mountinfo and /proc/mounts; octal escapes in names are decoded.
QList<Mount> parseMountInfo(const QByteArray& text);
QList<Mount> parseMounts(const QByteArray& text);

enum class DriveKind {
    Fixed, // a local file system on a fixed block device
    Network, // NFS, SMB and other file systems served over the network
    Removable, // a local file system on removable media
    Optical, // CD, DVD and other disc media
    Other, // kernel and memory file systems, container layers, images
};

DriveKind driveKind(const Mount& mount, const MountTable& table);

// The mount points of the fixed and network file systems in mount order, each once: the Linux
// counterpart of walking the drive letters and keeping fixed and network drives.
QStringList scannedRoots(const MountTable& table);

// The mount point of the file system that holds `path` (an absolute path): the longest mount
// point that contains it; "/" when no other does.
QString fileSystemRoot(const QString& path, const MountTable& table);

} // namespace platform
