// A demo installation in one folder: the program folder Orvane.App/Suite with the launcher, the
// suite's configuration file Orvane.Cfg/Orvane.ini, and beside it an embedded database seeded with
// an agency, employees, users and their access levels.
#pragma once

#include <QList>
#include <QString>

namespace admin {

struct DemoUser {
    QString userName;
    QString password;
    QString note;
};

class DemoInstallation {
public:
    explicit DemoInstallation(const QString& folder);

    // Lays the installation out. An existing demo database is refused unless `replace` is set.
    void create(bool replace);

    QString programFolder() const;
    QString iniFile() const;
    QString databaseFile() const;
    // Whether the launcher was found beside this tool and copied.
    bool launcherCopied() const { return launcherCopied_; }
    const QList<DemoUser>& users() const { return users_; }

private:
    void copyLauncher();
    void writeIniFile() const;
    void seed();

    QString folder_;
    bool launcherCopied_ = false;
    QList<DemoUser> users_;
};

} // namespace admin
