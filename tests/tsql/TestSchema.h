// The suite's tables in T-SQL DDL and a few rows, for running the program's statements.
#pragma once

#include <QString>

class TsqlConnection;

// Creates the tables and rows, and registers stand-ins for the password functions the server
// side provides (stored form "enc:" + password).
void createTestSchema(TsqlConnection& connection);
