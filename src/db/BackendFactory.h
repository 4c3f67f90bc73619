// Chooses and creates the backend that serves a connection string: its "Provider" item names it
// ("SQLite" for the embedded engine; "SQLOLEDB.1", "SQLNCLI...", "MSOLEDBSQL..." for SQL Server);
// without that item the connection's provider option decides (always SQL Server).
#pragma once

#include "db/Backend.h"
#include "db/ConnectionOptions.h"

#include <memory>

namespace db {

enum class BackendKind { Embedded, SqlServer };

// Raises EDatabaseError for a provider no backend serves.
BackendKind backendKindFor(const ConnectionString& connectionString, Provider fallback);
// Raises EDatabaseError when the program was built without that backend.
std::unique_ptr<Backend> createBackend(BackendKind kind);

} // namespace db
