#include "ClientDatabase.h"

#include "db/EmbeddedBackend.h"
#include "db/Query.h"

#include <QDateTime>

ClientDatabase::ClientDatabase(const QString& schema)
    : path_(folder_.filePath(QStringLiteral("Wardline.db")))
{
    db::embedded::createDatabaseFile(path_);
    if (!schema.isEmpty())
        connect()->execSQL(schema);
}

std::unique_ptr<db::Connection> ClientDatabase::connect() const
{
    auto connection = std::make_unique<db::Connection>();
    connection->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path_);
    connection->setLoginPrompt(false);
    connection->open();
    return connection;
}

qint64 ClientDatabase::exec(db::Connection& connection, const QString& tsql, const QVariantMap& parameters)
{
    std::unique_ptr<db::Query> query(connection.createDataSet());
    query->setSQLText(tsql);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        query->paramByName(it.key()).setValue(it.value());
    return query->execSQL();
}

TsqlResult ClientDatabase::query(
    db::Connection& connection, const QString& tsql, const QVariantMap& parameters)
{
    std::unique_ptr<db::Query> query(connection.createDataSet());
    query->setSQLText(tsql);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        query->paramByName(it.key()).setValue(it.value());
    query->open();
    TsqlResult result;
    for (int i = 0; i < query->fieldCount(); ++i)
        result.columns.append(query->field(i).fieldName());
    for (query->first(); !query->eof(); query->next()) {
        QVariantList row;
        for (int i = 0; i < query->fieldCount(); ++i) {
            QVariant value = query->field(i).value();
            if (value.typeId() == QMetaType::Bool)
                value = qlonglong(value.toBool());
            else if (value.typeId() == QMetaType::QDateTime)
                value = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            row.append(value);
        }
        result.rows.append(row);
    }
    return result;
}
