// The embedded engine's backend: an SQLite database file ("Provider=SQLite;Data Source=FILE",
// optionally "Initial Catalog=NAME"), shared by several processes through WAL mode and a busy
// timeout. Every statement passes through the T-SQL dialect (db/tsql), and stored-procedure
// calls go to the procedures registered with db/EmbeddedServer.h.
#pragma once

#include "db/Backend.h"

#include <memory>

struct sqlite3;

namespace db {

namespace tsql {
class Session;
struct Statement;
} // namespace tsql

class EmbeddedBackend : public Backend {
public:
    EmbeddedBackend();
    ~EmbeddedBackend() override;

    // Raises EDatabaseError when the file does not exist (no empty database is ever made here),
    // is read-only, is no database, or stays locked beyond the busy timeout.
    void open(const ConnectionString& connectionString, const OpenOptions& options) override;
    void close() noexcept override;
    bool isOpen() const override { return handle_ != nullptr; }
    QString databaseName() const override { return databaseName_; }
    ResultSet execute(const QString& sql, const QList<BoundParameter>& parameters) override;
    // Runs the registered procedure on this connection's handle, in autocommit mode: a procedure
    // that must change several rows together opens its own transaction (BEGIN IMMEDIATE, so that
    // concurrent callers wait for the busy timeout instead of failing on a stale read).
    // An unknown name raises "Could not find stored procedure 'NAME'." (native code 2812, as
    // SQL Server reports it).
    QVariant callProcedure(const QString& name, QList<BoundParameter>& arguments) override;
    QStringList primaryKey(const QString& table) override;

    // The raw handle while open, for the engine's own tools.
    sqlite3* handle() const { return handle_; }

private:
    void runStatements(const QString& sql, const QList<BoundParameter>& parameters, ResultSet& result);
    void runCall(const tsql::Statement& statement, const QList<BoundParameter>& parameters);

    sqlite3* handle_ = nullptr;
    std::unique_ptr<tsql::Session> session_;
    QString databaseName_;
};

namespace embedded {

// The database name of an embedded connection string: its "Initial Catalog", else the base name
// of its "Data Source" file.
QString databaseNameFor(const ConnectionString& connectionString);

// Makes a new, empty database file in WAL mode. Raises EDatabaseError when the file exists
// already or cannot be made.
void createDatabaseFile(const QString& path);

// The busy timeout used when the lock time-out option asks for none.
constexpr int defaultBusyTimeoutMs = 5000;

} // namespace embedded

} // namespace db
