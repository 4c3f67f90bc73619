#include "db/tsql/Catalog.h"

#include "db/tsql/Token.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace db::tsql {

namespace {

const char* schemaOf(const QString& table)
{
    return table.startsWith(u'#') && !table.startsWith(QLatin1String("##")) ? "temp" : "main";
}

// Whether SQLite can prepare a call of the function on `handle` (preparing runs nothing).
bool callable(sqlite3* handle, const QString& name, int arguments)
{
    QStringList nulls;
    for (int a = 0; a < arguments; ++a)
        nulls.append(QStringLiteral("NULL"));
    const QByteArray sql = QStringLiteral("SELECT %1(%2)").arg(name, nulls.join(u',')).toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr);
    sqlite3_finalize(statement);
    if (result == SQLITE_OK)
        return true;
    // Registered with another number of arguments: SQLite says so when the statement runs.
    return !QString::fromUtf8(sqlite3_errmsg(handle)).startsWith(QLatin1String("no such function"));
}

// A connection with nothing registered: what it can call is SQLite's own.
class BareConnection {
public:
    BareConnection() { sqlite3_open_v2(":memory:", &handle_, SQLITE_OPEN_READWRITE, nullptr); }
    ~BareConnection() { sqlite3_close(handle_); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;
    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
};

} // namespace

Catalog::Catalog(sqlite3* handle)
    : handle_(handle)
{
}

bool Catalog::hasTable(const QString& table) const
{
    asked_.append(table);
    return handle_
        && sqlite3_table_column_metadata(handle_, schemaOf(table), table.toUtf8().constData(), nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

std::optional<ColumnType> Catalog::columnType(const QString& table, const QString& column) const
{
    asked_.append(table);
    const char* declared = nullptr;
    if (!handle_
        || sqlite3_table_column_metadata(handle_, schemaOf(table), table.toUtf8().constData(),
               column.toUtf8().constData(), &declared, nullptr, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || !declared)
        return std::nullopt;
    return ColumnType::fromDeclared(QString::fromUtf8(declared));
}

QList<Catalog::Column> Catalog::columns(const QString& table) const
{
    asked_.append(table);
    if (!handle_)
        return {};
    QList<Column> found;
    for (const DeclaredColumn& column : declaredColumns(handle_, schemaOf(table), table))
        found.append({ column.name, ColumnType::fromDeclared(column.declared), column.identity });
    return found;
}

bool Catalog::hasServerFunction(const QString& name, int arguments) const
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!handle_ || !identifier.match(name).hasMatch())
        return false;
    static const BareConnection bare;
    return callable(handle_, name, arguments) && !callable(bare.handle(), name, arguments);
}

QList<DeclaredColumn> declaredColumns(sqlite3* handle, const char* schema, const QString& table)
{
    const QByteArray tableName = table.toUtf8();
    if (sqlite3_table_column_metadata(
            handle, schema, tableName.constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return {};
    const QByteArray sql
        = QStringLiteral("PRAGMA %1.table_xinfo(%2)").arg(QLatin1String(schema), quoteName(table)).toUtf8();
    sqlite3_stmt* statement = nullptr;
    QList<DeclaredColumn> found;
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
        // Rows: cid, name, type, notnull, dflt_value, pk, hidden.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Hidden columns of virtual tables are no columns to a query of every column.
            if (sqlite3_column_int(statement, 6) == 1)
                continue;
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            int identity = 0;
            // Only a key column can count up by itself.
            if (sqlite3_column_int(statement, 5) != 0)
                sqlite3_table_column_metadata(handle, schema, tableName.constData(), name, nullptr, nullptr,
                    nullptr, nullptr, &identity);
            found.append({ QString::fromUtf8(name),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))),
                identity != 0 });
        }
    }
    sqlite3_finalize(statement);
    return found;
}

} // namespace db::tsql
