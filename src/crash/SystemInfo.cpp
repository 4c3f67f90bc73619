#include "crash/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTextStream>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <link.h>
#include <net/if.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace crash::systeminfo {

namespace {

const QString notAvailable = QStringLiteral("not available");

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The value after "name" and a separator in a "name: value" or "name=value" style file.
QString fieldOf(const QString& text, const QString& name, QChar separator)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(separator);
        if (at > 0 && line.left(at).trimmed() == name) {
            QString value = line.mid(at + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

quint64 meminfoBytes(const QString& text, const QString& name)
{
    const QString value = fieldOf(text, name, QLatin1Char(':')).section(QLatin1Char(' '), 0, 0);
    return value.toULongLong() * 1024;
}

QString ipv4(const sockaddr* address)
{
    if (!address || address->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

QString defaultGateway()
{
    // /proc/net/route: interface, destination, gateway, ... with addresses in little-endian hex.
    const QStringList lines = readText(QStringLiteral("/proc/net/route")).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(1)) {
        const QStringList parts = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (parts.size() > 2 && parts[1] == QLatin1String("00000000")) {
            bool ok = false;
            const quint32 gateway = parts[2].toUInt(&ok, 16);
            if (!ok)
                continue;
            in_addr address {};
            address.s_addr = gateway;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address, text, sizeof text);
            return QString::fromLatin1(text);
        }
    }
    return notAvailable;
}

bool anyFileIn(const QString& folder, const QStringList& patterns)
{
    return !QDir(folder).entryList(patterns, QDir::Files).isEmpty();
}

} // namespace

Memory memory()
{
    const QString text = readText(QStringLiteral("/proc/meminfo"));
    return { meminfoBytes(text, QStringLiteral("MemTotal")),
        meminfoBytes(text, QStringLiteral("MemAvailable")) };
}

Disk disk(const QString& path)
{
    struct statvfs info { };
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return { static_cast<quint64>(info.f_blocks) * info.f_frsize,
        static_cast<quint64>(info.f_bavail) * info.f_frsize };
}

QString upTime()
{
    const double seconds
        = readText(QStringLiteral("/proc/uptime")).section(QLatin1Char(' '), 0, 0).toDouble();
    const auto total = static_cast<qint64>(seconds);
    return QStringLiteral("%1 days %2 hours %3 minutes %4 seconds")
        .arg(total / 86400)
        .arg(total / 3600 % 24)
        .arg(total / 60 % 60)
        .arg(total % 60);
}

QString processor()
{
    const QString text = readText(QStringLiteral("/proc/cpuinfo"));
    const QString model = fieldOf(text, QStringLiteral("model name"), QLatin1Char(':'));
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return QStringLiteral("%1, %2 processors").arg(model.isEmpty() ? notAvailable : model).arg(count);
}

QString displayMode(bool onUiThread)
{
    if (!onUiThread || !qGuiApp)
        return notAvailable;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return notAvailable;
    return QStringLiteral("%1 x %2, %3 bit")
        .arg(screen->size().width())
        .arg(screen->size().height())
        .arg(screen->depth());
}

QString osType()
{
    const QString name = fieldOf(
        readText(QStringLiteral("/etc/os-release")), QStringLiteral("PRETTY_NAME"), QLatin1Char('='));
    utsname info {};
    const QString kernel = ::uname(&info) == 0 ? QString::fromLocal8Bit(info.sysname) : QString();
    return name.isEmpty() ? kernel : QStringLiteral("%1 (%2)").arg(name, kernel);
}

QString osBuild()
{
    utsname info {};
    return ::uname(&info) == 0 ? QString::fromLocal8Bit(info.release) : notAvailable;
}

QString osUpdate()
{
    utsname info {};
    return ::uname(&info) == 0 ? QString::fromLocal8Bit(info.version) : notAvailable;
}

QString osLanguage()
{
    return QLocale::system().name();
}

Network network()
{
    Network result { notAvailable, notAvailable, defaultGateway(), notAvailable, notAvailable,
        QStringLiteral("No") };
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* item = list; item; item = item->ifa_next) {
            if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || (item->ifa_flags & IFF_LOOPBACK))
                continue;
            result.ip = ipv4(item->ifa_addr);
            result.submask = ipv4(item->ifa_netmask);
            break;
        }
        ::freeifaddrs(list);
    }
    QStringList servers;
    for (const QString& line : readText(QStringLiteral("/etc/resolv.conf")).split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() >= 2 && parts[0] == QLatin1String("nameserver"))
            servers << parts[1];
    }
    if (!servers.isEmpty())
        result.dns1 = servers[0];
    if (servers.size() > 1)
        result.dns2 = servers[1];
    // A lease file of one of the usual DHCP clients says the address came from DHCP.
    if (anyFileIn(QStringLiteral("/var/lib/dhcp"), { QStringLiteral("*.leases") })
        || anyFileIn(QStringLiteral("/var/lib/NetworkManager"), { QStringLiteral("*.lease") })
        || anyFileIn(QStringLiteral("/run/systemd/netif/leases"), { QStringLiteral("*") }))
        result.dhcp = QStringLiteral("Yes");
    return result;
}

QStringList modules()
{
    QStringList names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* list = static_cast<QStringList*>(data);
            if (info->dlpi_name && *info->dlpi_name)
                list->append(QStringLiteral("0x%1 %2")
                                 .arg(static_cast<quintptr>(info->dlpi_addr), 16, 16, QLatin1Char('0'))
                                 .arg(QString::fromLocal8Bit(info->dlpi_name)));
            return 0;
        },
        &names);
    return names;
}

QStringList processes()
{
    QStringList list;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QString name = readText(QStringLiteral("/proc/%1/comm").arg(entry)).trimmed();
        if (!name.isEmpty())
            list << QStringLiteral("%1 %2").arg(entry, 7).arg(name);
    }
    return list;
}

QString size(quint64 bytes)
{
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace crash::systeminfo
