#include "db/BackendFactory.h"

#include "db/EDatabaseError.h"
#include "db/EmbeddedBackend.h"
#include "db/odbc/OdbcBackend.h"

namespace db {

BackendKind backendKindFor(const ConnectionString& connectionString, Provider fallback)
{
    const QString name = connectionString.value(QStringLiteral("Provider")).trimmed();
    if (name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return BackendKind::Embedded;
    const Provider provider = name.isEmpty() ? fallback : providerFromName(name);
    if (!name.isEmpty() && provider == Provider::Auto)
        throw EDatabaseError(QStringLiteral("Provider '%1' is not supported").arg(name));
    if (provider == Provider::Compact)
        throw EDatabaseError(QStringLiteral("SQL Server Compact Edition is not supported on this platform"));
    return BackendKind::SqlServer;
}

std::unique_ptr<Backend> createBackend(BackendKind kind)
{
    switch (kind) {
    case BackendKind::Embedded:
        return std::make_unique<EmbeddedBackend>();
    case BackendKind::SqlServer:
        return std::make_unique<odbc::OdbcBackend>();
    }
    throw EDatabaseError(QStringLiteral("This program was built without the SQL Server client"));
}

} // namespace db
