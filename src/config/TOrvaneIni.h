// The settings component: finds the suite's configuration file, reads the settings every program
// shares, lets code take them over, and merges an overlay into the connection strings it hands out.
#pragma once

#include "config/ConfigFileSearch.h"
#include "platform/Component.h"

#include <QString>

class TOrvaneIni : public platform::Component {
    Q_OBJECT
    Q_PROPERTY(bool OverrideIniFileName READ OverrideIniFileName WRITE SetOverrideIniFileName)
    Q_PROPERTY(bool OverrideSettings READ OverrideSettings WRITE SetOverrideSettings)
    Q_PROPERTY(bool PagingEnabled READ PagingEnabled WRITE SetPagingEnabled)
    Q_PROPERTY(bool IsMobile READ IsMobile WRITE SetIsMobile)
    Q_PROPERTY(QString OrvaneIni READ OrvaneIni WRITE SetOrvaneIni)
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
    Q_PROPERTY(QString ConnectionStringOverlay READ ConnectionStringOverlay WRITE SetConnectionStringOverlay)
    Q_PROPERTY(QString HelpFilePath READ HelpFilePath WRITE SetHelpFilePath)
    Q_PROPERTY(QString LogFilePath READ LogFilePath WRITE SetLogFilePath)
    Q_PROPERTY(QString ServerKey READ ServerKey WRITE SetServerKey)
    Q_PROPERTY(QString LibPath READ LibPath STORED false)
    Q_PROPERTY(QString LibPathUnexpanded READ LibPathUnexpanded WRITE SetLibPathUnexpanded)

public:
    // Made outside a loading owner, the component has found and read the configuration file (or
    // raised EIniFileException) when the constructor returns. That Loaded is this class's own: a
    // subclass's override of Loaded runs only for components loaded through their owner.
    explicit TOrvaneIni(QObject* AOwner);
    // The same, searching in the given environment instead of the running system.
    TOrvaneIni(QObject* AOwner, config::SearchEnvironment environment);

    bool OverrideIniFileName() const { return FOverrideIniFileName; }
    void SetOverrideIniFileName(bool Value);
    bool OverrideSettings() const { return FOverrideSettings; }
    void SetOverrideSettings(bool Value);
    bool PagingEnabled() const { return FPagingEnabled; }
    void SetPagingEnabled(bool Value);
    bool IsMobile() const { return FIsMobile; }
    void SetIsMobile(bool Value);
    // The real path of the configuration file in use.
    QString OrvaneIni() const { return FOrvaneIni; }
    void SetOrvaneIni(const QString& Value);
    // The base connection string with the overlay merged in.
    QString ConnectionString() const;
    void SetConnectionString(const QString& Value);
    QString ConnectionStringOverlay() const { return FConnectionStringOverlay; }
    void SetConnectionStringOverlay(const QString& Value);
    QString HelpFilePath() const { return FHelpFilePath; }
    void SetHelpFilePath(const QString& Value);
    QString LogFilePath() const { return FLogFilePath; }
    void SetLogFilePath(const QString& Value);
    QString ServerKey() const { return FServerKey; }
    void SetServerKey(const QString& Value);
    QString LibPath() const;
    QString LibPathUnexpanded() const { return FLibPathUnexpanded; }
    void SetLibPathUnexpanded(const QString& Value);

    // The library folder that `ALibPath` (as written in the file) names for the configuration
    // file `AIniFile`: "\" becomes "/"; "//..." and drive-letter values stay as they are; "/..."
    // lies under the root of the file system holding the file; anything else, the empty value
    // included, is taken from the file's folder with "." and ".." resolved.
    QString ExpandLibPath(const QString& AIniFile, const QString& ALibPath) const;

protected:
    void Loaded() override;
    bool isPropertyStored(const QString& name) const override;

    QString LocateIniFile() const;
    void DetectMobile();
    void ReadSettings();

private:
    void RequireOverrideSettings(const QString& property) const;

    config::SearchEnvironment environment_;

    bool FOverrideSettings = false;
    bool FOverrideIniFileName = false;
    bool FPagingEnabled = false;
    QString FLogFilePath;
    QString FHelpFilePath;
    QString FLibPathUnexpanded;
    QString FOrvaneIni;
    bool FIsMobile = false;
    QString FServerKey;
    QString FBaseConnectionString;
    QString FConnectionStringOverlay;
};
