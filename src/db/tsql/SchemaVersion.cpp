#include "db/tsql/SchemaVersion.h"

#include "db/tsql/SqliteCall.h"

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

void catchUpWithSchema(KeptStatements& kept)
{
    // Running a statement that reads the schema table makes SQLite compare its schema with the
    // file's and load the file's when they differ.
    kept.run(QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE 0"));
}

} // namespace db::tsql
