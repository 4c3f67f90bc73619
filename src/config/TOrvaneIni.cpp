#include "config/TOrvaneIni.h"

#include "config/ConnectionString.h"
#include "config/EIniFileException.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace {

QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

bool isDriveLetterPath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':');
}

} // namespace

TOrvaneIni::TOrvaneIni(QObject* AOwner)
    : TOrvaneIni(AOwner, config::SearchEnvironment::system())
{
}

TOrvaneIni::TOrvaneIni(QObject* AOwner, config::SearchEnvironment environment)
    : Component(AOwner)
    , environment_(std::move(environment))
{
    if (!isLoading())
        TOrvaneIni::Loaded();
}

void TOrvaneIni::Loaded()
{
    Component::Loaded();
    DetectMobile();
    if (!FOverrideIniFileName)
        FOrvaneIni = LocateIniFile();
    ReadSettings();
}

QString TOrvaneIni::LocateIniFile() const
{
    return config::locateConfigFile(environment_, config::ConfigFileNames::settings());
}

void TOrvaneIni::DetectMobile()
{
    if (!FOverrideSettings)
        FIsMobile = config::isMobileInstallation(environment_, config::ConfigFileNames::settings());
}

void TOrvaneIni::ReadSettings()
{
    if (FOverrideSettings)
        return;
    const platform::IniFile ini = platform::IniFile::load(environment_.fileSystem->resolve(FOrvaneIni));
    FHelpFilePath = ini.readString(QStringLiteral("Paths"), QStringLiteral("HelpPath"), QString());
    FLogFilePath = ini.readString(QStringLiteral("Paths"), QStringLiteral("LogPath"), QString());
    FPagingEnabled = ini.readBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), false);
    FServerKey = ini.readString(QStringLiteral("Server"), QStringLiteral("ServerKey"), QString());
    FLibPathUnexpanded = ini.readString(QStringLiteral("Paths"), QStringLiteral("LibPath"), QString());
    FBaseConnectionString
        = ini.readString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"), QString());
    if (FBaseConnectionString.isEmpty() && !isDesigning())
        throw EIniFileException(QStringLiteral("Database connection information not found in ") + FOrvaneIni
            + QStringLiteral(" (DataProvider.ConnStr)"));
}

void TOrvaneIni::RequireOverrideSettings(const QString& property) const
{
    if (!FOverrideSettings)
        throw Exception(
            QStringLiteral("Cannot set ") + property + QStringLiteral(" when OverrideSettings is False"));
}

void TOrvaneIni::SetOverrideIniFileName(bool Value)
{
    FOverrideIniFileName = Value;
    DetectMobile();
    if (!Value) {
        FOrvaneIni = LocateIniFile();
        ReadSettings();
    }
}

void TOrvaneIni::SetOverrideSettings(bool Value)
{
    FOverrideSettings = Value;
    if (!Value)
        ReadSettings();
}

void TOrvaneIni::SetPagingEnabled(bool Value)
{
    RequireOverrideSettings(QStringLiteral("PagingEnabled"));
    FPagingEnabled = Value;
}

void TOrvaneIni::SetIsMobile(bool Value)
{
    RequireOverrideSettings(QStringLiteral("IsMobile"));
    FIsMobile = Value;
}

void TOrvaneIni::SetOrvaneIni(const QString& Value)
{
    if (!FOverrideIniFileName)
        throw Exception(QStringLiteral("Cannot set OrvaneIni when OverrideIniFileName is False"));
    const QString found = environment_.fileSystem->resolve(Value);
    if (found.isEmpty() || QFileInfo(found).isDir())
        throw EIniFileException(QStringLiteral("File not found: ") + quoted(Value));
    FOrvaneIni = found;
    ReadSettings();
}

QString TOrvaneIni::ConnectionString() const
{
    return ApplyConnectionStringOverlay(FBaseConnectionString, FConnectionStringOverlay);
}

void TOrvaneIni::SetConnectionString(const QString& Value)
{
    RequireOverrideSettings(QStringLiteral("ConnectionString"));
    FBaseConnectionString = Value;
}

void TOrvaneIni::SetConnectionStringOverlay(const QString& Value)
{
    FConnectionStringOverlay = Value;
}

void TOrvaneIni::SetHelpFilePath(const QString& Value)
{
    RequireOverrideSettings(QStringLiteral("HelpFilePath"));
    FHelpFilePath = Value;
}

void TOrvaneIni::SetLogFilePath(const QString& Value)
{
    RequireOverrideSettings(QStringLiteral("LogFilePath"));
    FLogFilePath = Value;
}

void TOrvaneIni::SetServerKey(const QString& Value)
{
    RequireOverrideSettings(QStringLiteral("ServerKey"));
    FServerKey = Value;
}

QString TOrvaneIni::LibPath() const
{
    return ExpandLibPath(FOrvaneIni, FLibPathUnexpanded);
}

void TOrvaneIni::SetLibPathUnexpanded(const QString& Value)
{
    RequireOverrideSettings(QStringLiteral("LibPathUnexpanded"));
    FLibPathUnexpanded = Value;
}

QString TOrvaneIni::ExpandLibPath(const QString& AIniFile, const QString& ALibPath) const
{
    const QString value = QString(ALibPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (value.startsWith(QLatin1String("//")) || isDriveLetterPath(value))
        return value;
    if (value.startsWith(QLatin1Char('/'))) {
        const QString root = platform::fileSystemRoot(
            environment_.fileSystem->absolutePath(AIniFile), *environment_.mountTable);
        return root == QLatin1String("/") ? value : root + value;
    }
    const QString joined = AIniFile.left(AIniFile.lastIndexOf(QLatin1Char('/')) + 1) + value;
    QString expanded = environment_.fileSystem->absolutePath(joined.isEmpty() ? QStringLiteral(".") : joined);
    if ((joined.isEmpty() || joined.endsWith(QLatin1Char('/'))) && !expanded.endsWith(QLatin1Char('/')))
        expanded += QLatin1Char('/');
    return expanded;
}

bool TOrvaneIni::isPropertyStored(const QString& name) const
{
    static const QStringList settings { QStringLiteral("PagingEnabled"), QStringLiteral("IsMobile"),
        QStringLiteral("ConnectionString"), QStringLiteral("HelpFilePath"), QStringLiteral("LogFilePath"),
        QStringLiteral("ServerKey"), QStringLiteral("LibPathUnexpanded") };
    if (settings.contains(name))
        return FOverrideSettings;
    if (name == QLatin1String("OrvaneIni"))
        return FOverrideIniFileName;
    return true;
}
