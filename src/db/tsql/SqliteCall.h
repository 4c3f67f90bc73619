// Small helpers for the engine's own statements on a raw SQLite handle: a prepared statement that
// finalizes itself, one-shot execution, and a write transaction that rolls back unless committed.
#pragma once

#include "db/EDatabaseError.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace db::tsql {

// The connection's last error as EDatabaseError: the engine's message, with a plain explanation
// in front for the failures a user meets (a lock that did not end, a damaged or read-only file),
// and `context` (what was being done) before it when given. Every path of the engine reports
// through this, so a failure reads the same whichever statement met it.
EDatabaseError sqliteError(sqlite3* handle, const QString& context = {});
[[noreturn]] void throwSqliteError(sqlite3* handle);

// The one prepared-statement wrapper of the engine: the client backend, the dialect and the
// server objects all run their statements through it, so every failure is raised the same way.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* handle, const QString& sql);
    // Prepares the first statement of the UTF-8 text [*tail, end) and moves *tail past it; the
    // statement is empty when only blanks or a comment were left.
    SqliteStatement(sqlite3* handle, const char** tail, const char* end);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isEmpty() const { return statement_ == nullptr; }
    // The prepared statement itself, for what SQLite tells of its columns and parameters.
    sqlite3_stmt* get() const { return statement_; }

    // A null QVariant binds SQL NULL; Booleans and integers bind as integers, byte arrays as
    // blobs, everything else as its text.
    void bind(int index, const QVariant& value);
    // Binds the values to the placeholders in order.
    SqliteStatement& bind(std::initializer_list<QVariant> values);
    // Steps once: true while a row is there.
    bool step();
    // Runs a statement without result rows to its end.
    void run();
    // Ends the run (and with it the read it holds) and clears the bindings, for the next run.
    void reset();

    bool isNull(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // The column's value as SQLite holds it: null, qint64, double, QString or QByteArray.
    QVariant value(int column) const;

private:
    sqlite3* handle_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* handle, const QString& sql);

// The engine's own statements that one connection runs again and again, each prepared once and
// kept until the connection closes. SQLite prepares a kept statement again by itself when the
// schema changed under it; one whose tables went away fails when it runs.
class KeptStatements {
public:
    explicit KeptStatements(sqlite3* handle);
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // One use of a kept statement: reset when the use ends, so that no read outlives it.
    class Use {
    public:
        explicit Use(SqliteStatement& statement)
            : statement_(statement)
        {
        }
        ~Use() { statement_.reset(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        SqliteStatement* operator->() const { return &statement_; }
        SqliteStatement& operator*() const { return statement_; }

    private:
        SqliteStatement& statement_;
    };

    // The statement of `sql`, prepared on its first use. Raises EDatabaseError when it cannot be
    // prepared, and then keeps nothing.
    Use use(const QString& sql);
    // Executes `sql` (a statement without result rows) and resets it.
    void run(const QString& sql);
    // Drops the statement of `sql`, e.g. after it failed because its table went away.
    void forget(const QString& sql);

    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_;
    std::unordered_map<QString, std::unique_ptr<SqliteStatement>> statements_;
};

// Takes the database's write lock at once (or a savepoint inside a transaction already open), so
// that reading the state and changing it happen as one step across connections and processes.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* handle);
    // The same with the connection's kept statements, for transactions the connection opens often.
    explicit WriteTransaction(KeptStatements& kept);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();

private:
    void run(const QString& sql);

    sqlite3* handle_;
    KeptStatements* kept_ = nullptr;
    bool nested_;
    bool open_ = true;
};

} // namespace db::tsql
