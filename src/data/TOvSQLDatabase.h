// The suite's database connection: its connection string is drawn, through a program name, from
// the configuration-info component, again at every connect; it never prompts for a login; and
// the datasets it creates are the suite's queries with record locks.
#pragma once

#include "config/TOvCustomConfigInfo.h"
#include "data/StoredReference.h"
#include "data/TOvMSQuery.h"
#include "data/TOvSQLDatabaseOptions.h"
#include "db/Connection.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

class TOvSQLDatabase : public db::Connection {
    Q_OBJECT
    Q_PROPERTY(QString OvVersion READ OvVersion)
    Q_PROPERTY(QString ProgramName READ ProgramName WRITE SetProgramName)

public:
    // Empty connection string, login prompt off, no program name and no configuration info; in
    // design mode bound to the first configuration-info component of the owner.
    explicit TOvSQLDatabase(QObject* AOwner = nullptr);

    QString OvVersion() const { return QStringLiteral("2.1"); }

    // The program identifier the connection string is looked up by. A new non-empty name looks it
    // up at once; an empty name after a non-empty one empties the connection string.
    const QString& ProgramName() const { return FProgramName; }
    void SetProgramName(const QString& Value);

    // Not owned. Binding looks the connection string up when a program name is set; unbinding
    // while a program name is set empties it. The binding lapses when the component is destroyed
    // (in design mode the connection string is emptied with it).
    TOvCustomConfigInfo* OvConfigInfo() const { return FOvConfigInfo; }
    void SetOvConfigInfo(TOvCustomConfigInfo* Value);

    TOvSQLDatabaseOptions& Options() const { return *FOptions; }
    // Copies every setting of the given options into this connection's own.
    void SetOptions(const TOvSQLDatabaseOptions& Value) { setOptions(Value); }

    // The program's help and log paths from the configuration info; empty without it.
    QString HelpFilePath() const;
    QString LogFilePath() const;

    // A new TOvMSQuery on this connection, owned by `AOwner`, designing when this connection is.
    TOvMSQuery* createDataSet(QObject* AOwner = nullptr) override;

    platform::PropertyStream writeProperties() const override;

protected:
    // Draws the connection string again, then connects.
    void connectStep() override;
    std::unique_ptr<db::ConnectionOptions> createOptions() override;
    void Loaded() override;
    // "OvConfigInfo" names a component of the same owner; "Options.X" entries go to the options,
    // the custom entry "Options.Provider" straight to its reader.
    void readProperty(const platform::StoredProperty& property) override;

private:
    void RefreshConnectString();
    void ClearConnectString();
    void ConfigInfoDestroyed();

    TOvSQLDatabaseOptions* FOptions = nullptr; // owned by the connection
    QString FProgramName;
    QPointer<TOvCustomConfigInfo> FOvConfigInfo;
    QMetaObject::Connection FRemovalNotice;
    TStoredReference FConfigInfoReference;
};
