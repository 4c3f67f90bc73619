// The stored procedures of the login protocol: ovsp_Login checks a user's password and hands out
// a session, ovsp_Logout ends a session, ovsp_WriteLoginHistory records a login made without a
// password.
#pragma once

#include "db/EmbeddedServer.h"

namespace server {

QVariant ovspLogin(sqlite3* handle, QList<db::embedded::ProcedureArgument>& arguments);
QVariant ovspLogout(sqlite3* handle, QList<db::embedded::ProcedureArgument>& arguments);
QVariant ovspWriteLoginHistory(sqlite3* handle, QList<db::embedded::ProcedureArgument>& arguments);

} // namespace server
