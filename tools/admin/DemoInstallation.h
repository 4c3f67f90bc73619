// A demo installation in one folder: the program folder Orvane.App/Suite with the launcher and the
// demo module under each module's file name, the suite's configuration file Orvane.Cfg/Orvane.ini, and beside
// it an embedded database seeded with an agency, employees, users and their access levels.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    // Whether the demo module was found beside this tool and copied under the module file names.
    bool modulesCopied() const { return modulesCopied_; }
    // The file names of the suite's modules, as the launcher looks for them.
    static const QStringList& moduleFiles();
    const QList<DemoUser>& users() const { return users_; }

private:
    // Copies the program `name` from beside this tool into the program folder under each of
    // `targets`; false when it is not there.
    bool copyProgram(const QString& name, const QStringList& targets) const;
    void writeIniFile() const;
    void seed();

    QString folder_;
    bool launcherCopied_ = false;
    bool modulesCopied_ = false;
    QList<DemoUser> users_;
};

} // namespace admin
