// The T-SQL dialect of the embedded engine: every statement text the embedded backend runs passes
// through Session::translate, and each embedded connection carries one Session for its lifetime.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace db::tsql {

// One piece of a translated batch.
struct Statement {
    enum class Kind {
        Plain, // run as it stands
        CreateGlobalTemporaryTable, // CREATE TABLE on a ## name: handed to Session::runGlobalTemporary
        DropGlobalTemporaryTable, // DROP TABLE on a ## name: handed to Session::runGlobalTemporary
        Call, // a stored-procedure call: the backend dispatches `procedure` with `arguments`
    };
    Kind kind = Kind::Plain;
    // SQLite text of exactly one statement (empty for Call and the global kinds). Parameters stay
    // in the form ":Name"; the backend binds them by name (case-insensitive), so a name may occur
    // many times.
    QString sql;
    // For the global kinds: the temporary table's own name, without qualifiers or brackets, e.g.
    // "##LOCK-MAST.UAMODULES.K" for "[tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]".
    QString globalTemporaryName;
    // For CreateGlobalTemporaryTable: the SQLite statements that make the table.
    QStringList definition;
    // For Plain: the global temporary tables (##name) it names, whose orphans go before it runs.
    QStringList globalTemporaryTables;
    // For Call: the procedure's name without "dbo.", the parameter names of its arguments in call
    // order (without ':'), and the parameter that receives the return value (empty when none).
    QString procedure;
    QStringList arguments;
    QString returnParameter;
};

// A T-SQL batch as SQLite statements, in the order they run. The result set the caller sees is
// the one of the last statement that returns columns.
struct Translation {
    QList<Statement> statements;
    // The T-SQL of the statements that follow one that changes the schema: translated once that
    // one has run, so that they see the tables it made.
    QString rest;
};

// The dialect's state on one embedded connection.
class Session {
public:
    // Runs right after the connection opened (registers the collation and functions the dialect
    // needs, joins the shared temporary tables). Raises EDatabaseError when that fails.
    Session(sqlite3* handle, const QString& databaseFile);
    // Runs right before the connection closes: the global temporary tables this connection
    // created go away with it. Never throws.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Translates a T-SQL batch. Raises EDatabaseError for text it cannot translate.
    Translation translate(const QString& tsql) const;

    // Runs right before a Plain statement: removes the global temporary tables it names whose
    // creator is gone, so that it never sees them.
    void beforeRunning(const Statement& statement);

    // Creates or drops a global temporary table for this connection. Creating a name that any
    // connection already holds raises EDatabaseError, as SQL Server does.
    void runGlobalTemporary(const Statement& statement);

    // Whether the connection is as a newly opened one would be, so that another program part may
    // take it over: no transaction open, no temporary table of its own, no global temporary table
    // held, and no engine setting changed by a statement the program sent.
    bool isLikeNew() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace db::tsql
