#include "db/tsql/SchemaVersion.h"

#include "db/tsql/Catalog.h"
#include "db/tsql/SqliteCall.h"

namespace db::tsql {

namespace {

qint64 counter(KeptStatements& kept, const QString& pragma)
{
    const KeptStatements::Use query = kept.use(pragma);
    return query->step() ? query->integer(0) : 0;
}

} // namespace

qint64 othersCommits(KeptStatements& kept)
{
    return counter(kept, QStringLiteral("PRAGMA main.data_version"));
}

FileState FileState::read(KeptStatements& kept)
{
    // While the first statement has its row out, the read of the file it began goes on: the
    // others take no read of their own.
    const KeptStatements::Use main = kept.use(QStringLiteral("PRAGMA main.schema_version"));
    const qint64 mainVersion = main->step() ? main->integer(0) : 0;
    return { { mainVersion, counter(kept, QStringLiteral("PRAGMA temp.schema_version")) },
        tsql::othersCommits(kept) };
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

QByteArray SchemaFacts::of(sqlite3* handle, const QString& name)
{
    auto found = facts_.constFind(name);
    if (found == facts_.constEnd())
        found = facts_.insert(name, find(handle, name));
    return *found;
}

QByteArray SchemaFacts::find(sqlite3* handle, const QString& name) const
{
    QByteArray facts;
    for (const char* schema : { "main", "temp" }) {
        // The temporary schema has had no table at all while its counter stands at zero.
        if (schema[0] == 't' && version_.temp == 0)
            continue;
        const QList<DeclaredColumn> columns = declaredColumns(handle, schema, name);
        if (columns.isEmpty())
            continue;
        facts.append(schema).append('.').append(name.toUtf8()).append('(');
        for (const DeclaredColumn& column : columns) {
            facts.append(column.name.toUtf8()).append(' ').append(column.declared.toUtf8());
            facts.append(column.identity ? " identity," : ",");
        }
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
