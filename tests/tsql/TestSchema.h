// The suite's tables in T-SQL DDL and a few rows, for running the program's statements.
#pragma once

#include <QString>

// The T-SQL batch that creates the tables and rows.
QString testSchema();

// Registers, on every embedded connection, stand-ins for the password functions the server side
// provides (stored form "enc:" + password).
void registerPasswordFunctionStandIns();
