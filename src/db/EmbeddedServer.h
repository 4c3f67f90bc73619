// The seam between the embedded backend and the server objects it hosts: the suite's stored
// procedures and scalar functions register here, and every embedded connection offers them.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

struct sqlite3;

namespace db::embedded {

// One argument of a stored-procedure call, in the order of the call text. Input values arrive in
// `value` (a null QVariant for an output the caller gave no value); a procedure writes its outputs
// back into `value` of the arguments it declares as outputs.
struct ProcedureArgument {
    QString name;
    QVariant value;
};

// A stored procedure: runs on the connection's raw handle and returns its RETURN_VALUE.
// It raises EDatabaseError with the server's message when it fails.
using Procedure = std::function<QVariant(sqlite3* handle, QList<ProcedureArgument>& arguments)>;

// Work done on every embedded connection right after it opens (registering scalar functions such
// as fnov_CheckPassword with sqlite3_create_function, for example).
using ConnectionSetup = std::function<void(sqlite3* handle)>;

// Procedure names compare without regard to case, and a leading "dbo." is ignored.
void registerProcedure(const QString& name, Procedure procedure);
void registerConnectionSetup(ConnectionSetup setup);

// Used by the embedded backend.
const Procedure* findProcedure(const QString& name);
void runConnectionSetups(sqlite3* handle);

} // namespace db::embedded
