#include "data/TOvConfigInfo.h"

#include "data/SqlLiteral.h"
#include "db/Connection.h"
#include "db/Query.h"

#include <memory>

namespace {

// A connection of the lookup's own to the configuration database, which sends no lock time-out.
std::unique_ptr<db::Connection> libraryConnection(const QString& connectionString)
{
    auto connection = std::make_unique<db::Connection>();
    connection->options().setDefaultLockTimeout(-1);
    connection->setConnectionString(connectionString);
    return connection;
}

std::unique_ptr<db::Query> readOnlyQuery(db::Connection& connection, const QString& sql)
{
    std::unique_ptr<db::Query> query(connection.createDataSet());
    query->setReadOnly(true);
    query->setSQLText(sql);
    return query;
}

} // namespace

QString TOvConfigInfo::GetProgramValue(
    const QString& AProgramID, const QString& AFieldName, const QString& ADefault)
{
    if (SkipLookups())
        return {};
    try {
        const auto connection = libraryConnection(ConnectionString());
        connection->setLoginPrompt(false);
        const auto query = readOnlyQuery(*connection,
            QLatin1String("SELECT ") + AFieldName + QLatin1String(", UseInitial ")
                + QLatin1String("FROM ConnectLib (readuncommitted) WHERE ProgramID = ")
                + QuotedSQLLiteral(AProgramID));
        query->open();
        if (query->isEmpty())
            return {};
        if (query->fieldByName(QStringLiteral("UseInitial")).asBoolean())
            return ADefault;
        return query->fieldByName(AFieldName).asString();
    } catch (...) {
        if (!HandleLookupError(std::current_exception()))
            throw;
        return {};
    }
}

void TOvConfigInfo::GetProgramList(QStringList& APrograms)
{
    if (SkipLookups())
        return;
    try {
        // The login prompt keeps the client's default here; no client of ours ever prompts.
        const auto connection = libraryConnection(ConnectionString());
        const auto query = readOnlyQuery(*connection,
            QStringLiteral("SELECT ProgramID FROM ConnectLib (readuncommitted) ORDER BY ProgramID"));
        query->open();
        APrograms.clear();
        for (; !query->eof(); query->next())
            APrograms.append(query->fieldByName(QStringLiteral("ProgramID")).asString());
    } catch (...) {
        if (!HandleLookupError(std::current_exception()))
            throw;
    }
}
