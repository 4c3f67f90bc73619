// What a site administrator does to the suite's tables: the connection library, agencies,
// employees, users and their passwords, access levels and the engine's settings. Everything goes
// through a client-layer connection and the server's own objects (the password is stored by
// dbo.fnov_EncryptPassword and judged by ovsp_CheckPasswordStrength), so the same operations work
// on any backend that holds the suite's tables.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace db {
class Connection;
}

namespace admin {

struct Employee {
    QString perNo;
    QString first;
    QString middle;
    QString last;
    QString agency;
    QString rank;
    QString unit;
    QString badge;
    QString empId;
    QString phone;
};

struct NewUser {
    QString userName;
    QString perNo;
    QString password;
    QString windowsUser;
    bool windowsAuthentication = false;
    bool mustChange = false;
};

struct Setting {
    QString name;
    qint64 value = 0;
    QString description;
};

class SuiteAdministration {
public:
    explicit SuiteAdministration(db::Connection& connection);

    // The rows that send the programs Cfg, EmpMast and UserAccess to the configuration file's
    // own connection string.
    void addConnectionLibrary();
    // With primary set, the agency becomes the only primary one.
    void addAgency(const QString& abbreviation, const QString& name, const QString& state, bool primary);
    void addEmployee(const Employee& employee);
    // Unless told to skip it, the server's strength check must accept the password.
    void addUser(const NewUser& user, bool checkStrength);
    // Also ends a lock-out; with mustChange the user must choose a new password at the next login.
    void setPassword(const QString& userName, const QString& password, bool mustChange, bool checkStrength);
    void unlockUser(const QString& userName);
    // Gives the employee the level (replacing one held before) and lists the level in the catalogue.
    void grant(const QString& perNo, const QString& suite, const QString& module, const QString& section,
        const QString& level);

    QList<Setting> settings();
    void setSetting(const QString& name, qint64 value);

private:
    bool exists(const QString& sql, const QVariantList& values);
    void requireEmployee(const QString& perNo);
    void requireStrongPassword(const QString& userName, const QString& password);

    db::Connection& connection_;
};

} // namespace admin
