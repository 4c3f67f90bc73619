// A write transaction around one procedure's changes: it takes the database's write lock at once
// (so concurrent logins queue on the busy timeout instead of failing on a lock upgrade), commits
// only when asked and rolls back otherwise. Inside a caller's open transaction it nests as a
// savepoint.
#pragma once

struct sqlite3;

namespace server {

class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* handle);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();

private:
    sqlite3* handle_;
    bool nested_;
    bool open_ = true;
};

} // namespace server
