#include "db/tsql/SchemaVersion.h"

#include "db/tsql/SqliteCall.h"
#include "db/tsql/Token.h"

#include <sqlite3.h>

namespace db::tsql {

namespace {

qint64 counter(KeptStatements& kept, const QString& pragma)
{
    const KeptStatements::Use query = kept.use(pragma);
    return query->step() ? query->integer(0) : 0;
}

} // namespace

SchemaVersion SchemaVersion::read(KeptStatements& kept)
{
    return { counter(kept, QStringLiteral("PRAGMA main.schema_version")),
        counter(kept, QStringLiteral("PRAGMA temp.schema_version")) };
}

qint64 othersCommits(KeptStatements& kept)
{
    return counter(kept, QStringLiteral("PRAGMA main.data_version"));
}

void catchUpWithSchema(KeptStatements& kept)
{
    // Running a statement that reads the schema table makes SQLite compare its schema with the
    // file's and load the file's when they differ.
    kept.run(QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE 0"));
}

void SchemaFacts::at(const SchemaVersion& version)
{
    if (version == version_)
        return;
    facts_.clear();
    version_ = version;
}

QByteArray SchemaFacts::of(sqlite3* handle, const QStringList& names)
{
    QByteArray all;
    for (const QString& name : names) {
        auto found = facts_.constFind(name);
        if (found == facts_.constEnd())
            found = facts_.insert(name, find(handle, name));
        all += *found;
    }
    return all;
}

QByteArray SchemaFacts::find(sqlite3* handle, const QString& name) const
{
    QByteArray facts;
    const QByteArray table = name.toUtf8();
    for (const char* schema : { "main", "temp" }) {
        // The temporary schema has had no table at all while its counter stands at zero.
        if ((schema[0] == 't' && version_.temp == 0)
            || sqlite3_table_column_metadata(
                   handle, schema, table.constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                != SQLITE_OK)
            continue;
        facts += QByteArray(schema) + '.' + table + '(';
        // Preparing a query of every column names them in order with their declared types.
        const QByteArray sql
            = QStringLiteral("SELECT * FROM %1.%2").arg(QLatin1String(schema), quoteName(name)).toUtf8();
        sqlite3_stmt* columns = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &columns, nullptr) == SQLITE_OK) {
            for (int c = 0; c < sqlite3_column_count(columns); ++c) {
                const char* column = sqlite3_column_name(columns, c);
                const char* declared = sqlite3_column_decltype(columns, c);
                const char* collation = nullptr;
                int notNull = 0;
                int primaryKey = 0;
                int identity = 0;
                sqlite3_table_column_metadata(handle, schema, table.constData(), column, nullptr, &collation,
                    &notNull, &primaryKey, &identity);
                facts.append(column).append(' ').append(declared ? declared : "").append(' ');
                facts.append(collation ? collation : "").append(' ');
                facts.append(char('0' + notNull * 4 + primaryKey * 2 + identity)).append(',');
            }
        }
        sqlite3_finalize(columns);
        facts += ')';
    }
    return facts;
}

QString foldedName(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

} // namespace db::tsql
