// The SQL Server backend: one session with the server through Qt's ODBC driver and unixODBC, with
// the suite's OLE DB connection strings mapped to ODBC ones. Statements travel with positional
// markers; stored procedures through the ODBC call escape.
#pragma once

#include "db/Backend.h"
#include "db/EDatabaseError.h"

namespace db::odbc {

class OdbcBackend final : public Backend {
public:
    OdbcBackend();
    ~OdbcBackend() override;
    OdbcBackend(const OdbcBackend&) = delete;
    OdbcBackend& operator=(const OdbcBackend&) = delete;

    void open(const ConnectionString& connectionString, const OpenOptions& options) override;
    void close() noexcept override;
    bool isOpen() const override;
    QString databaseName() const override;
    ResultSet execute(const QString& sql, const QList<BoundParameter>& parameters) override;
    QVariant callProcedure(const QString& name, QList<BoundParameter>& arguments) override;
    QStringList primaryKey(const QString& table) override;

private:
    // The statements that differ between SQL Server and the other servers an ODBC driver may
    // reach (PostgreSQL, on which the backend's own tests run).
    struct Dialect {
        QString databaseNameQuery;
        QString lockTimeoutStatement; // "%1" takes the milliseconds
    };

    void* connectionHandle() const;
    // Raises the failure as EDatabaseError; when the driver found the connection broken, the
    // session is closed first, so the next use connects anew.
    [[noreturn]] void fail(EDatabaseError error);
    ResultSet run(const QString& sql, const QList<BoundParameter>& parameters);

    QString connectionName_;
    Dialect dialect_;
    QString databaseName_;
};

} // namespace db::odbc
