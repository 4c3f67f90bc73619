#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace platform {

namespace {

// The kernel writes blanks, tabs, new lines and backslashes in names as "\ooo" octal escapes.
QString decodeName(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code < 256) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

QByteArray readProcFile(const QString& path)
{
    // Files under /proc report a size of 0, so read until the end rather than by size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QSet<QString>& localTypes()
{
    static const QSet<QString> types {
        QStringLiteral("ext2"),
        QStringLiteral("ext3"),
        QStringLiteral("ext4"),
        QStringLiteral("xfs"),
        QStringLiteral("btrfs"),
        QStringLiteral("vfat"),
        QStringLiteral("msdos"),
        QStringLiteral("exfat"),
        QStringLiteral("ntfs"),
        QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"),
        QStringLiteral("jfs"),
        QStringLiteral("reiserfs"),
        QStringLiteral("f2fs"),
        QStringLiteral("hfs"),
        QStringLiteral("hfsplus"),
        QStringLiteral("nilfs2"),
        QStringLiteral("bcachefs"),
        QStringLiteral("zfs"),
    };
    return types;
}

const QSet<QString>& networkTypes()
{
    static const QSet<QString> types {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("9p"),
        QStringLiteral("glusterfs"),
        QStringLiteral("lustre"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.cephfs"),
    };
    return types;
}

bool isOpticalDevice(const QString& device)
{
    const QString name = device.section(QLatin1Char('/'), -1);
    return device.startsWith(QLatin1String("/dev/"))
        && (name.startsWith(QLatin1String("sr")) || name.startsWith(QLatin1String("scd")));
}

bool isUnder(const QString& path, const QString& mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

QList<Mount> parseMountInfo(const QByteArray& text)
{
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (separator < 6 || separator + 2 >= fields.size())
            continue;
        mounts.append({ decodeName(fields.at(separator + 2)), decodeName(fields.at(4)),
            decodeName(fields.at(separator + 1)) });
    }
    return mounts;
}

QList<Mount> parseMounts(const QByteArray& text)
{
    // source mount-point type options dump pass
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        mounts.append({ decodeName(fields.at(0)), decodeName(fields.at(1)), decodeName(fields.at(2)) });
    }
    return mounts;
}

QList<Mount> SystemMountTable::mounts() const
{
    const QByteArray info = readProcFile(QStringLiteral("/proc/self/mountinfo"));
    if (!info.isEmpty())
        return parseMountInfo(info);
    return parseMounts(readProcFile(QStringLiteral("/proc/mounts")));
}

bool SystemMountTable::isRemovable(const QString& device) const
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // "/dev/mapper/x" and "/dev/disk/by-uuid/..." are links to the kernel's own device names.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QString name = (canonical.isEmpty() ? device : canonical).section(QLatin1Char('/'), -1);
    QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (block.isEmpty())
        return false;
    // A partition's flag sits on the disk that holds it, the folder above.
    if (QFileInfo::exists(block + QStringLiteral("/partition")))
        block = QFileInfo(block).absolutePath();
    QFile flag(block + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}

DriveKind driveKind(const Mount& mount, const MountTable& table)
{
    if (networkTypes().contains(mount.type))
        return DriveKind::Network;
    if (mount.type == QLatin1String("iso9660") || mount.type == QLatin1String("udf")
        || isOpticalDevice(mount.device))
        return DriveKind::Optical;
    // A container's own root is an overlay of image layers; it is the disk the programs live on.
    if (mount.type == QLatin1String("overlay") && mount.mountPoint == QLatin1String("/"))
        return DriveKind::Fixed;
    const bool onBlockDevice
        = mount.device.startsWith(QLatin1String("/dev/")) || mount.type == QLatin1String("zfs");
    if (!localTypes().contains(mount.type) || !onBlockDevice)
        return DriveKind::Other;
    return table.isRemovable(mount.device) ? DriveKind::Removable : DriveKind::Fixed;
}

QStringList scannedRoots(const MountTable& table)
{
    QStringList roots;
    for (const Mount& mount : table.mounts()) {
        const DriveKind kind = driveKind(mount, table);
        if ((kind == DriveKind::Fixed || kind == DriveKind::Network) && !roots.contains(mount.mountPoint))
            roots.append(mount.mountPoint);
    }
    return roots;
}

QString fileSystemRoot(const QString& path, const MountTable& table)
{
    const QString clean = QDir::cleanPath(path);
    QString root = QStringLiteral("/");
    for (const Mount& mount : table.mounts()) {
        if (isUnder(clean, mount.mountPoint) && mount.mountPoint.size() > root.size())
            root = mount.mountPoint;
    }
    return root;
}

} // namespace platform
