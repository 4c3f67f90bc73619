#include "SuiteAdministration.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "embedded/ServerSettings.h"
#include "embedded/UniqueKey.h"
#include "platform/Exception.h"

#include <limits>

namespace admin {

namespace {

// Text the columns cannot hold is refused here with a plain message instead of the server's.
void requireLength(const QString& what, const QString& value, int length)
{
    if (value.size() > length)
        throw Exception(QStringLiteral("%1 '%2' is longer than %3 characters.").arg(what, value).arg(length));
}

void requireValue(const QString& what, const QString& value)
{
    if (value.trimmed().isEmpty())
        throw Exception(QStringLiteral("%1 must not be empty.").arg(what));
}

QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString employeeName(const Employee& employee)
{
    QString name = employee.last + QStringLiteral(", ") + employee.first;
    if (!employee.middle.isEmpty())
        name += QLatin1Char(' ') + employee.middle;
    return name;
}

} // namespace

SuiteAdministration::SuiteAdministration(db::Connection& connection)
    : connection_(connection)
{
}

bool SuiteAdministration::exists(const QString& sql, const QVariantList& values)
{
    db::Query query;
    query.setConnection(&connection_);
    query.setReadOnly(true);
    query.setSQLText(sql);
    for (int i = 0; i < values.size() && i < query.params().count(); ++i)
        query.params().at(i).setValue(values[i]);
    query.open();
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

void SuiteAdministration::requireEmployee(const QString& perNo)
{
    if (!exists(QStringLiteral("SELECT TOP 1 PERNO FROM EmpMast WHERE PERNO = :PerNo"), { perNo }))
        throw Exception(
            QStringLiteral("Employee '%1' does not exist; add it with 'wardline-admin employee add'.")
                .arg(perNo));
}

void SuiteAdministration::requireStrongPassword(const QString& userName, const QString& password)
{
    db::StoredProc check;
    check.setConnection(&connection_);
    check.setSQLText(QStringLiteral(
        "{:RETURN_VALUE = CALL ovsp_CheckPasswordStrength (:UserName, :Password, :ErrorMessage)}"));
    check.paramByName(QStringLiteral("UserName")).setValue(userName);
    check.paramByName(QStringLiteral("Password")).setValue(password);
    check.paramByName(QStringLiteral("ErrorMessage")).setDirection(db::ParamDirection::InputOutput);
    check.execProc();
    if (!check.paramByName(QStringLiteral("Return_Value")).asBoolean())
        throw Exception(QStringLiteral("The password was refused: %1")
                            .arg(check.paramByName(QStringLiteral("ErrorMessage")).asString()));
}

void SuiteAdministration::addConnectionLibrary()
{
    for (const char* program : { "Cfg", "EmpMast", "UserAccess" }) {
        connection_.execSQL(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, "
                           "UseInitial) VALUES (:ProgramID, '', '', '', 1)"),
            { QString::fromLatin1(program) });
    }
}

void SuiteAdministration::addAgency(
    const QString& abbreviation, const QString& name, const QString& state, bool primary)
{
    requireValue(QStringLiteral("The agency abbreviation"), abbreviation);
    requireLength(QStringLiteral("Agency abbreviation"), abbreviation, 10);
    requireLength(QStringLiteral("Agency name"), name, 60);
    requireLength(QStringLiteral("State"), state, 2);
    if (exists(QStringLiteral("SELECT TOP 1 ORG_ABBREV FROM CFGAGNCY WHERE ORG_ABBREV = :Abbrev"),
            { abbreviation }))
        throw Exception(QStringLiteral("Agency '%1' already exists.").arg(abbreviation));
    if (primary)
        connection_.execSQL(QStringLiteral("UPDATE CFGAGNCY SET [PRIMARY] = 0 WHERE [PRIMARY] = 1"));
    connection_.execSQL(
        QStringLiteral("INSERT INTO CFGAGNCY (ORG_ABBREV, ORG, ORG_STATEA, [PRIMARY], UNIQUEKEY) "
                       "VALUES (:Abbrev, :Name, :State, :IsPrimary, :UniqueKey)"),
        { abbreviation, name, state, primary ? 1 : 0, server::newUniqueKey() });
}

void SuiteAdministration::addEmployee(const Employee& employee)
{
    requireValue(QStringLiteral("The personnel number"), employee.perNo);
    requireLength(QStringLiteral("Personnel number"), employee.perNo, 10);
    if (exists(QStringLiteral("SELECT TOP 1 PERNO FROM EmpMast WHERE PERNO = :PerNo"), { employee.perNo }))
        throw Exception(QStringLiteral("Employee '%1' already exists.").arg(employee.perNo));
    if (!employee.agency.isEmpty()
        && !exists(QStringLiteral("SELECT TOP 1 ORG_ABBREV FROM CFGAGNCY WHERE ORG_ABBREV = :Abbrev"),
            { employee.agency }))
        throw Exception(QStringLiteral("Agency '%1' does not exist; add it with 'wardline-admin agency add'.")
                            .arg(employee.agency));
    connection_.execSQL(
        QStringLiteral(
            "INSERT INTO EmpMast (PERNO, FNAME, MNAME, LNAME, NAME, RANK, UNIT, BADGE_NUMBER, EMPID, "
            "PrimaryAgency, Office_No, UNIQUEKEY) VALUES (:PerNo, :First, :Middle, :Last, :Name, :Rank, "
            ":Unit, :Badge, :EmpId, :Agency, :Phone, :UniqueKey)"),
        { employee.perNo, employee.first, employee.middle, employee.last, employeeName(employee),
            employee.rank, employee.unit, employee.badge, employee.empId, nullIfEmpty(employee.agency),
            employee.phone, server::newUniqueKey() });
}

void SuiteAdministration::addUser(const NewUser& user, bool checkStrength)
{
    const QString userName = user.userName.trimmed().toUpper();
    requireValue(QStringLiteral("The user name"), userName);
    requireLength(QStringLiteral("User name"), userName, 15);
    requireLength(QStringLiteral("Windows user name"), user.windowsUser, 30);
    if (exists(QStringLiteral("SELECT TOP 1 UserName FROM Users WHERE UserName = :UserName"), { userName }))
        throw Exception(QStringLiteral("User '%1' already exists.").arg(userName));
    requireEmployee(user.perNo);
    if (checkStrength)
        requireStrongPassword(userName, user.password);
    connection_.execSQL(
        QStringLiteral("INSERT INTO Users (UserName, PerNo, WindowsUserName, UseWindowsAuthentication, "
                       "EncryptedPassword, PwdLastChanged, PwdChangeNow, FailedLogins, UNIQUEKEY) VALUES "
                       "(:UserName, :PerNo, :WindowsUserName, :WindowsAuthentication, "
                       "dbo.fnov_EncryptPassword(:Password), GETDATE(), :MustChange, 0, :UniqueKey)"),
        { userName, user.perNo, nullIfEmpty(user.windowsUser), user.windowsAuthentication ? 1 : 0,
            user.password, user.mustChange ? 1 : 0, server::newUniqueKey() });
}

void SuiteAdministration::setPassword(
    const QString& userName, const QString& password, bool mustChange, bool checkStrength)
{
    if (!exists(QStringLiteral("SELECT TOP 1 UserName FROM Users WHERE UserName = :UserName"), { userName }))
        throw Exception(QStringLiteral("User '%1' does not exist.").arg(userName));
    if (checkStrength)
        requireStrongPassword(userName, password);
    connection_.execSQL(
        QStringLiteral("UPDATE Users SET EncryptedPassword = dbo.fnov_EncryptPassword(:Password), "
                       "PwdLastChanged = GETDATE(), PwdChangeNow = :MustChange, FailedLogins = 0, "
                       "LockedUntil = NULL WHERE UserName = :UserName"),
        { password, mustChange ? 1 : 0, userName });
}

void SuiteAdministration::unlockUser(const QString& userName)
{
    if (connection_.execSQL(
            QStringLiteral(
                "UPDATE Users SET FailedLogins = 0, LockedUntil = NULL WHERE UserName = :UserName"),
            { userName })
        == 0)
        throw Exception(QStringLiteral("User '%1' does not exist.").arg(userName));
}

void SuiteAdministration::grant(const QString& perNo, const QString& suite, const QString& module,
    const QString& section, const QString& level)
{
    const QString suiteId = suite.trimmed().toUpper();
    const QString moduleId = module.trimmed().toUpper();
    const QString sectionId = section.trimmed().toUpper();
    const QString code = level.trimmed().toUpper();
    requireLength(QStringLiteral("Suite"), suiteId, 10);
    requireLength(QStringLiteral("Module"), moduleId, 30);
    requireLength(QStringLiteral("Section"), sectionId, 30);
    requireLength(QStringLiteral("Level"), code, 10);
    requireValue(QStringLiteral("The level"), code);
    requireEmployee(perNo);
    const qint64 changed = connection_.execSQL(
        QStringLiteral("UPDATE AccessV4 SET [Level] = :Level WHERE PerNo = :PerNo AND Suite = :Suite AND "
                       "Module = :Module AND Section = :Section"),
        { code, perNo, suiteId, moduleId, sectionId });
    if (changed == 0) {
        connection_.execSQL(
            QStringLiteral("INSERT INTO AccessV4 (UNIQUEKEY, PerNo, Suite, Module, Section, [Level]) "
                           "VALUES (:UniqueKey, :PerNo, :Suite, :Module, :Section, :Level)"),
            { server::newUniqueKey(), perNo, suiteId, moduleId, sectionId, code });
    }
    if (!exists(
            QStringLiteral("SELECT TOP 1 UNIQUEKEY FROM UAMODULES WHERE SUITE = :Suite AND MODULE = :Module "
                           "AND SECTION = :Section AND [LEVEL] = :Level"),
            { suiteId, moduleId, sectionId, code })) {
        connection_.execSQL(
            QStringLiteral("INSERT INTO UAMODULES (UNIQUEKEY, SUITE, MODULE, SECTION, [LEVEL], "
                           "AVAILABLE) VALUES (:UniqueKey, :Suite, :Module, :Section, :Level, 1)"),
            { server::newUniqueKey(), suiteId, moduleId, sectionId, code });
    }
}

QList<Setting> SuiteAdministration::settings()
{
    db::Query query;
    query.setConnection(&connection_);
    query.setReadOnly(true);
    query.setSQLText(QStringLiteral("SELECT Name, Value, Description FROM ServerSettings ORDER BY Name"));
    query.open();
    QList<Setting> result;
    for (query.first(); !query.eof(); query.next()) {
        result.append({ query.fieldByName(QStringLiteral("Name")).asString(),
            query.fieldByName(QStringLiteral("Value")).asInteger(),
            query.fieldByName(QStringLiteral("Description")).asString() });
    }
    query.close();
    return result;
}

void SuiteAdministration::setSetting(const QString& name, qint64 value)
{
    const server::ServerSettingInfo* known = nullptr;
    QStringList names;
    for (const server::ServerSettingInfo& info : server::serverSettingInfos()) {
        names << QString::fromLatin1(info.name);
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            known = &info;
    }
    if (!known)
        throw Exception(QStringLiteral("Unknown setting '%1'; the settings are %2.")
                            .arg(name, names.join(QStringLiteral(", "))));
    if (value < 0 || value > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("The value of %1 must be a whole number from 0 up.").arg(known->name));
    const QString storedName = QString::fromLatin1(known->name);
    if (connection_.execSQL(QStringLiteral("UPDATE ServerSettings SET Value = :Value WHERE Name = :Name"),
            { value, storedName })
        == 0) {
        connection_.execSQL(QStringLiteral("INSERT INTO ServerSettings (Name, Value, Description) "
                                           "VALUES (:Name, :Value, :Description)"),
            { storedName, value, QString::fromLatin1(known->description) });
    }
}

} // namespace admin
