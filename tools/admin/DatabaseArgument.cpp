#include "DatabaseArgument.h"

#include "db/ConnectionString.h"

#include <QFileInfo>

namespace admin {

DatabaseArgument DatabaseArgument::parse(const QString& argument)
{
    DatabaseArgument result;
    if (argument.contains(QLatin1Char('='))) {
        result.connectionString = argument;
        const db::ConnectionString items = db::ConnectionString::parse(argument);
        if (items.value(QStringLiteral("Provider")).compare(QLatin1String("SQLite"), Qt::CaseInsensitive)
            == 0)
            result.embeddedFile = items.value(QStringLiteral("Data Source"));
        return result;
    }
    result.embeddedFile = QFileInfo(argument).absoluteFilePath();
    db::ConnectionString items;
    items.setValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    items.setValue(QStringLiteral("Data Source"), result.embeddedFile);
    result.connectionString = items.toString();
    return result;
}

} // namespace admin
