#include "platform/MountTable.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::DriveKind;
using platform::Mount;

class ListedMountTable : public platform::MountTable {
public:
    ListedMountTable(QList<Mount> mounts, QSet<QString> removable)
        : mounts_(std::move(mounts))
        , removable_(std::move(removable))
    {
    }
    QList<Mount> mounts() const override { return mounts_; }
    bool isRemovable(const QString& device) const override { return removable_.contains(device); }

private:
    QList<Mount> mounts_;
    QSet<QString> removable_;
};

Mount mount(const char* device, const char* point, const char* type)
{
    return { QString::fromUtf8(device), QString::fromUtf8(point), QString::fromUtf8(type) };
}

TEST(MountTableTest, ReadsBothKernelFormatsWithEscapedNames)
{
    const QByteArray info = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                            "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
                            "61 28 0:52 / /mnt/Site\\040Share rw - cifs //srv/Share\\040A rw,vers=3\n"
                            "broken line\n";
    EXPECT_EQ(platform::parseMountInfo(info),
        (QList<Mount> { mount("proc", "/proc", "proc"), mount("/dev/vda", "/", "ext4"),
            mount("//srv/Share A", "/mnt/Site Share", "cifs") }));

    const QByteArray mounts = "/dev/sda1 / ext4 rw 0 0\nserver:/export /mnt/tab\\011name nfs4 rw 0 0\n\n";
    EXPECT_EQ(platform::parseMounts(mounts),
        (QList<Mount> {
            mount("/dev/sda1", "/", "ext4"), mount("server:/export", "/mnt/tab\tname", "nfs4") }));
}

TEST(MountTableTest, KindOfEachFileSystem)
{
    const ListedMountTable table({}, { QStringLiteral("/dev/sdb1") });
    const struct {
        Mount mount;
        DriveKind kind;
    } cases[] = {
        { mount("/dev/sda2", "/", "ext4"), DriveKind::Fixed },
        { mount("/dev/nvme0n1p1", "/boot/efi", "vfat"), DriveKind::Fixed },
        { mount("/dev/mapper/vg-home", "/home", "xfs"), DriveKind::Fixed },
        { mount("/dev/sda3", "/data", "btrfs"), DriveKind::Fixed },
        { mount("tank/data", "/tank", "zfs"), DriveKind::Fixed },
        { mount("overlay", "/", "overlay"), DriveKind::Fixed },
        { mount("srv:/export", "/mnt/nfs", "nfs4"), DriveKind::Network },
        { mount("//srv/share", "/mnt/smb", "cifs"), DriveKind::Network },
        { mount("user@host:", "/mnt/ssh", "fuse.sshfs"), DriveKind::Network },
        { mount("/dev/sdb1", "/media/stick", "vfat"), DriveKind::Removable },
        { mount("/dev/sr0", "/media/cdrom", "iso9660"), DriveKind::Optical },
        { mount("/dev/sr1", "/media/dvd", "ext2"), DriveKind::Optical },
        { mount("/dev/sdc1", "/media/disc", "udf"), DriveKind::Optical },
        { mount("proc", "/proc", "proc"), DriveKind::Other },
        { mount("sysfs", "/sys", "sysfs"), DriveKind::Other },
        { mount("tmpfs", "/tmp", "tmpfs"), DriveKind::Other },
        { mount("devtmpfs", "/dev", "devtmpfs"), DriveKind::Other },
        { mount("cgroup2", "/sys/fs/cgroup", "cgroup2"), DriveKind::Other },
        { mount("overlay", "/var/lib/docker/overlay2/x/merged", "overlay"), DriveKind::Other },
        { mount("/dev/loop3", "/snap/core/1", "squashfs"), DriveKind::Other },
        { mount("none", "/weird", "ext4"), DriveKind::Other },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::driveKind(c.mount, table), c.kind) << c.mount.mountPoint.toStdString();
}

TEST(MountTableTest, ScanKeepsFixedAndNetworkInMountOrderOnce)
{
    const ListedMountTable table(
        { mount("proc", "/proc", "proc"), mount("/dev/sda2", "/", "ext4"),
            mount("/dev/sr0", "/media/cd", "iso9660"), mount("srv:/x", "/net/x", "nfs"),
            mount("/dev/sdb1", "/media/usb", "exfat"), mount("tmpfs", "/run", "tmpfs"),
            mount("/dev/sda3", "/data", "ext4"), mount("/dev/sda4", "/data", "ext4") },
        { QStringLiteral("/dev/sdb1") });
    EXPECT_EQ(platform::scannedRoots(table),
        (QStringList { QStringLiteral("/"), QStringLiteral("/net/x"), QStringLiteral("/data") }));
}

TEST(MountTableTest, RootOfTheFileSystemHoldingAPath)
{
    const ListedMountTable table(
        { mount("/dev/sda2", "/", "ext4"), mount("/dev/sda3", "/opt", "ext4"),
            mount("/dev/sda4", "/opt/suite", "xfs"), mount("tmpfs", "/run", "tmpfs") },
        {});
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        { "/opt/suite/Orvane.App/bin/", "/opt/suite" },
        { "/opt/suite", "/opt/suite" },
        { "/opt/suiteX/bin", "/opt" },
        { "/home/user/bin/", "/" },
        { "/run/user/1000", "/run" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fileSystemRoot(QString::fromUtf8(c.path), table).toStdString(), c.root) << c.path;
}

TEST(MountTableTest, TheRunningSystemsTable)
{
    const platform::SystemMountTable system;
    const QList<Mount> mounts = system.mounts();
    EXPECT_TRUE(
        std::any_of(mounts.begin(), mounts.end(), [](const Mount& m) { return m.mountPoint == "/"; }));
    EXPECT_FALSE(system.isRemovable(QStringLiteral("proc")));
    EXPECT_FALSE(system.isRemovable(QStringLiteral("/dev/no-such-device")));
    EXPECT_EQ(platform::fileSystemRoot(QStringLiteral("/proc/self"), system), QStringLiteral("/proc"));
}

} // namespace
