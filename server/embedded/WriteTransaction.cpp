#include "embedded/WriteTransaction.h"

#include "embedded/SqliteStatement.h"

#include <sqlite3.h>

namespace server {

namespace {
void execute(sqlite3* handle, const char* sql)
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseSqliteError(handle);
}
} // namespace

WriteTransaction::WriteTransaction(sqlite3* handle)
    : handle_(handle)
    , nested_(sqlite3_get_autocommit(handle) == 0)
{
    execute(handle_, nested_ ? "SAVEPOINT wardline_procedure" : "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    if (!open_)
        return;
    if (nested_) {
        sqlite3_exec(
            handle_, "ROLLBACK TO wardline_procedure; RELEASE wardline_procedure", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::commit()
{
    execute(handle_, nested_ ? "RELEASE wardline_procedure" : "COMMIT");
    open_ = false;
}

} // namespace server
