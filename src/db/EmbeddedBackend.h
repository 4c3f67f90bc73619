// The embedded engine's backend: an SQLite database file ("Provider=SQLite;Data Source=FILE",
// optionally "Initial Catalog=NAME"), shared by several processes through WAL mode and a busy
// timeout. Every statement passes through the T-SQL dialect (db/tsql), and stored-procedure
// calls go to the procedures registered with db/EmbeddedServer.h.
#pragma once

#include "db/Backend.h"

#include <memory>
#include <sys/types.h>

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
    // is read-only, is no database, stays locked beyond the busy timeout, or its path comes to
    // name another file while it opens.
    void open(const ConnectionString& connectionString, const OpenOptions& options) override;
    // A connection that is as a new one would be is kept for the next open of the same file on
    // this thread once what it committed is in the file; any other is closed.
    void close() noexcept override;
    bool isOpen() const override { return handle_ != nullptr; }
    // The name stored in the database file, the same whatever connection string opened it.
    QString databaseName() const override { return databaseName_; }
    // Every statement first checks that the path still names the file this connection opened,
    // and that the file may still be written: a removed or replaced file raises "The database
    // file PATH was removed or replaced while in use.", and nothing reaches the old file.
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

    // Which file a path names: its device and inode, and whether anyone may write to it. A
    // removed file's inode may be given to a file made after it; the time of the last change of
    // the file's own record (made, moved, linked, its mode or owner changed, written to) tells
    // them apart.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool writable = false;
        qint64 changedNs = 0;

        bool isSameFileAs(const FileIdentity& other) const
        {
            return device == other.device && inode == other.inode;
        }
    };

private:
    void checkFile() const;
    void runStatements(const QString& sql, const QList<BoundParameter>& parameters, ResultSet& result);
    void runCall(const tsql::Statement& statement, const QList<BoundParameter>& parameters);

    sqlite3* handle_ = nullptr;
    std::unique_ptr<tsql::Session> session_;
    QString databaseName_;
    QString path_;
    FileIdentity file_;
};

namespace embedded {

// The database name of an embedded connection string before it is open: its "Initial Catalog",
// else the base name of its "Data Source" file. Once open, the name stored in the file holds.
QString databaseNameFor(const ConnectionString& connectionString);

// Makes a new, empty database file in WAL mode that carries its database name (`name`, else the
// file's base name). Raises EDatabaseError when the file exists already or cannot be made.
void createDatabaseFile(const QString& path, const QString& name = {});

// The busy timeout used when the lock time-out option asks for none.
constexpr int defaultBusyTimeoutMs = 5000;

} // namespace embedded

} // namespace db
