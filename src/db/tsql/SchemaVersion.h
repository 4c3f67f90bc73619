// Which schema a connection works with: the schema counters of the database file, which any
// connection of any process may move, and of the connection's own temporary tables.
#pragma once

#include <QtGlobal>

namespace db::tsql {

class KeptStatements;

struct SchemaVersion {
    qint64 main = -1;
    qint64 temp = -1;

    bool operator==(const SchemaVersion&) const = default;

    // The version now, read through the connection's kept statements.
    static SchemaVersion read(KeptStatements& kept);
};

// Brings the connection's picture of the schema, which the catalog answers from, up to the file's
// version; SQLite itself does that only when a statement next runs.
void catchUpWithSchema(KeptStatements& kept);

} // namespace db::tsql
