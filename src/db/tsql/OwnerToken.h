// The mark of a live connection that owns global temporary tables: a file the connection keeps
// locked for as long as it lives. The kernel drops the lock when the process ends in any way,
// even when it is killed, so other processes can tell a dead owner from a live one.
#pragma once

#include <QString>

namespace db::tsql {

class OwnerToken {
public:
    // Creates and locks a new token file in `folder` (created when missing). With an empty
    // folder the token lives in this process only (a database no other process can open).
    // Raises EDatabaseError when the file cannot be made.
    explicit OwnerToken(const QString& folder);
    // Removes the file and drops the lock.
    ~OwnerToken();
    OwnerToken(const OwnerToken&) = delete;
    OwnerToken& operator=(const OwnerToken&) = delete;

    const QString& id() const { return id_; }

    // Whether the owner `id` still lives. The file of a dead owner is removed on the way.
    static bool isAlive(const QString& folder, const QString& id);

private:
    QString folder_;
    QString id_;
    int descriptor_ = -1;
};

} // namespace db::tsql
