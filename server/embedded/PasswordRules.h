// The server's password objects: the strength check ovsp_CheckPasswordStrength and the scalar
// functions fnov_EncryptPassword (the stored form of a password) and fnov_CheckPassword (whether
// a password is a user's current one).
#pragma once

#include "db/EmbeddedServer.h"

namespace server {

QVariant ovspCheckPasswordStrength(sqlite3* handle, QList<db::embedded::ProcedureArgument>& arguments);
// Registers the two scalar functions on a connection.
void registerPasswordFunctions(sqlite3* handle);

// The longest password the program's dialogs and calls carry.
constexpr int kMaximumPasswordLength = 15;

} // namespace server
