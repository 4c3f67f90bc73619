// Which schema a connection works with: the schema counters of the database file, which any
// connection of any process may move, and of the connection's own temporary tables; and what
// the schema says of single names, which tells whether a change of the counters concerns them.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace db::tsql {

class KeptStatements;

struct SchemaVersion {
    qint64 main = -1;
    qint64 temp = -1;

    bool operator==(const SchemaVersion&) const = default;
};

// Moves whenever another connection, of this process or another, commits a change to the file;
// the connection's own commits leave it where it is.
qint64 othersCommits(KeptStatements& kept);

// The schema version and the other connections' commits now, read in one read of the file through
// the connection's kept statements.
struct FileState {
    SchemaVersion schema;
    qint64 othersCommits = 0;

    static FileState read(KeptStatements& kept);
};

// Brings the connection's picture of the schema, which the catalog answers from, up to the file's
// version; SQLite itself does that only when a statement next runs.
void catchUpWithSchema(KeptStatements& kept);

// What the schema says of single names, found out at most once per schema version: nothing for a
// name that is no table, else its columns in order with their declared types and identity.
// Views are no tables to the catalog either, which knows no column types for them.
class SchemaFacts {
public:
    // Forgets what it found unless that was at `version`.
    void at(const SchemaVersion& version);
    // The facts of `name` (folded as SQLite folds names).
    QByteArray of(sqlite3* handle, const QString& name);

private:
    QByteArray find(sqlite3* handle, const QString& name) const;

    SchemaVersion version_;
    QHash<QString, QByteArray> facts_;
};

// A name as SQLite compares names: ASCII letters without regard to case, nothing else folded.
QString foldedName(const QString& name);

} // namespace db::tsql
