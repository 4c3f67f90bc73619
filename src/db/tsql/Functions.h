// The server's collation and functions on an embedded connection: the collation TSQL (letter case
// and trailing blanks ignored), GETDATE and its kin, LEN, CHARINDEX, NEWID, Unicode UPPER/LOWER,
// LIKE with the server's wildcards, OBJECT_ID, COLUMNPROPERTY, and the fitting of stored values
// that the tables' triggers call.
#pragma once

struct sqlite3;

namespace db::tsql {

class GlobalTemporaryTables;

// Name of the function that fits a value to the column it goes into (in translated INSERT and
// UPDATE statements and defaults, and in the triggers of files made before those did it):
// tsql_fit(value, type code, length, scale, where).
inline constexpr const char* fitFunctionName = "tsql_fit";

// Registers everything on `handle`, the functions behind translated expressions
// (ValueFunctions.h) included. OBJECT_ID consults `globals` for ## names until
// unregisterFunctions runs. Raises EDatabaseError when SQLite refuses a registration.
void registerFunctions(sqlite3* handle, const GlobalTemporaryTables* globals);
// Takes back the functions that refer to `globals`, before it goes away.
void unregisterFunctions(sqlite3* handle);

} // namespace db::tsql
