// Global temporary tables (##name) on one embedded connection: real tables of the database file
// with an ownership record, so that exactly one connection of any process can create a name,
// every connection sees the table, and it goes away when its creator closes or dies.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;

namespace db::tsql {

class KeptStatements;
class OwnerToken;

class GlobalTemporaryTables {
public:
    // Runs its statements through `kept` (the connection's). `tokenFolder` holds the owner tokens
    // of every connection to this database file; empty for a database only this process can open.
    GlobalTemporaryTables(KeptStatements& kept, QString tokenFolder);
    // Drops the tables this connection created. Never throws.
    ~GlobalTemporaryTables();
    GlobalTemporaryTables(const GlobalTemporaryTables&) = delete;
    GlobalTemporaryTables& operator=(const GlobalTemporaryTables&) = delete;

    // Runs `statements` (which create the table `name`) as this connection's
    // claim on the name. Raises EDatabaseError "There is already an object named ..." while
    // another live connection, or this one, holds the name; a dead holder's table is removed first.
    void create(const QString& name, const QStringList& statements);
    // Raises EDatabaseError when no live connection holds the name.
    void drop(const QString& name);
    // Removes the table `name` when its creator is gone, so that no statement sees it. The other
    // connections' commits are read unless `othersCommitsNow` gives them.
    void removeIfOrphaned(const QString& name, std::optional<qint64> othersCommitsNow = std::nullopt);
    // Removes every table whose creator is gone.
    void removeOrphans();
    // Whether a live connection holds `name`.
    bool exists(const QString& name) const;
    // Whether this connection made tables it has not dropped.
    bool holdsAny() const { return !created_.isEmpty(); }
    // The statements that made the table `name` (folded as SQLite folds names) when this
    // connection made it and no other connection committed anything since, so that nothing can
    // have changed it, as `othersCommitsNow` tells; empty otherwise.
    QStringList definitionHeld(const QString& name, qint64 othersCommitsNow) const;

private:
    struct Holder {
        QString name; // as stored, which may differ from the asked name in letter case
        QString owner;
    };

    bool registryExists() const;
    // Asked after the statement `sql` on the registry failed: whether that was because no registry
    // is there (never made, or dropped), in which case the statement is no longer kept.
    bool registryMissing(const QString& sql) const;
    // This connection, without asking, while the name is the one it claimed (see claimed_). The
    // other connections' commits are read unless `othersCommitsNow` gives them.
    Holder holderOf(const QString& name, std::optional<qint64> othersCommitsNow = std::nullopt) const;
    // Records this connection as the name's holder; false when the name has a holder already.
    bool claim(const QString& name, const QString& owner);
    // Removes the name's record.
    void release(const QString& name);
    bool isAlive(const QString& owner) const;
    // Drops the tables of `owner` and its records.
    void removeOwner(const QString& owner);
    const QString& ownerId();

    KeptStatements& kept_;
    sqlite3* handle_;
    QString tokenFolder_;
    std::unique_ptr<OwnerToken> token_;
    QStringList created_;
    // The names this connection claimed, with the other connections' commits as they stood at the
    // claim (while no other connection committed anything since, the name is still this one's)
    // and the statements that made the table.
    struct Claim {
        qint64 othersCommits = -1;
        QStringList definition;
    };
    QHash<QString, Claim> claimed_;
};

} // namespace db::tsql
