// What a report tells about the computer, the operating system and the network, read from the
// system as it is at the moment of the failure.
#pragma once

#include <QString>
#include <QStringList>

namespace crash::systeminfo {

struct Memory {
    quint64 total = 0;
    quint64 free = 0;
};
Memory memory();

struct Disk {
    quint64 total = 0;
    quint64 free = 0;
};
// The file system that holds `path`.
Disk disk(const QString& path);

QString upTime();
QString processor();
// Only on the user-interface thread; elsewhere "not available".
QString displayMode(bool onUiThread);

QString osType();
QString osBuild();
QString osUpdate();
QString osLanguage();

struct Network {
    QString ip;
    QString submask;
    QString gateway;
    QString dns1;
    QString dns2;
    QString dhcp;
};
Network network();

// The shared objects loaded into this process, and the processes running on the computer.
QStringList modules();
QStringList processes();

// A byte count in a readable unit.
QString size(quint64 bytes);

} // namespace crash::systeminfo
