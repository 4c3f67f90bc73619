// One session with SQL Server (or another server an ODBC driver reaches) through Qt's ODBC driver
// and unixODBC. It lives on one thread: every call after construction comes from the thread that
// opened it (see SessionThread), and its connection is its own, reachable by no other code.
// Statements travel with positional markers, stored procedures through the ODBC call escape.
#pragma once

#include "db/Backend.h"
#include "db/EDatabaseError.h"
#include "db/odbc/OdbcConnectionString.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>

namespace db::odbc {

class OdbcSession {
public:
    OdbcSession() = default;
    ~OdbcSession();
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;

    // Connects and returns the name of the database the session works in.
    QString open(const OdbcConnectSettings& settings, int lockTimeout);
    void close() noexcept;
    // Safe to ask from any thread.
    bool isOpen() const { return open_; }

    ResultSet execute(const QString& sql, const QList<BoundParameter>& parameters);
    QVariant callProcedure(const QString& name, QList<BoundParameter>& arguments);
    QStringList primaryKey(const QString& table);

private:
    // The statements that differ between SQL Server and the other servers an ODBC driver may
    // reach (PostgreSQL, on which some of the backend's tests run).
    struct Dialect {
        QString databaseNameQuery;
        QString lockTimeoutStatement; // "%1" takes the milliseconds
    };

    void* connectionHandle() const;
    // Raises the failure as EDatabaseError; when the driver found the connection broken, the
    // session is closed first, so the next use connects anew.
    [[noreturn]] void fail(EDatabaseError error);
    // The failure of a statement Qt's driver ran: the time-out message when its time-out passed.
    [[noreturn]] void failStatement(const QSqlQuery& query, const QString& sql);
    // Closes the session when the driver found the connection broken; says whether it did.
    bool closeIfDead() noexcept;
    ResultSet run(const QString& sql, const QList<BoundParameter>& parameters);

    QSqlDatabase database_;
    Dialect dialect_;
    int queryTimeoutSeconds_ = 0;
    std::atomic<bool> open_ = false;
};

} // namespace db::odbc
