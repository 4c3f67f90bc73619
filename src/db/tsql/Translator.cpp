// Pass-through dialect: the text runs as SQLite reads it. Stands until the T-SQL translator lands.
#include "db/tsql/Translator.h"

#include "db/EDatabaseError.h"

namespace db::tsql {

struct Session::State { };

Session::Session(sqlite3*, const QString&)
    : state_(std::make_unique<State>())
{
}

Session::~Session() = default;

Translation Session::translate(const QString& tsql) const
{
    Statement plain;
    plain.sql = tsql;
    return { { plain } };
}

void Session::runGlobalTemporary(const Statement& statement)
{
    throw EDatabaseError(
        QStringLiteral("Global temporary tables are not supported: %1").arg(statement.globalTemporaryName));
}

} // namespace db::tsql
