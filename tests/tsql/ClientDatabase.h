// A new embedded database file reached through the client layer, as the program reaches it.
#pragma once

#include "TempFolder.h"
#include "TsqlConnection.h"
#include "db/Connection.h"

#include <memory>

class ClientDatabase {
public:
    // Creates the file and runs `schema` on it.
    explicit ClientDatabase(const QString& schema = {});

    QString path() const { return path_; }
    // A new open connection to the file.
    std::unique_ptr<db::Connection> connect() const;
    // Opens a query with the statement and the named parameters on `connection` and returns its
    // rows; Booleans read as 1 and 0, dates and times as "yyyy-MM-dd HH:mm:ss.zzz".
    static TsqlResult query(
        db::Connection& connection, const QString& tsql, const QVariantMap& parameters = {});

    // Runs a statement without result set with the named parameters; returns the rows changed.
    static qint64 exec(db::Connection& connection, const QString& tsql, const QVariantMap& parameters = {});

private:
    TempFolder folder_;
    QString path_;
};
