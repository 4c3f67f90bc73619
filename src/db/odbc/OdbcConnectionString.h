// Turns the items of an OLE DB connection string for SQL Server into the connection string an ODBC
// driver understands, so the suite's stored connection strings work unchanged through ODBC.
#pragma once

#include "db/ConnectionString.h"

#include <QString>

namespace db::odbc {

struct OdbcConnectSettings {
    // For SQLDriverConnect: "Driver={...};Server=...;Database=...;UID=...;PWD=...".
    QString connectionString;
    // How long the connect may take before it fails, in seconds (0: no limit).
    int loginTimeoutSeconds = 15;
};

// The driver used when the connection string names none: the one the tdsodbc package registers.
inline constexpr auto defaultOdbcDriver = "FreeTDS";

// OLE DB items map to their ODBC counterparts (Data Source -> Server, Initial Catalog -> Database,
// User ID -> UID, Password -> PWD, Integrated Security=SSPI -> Trusted_Connection=Yes, Connect
// Timeout -> the login time-out); items only OLE DB knows are dropped; every other item passes
// through unchanged, so a site can add driver items (Port, Encrypt, TDS_Version, ...).
OdbcConnectSettings toOdbcConnectSettings(const ConnectionString& oleDb);

// A value as an ODBC connection string must carry it: in braces when it holds ";" or braces or
// begins with a blank, with every "}" doubled.
QString odbcValue(const QString& value);

} // namespace db::odbc
