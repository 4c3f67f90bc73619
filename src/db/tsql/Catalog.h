// What the translator may ask the connection's schema while it types expressions: the declared
// type of a table's column, and whether a function name is one the database itself registered.
// It asks without running statements, so it never shows in what the connection runs. It notes
// the tables it was asked about: what a translation was made from.
#pragma once

#include "db/tsql/ColumnType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct sqlite3;

namespace db::tsql {

class Catalog {
public:
    struct Column {
        QString name;
        std::optional<ColumnType> type;
        bool identity = false;
    };

    // Without a handle nothing is known: every column's type is unknown and no function exists.
    explicit Catalog(sqlite3* handle = nullptr);

    // Whether `table` (a SQLite name; "#x" names are the connection's own temporary tables, "##x"
    // the shared ones) exists.
    bool hasTable(const QString& table) const;
    // The column's type; empty when the table or column is unknown or its type is not one of ours.
    std::optional<ColumnType> columnType(const QString& table, const QString& column) const;
    // The table's columns in their declared order; empty when the table is unknown.
    QList<Column> columns(const QString& table) const;
    // Whether a function of that name was registered on the connection by the engine's server
    // side: one SQLite does not have of its own, whose meanings differ from the server's.
    bool hasServerFunction(const QString& name, int arguments) const;
    // The tables asked about so far, as they were asked, in the order asked; repeats included.
    const QStringList& tablesAskedAbout() const { return asked_; }

private:
    sqlite3* handle_;
    mutable QStringList asked_;
};

// A column as the schema declares it.
struct DeclaredColumn {
    QString name;
    QString declared; // the declared type, as written
    bool identity = false;
};

// The columns of the table `table` in `schema` ("main" or "temp") in their declared order; empty
// when the schema has no such table (a view is none). Read from the connection's picture of the
// schema; it reads no table.
QList<DeclaredColumn> declaredColumns(sqlite3* handle, const char* schema, const QString& table);

} // namespace db::tsql
