#include "db/tsql/GlobalTemporaryTables.h"

#include "db/EDatabaseError.h"
#include "db/tsql/OwnerToken.h"
#include "db/tsql/SqliteCall.h"
#include "db/tsql/Token.h"

namespace db::tsql {

namespace {

const QString registry = QStringLiteral("tsql_global_temporary_tables");

} // namespace

GlobalTemporaryTables::GlobalTemporaryTables(sqlite3* handle, QString tokenFolder)
    : handle_(handle)
    , tokenFolder_(std::move(tokenFolder))
{
}

GlobalTemporaryTables::~GlobalTemporaryTables()
{
    if (created_.isEmpty())
        return;
    try {
        WriteTransaction transaction(handle_);
        for (const QString& name : std::as_const(created_)) {
            const Holder holder = holderOf(name);
            if (holder.owner != token_->id())
                continue; // another connection dropped it and took the name since
            execute(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(holder.name)));
            SqliteStatement remove(handle_, QStringLiteral("DELETE FROM %1 WHERE name = ?1").arg(registry));
            remove.bind(1, holder.name);
            remove.step();
        }
        transaction.commit();
    } catch (const EDatabaseError&) {
        // Once the token goes, other connections see the tables as orphans and remove them.
    }
}

bool GlobalTemporaryTables::registryExists() const
{
    SqliteStatement query(
        handle_, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    query.bind(1, registry);
    return query.step();
}

GlobalTemporaryTables::Holder GlobalTemporaryTables::holderOf(const QString& name) const
{
    SqliteStatement query(
        handle_, QStringLiteral("SELECT name, owner FROM %1 WHERE name = ?1").arg(registry));
    query.bind(1, name);
    if (!query.step())
        return {};
    return { query.text(0), query.text(1) };
}

bool GlobalTemporaryTables::isAlive(const QString& owner) const
{
    return (token_ && owner == token_->id()) || OwnerToken::isAlive(tokenFolder_, owner);
}

void GlobalTemporaryTables::removeOwner(const QString& owner)
{
    QStringList names;
    {
        SqliteStatement query(handle_, QStringLiteral("SELECT name FROM %1 WHERE owner = ?1").arg(registry));
        query.bind(1, owner);
        while (query.step())
            names.append(query.text(0));
    }
    for (const QString& name : std::as_const(names))
        execute(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(name)));
    SqliteStatement remove(handle_, QStringLiteral("DELETE FROM %1 WHERE owner = ?1").arg(registry));
    remove.bind(1, owner);
    remove.step();
}

const QString& GlobalTemporaryTables::ownerId()
{
    if (!token_)
        token_ = std::make_unique<OwnerToken>(tokenFolder_);
    return token_->id();
}

void GlobalTemporaryTables::create(const QString& name, const QStringList& statements)
{
    const QString owner = ownerId();
    WriteTransaction transaction(handle_);
    execute(handle_,
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT NOT NULL PRIMARY KEY COLLATE TSQL, owner "
                       "TEXT NOT NULL)")
            .arg(registry));
    const Holder holder = holderOf(name);
    if (!holder.owner.isEmpty()) {
        if (isAlive(holder.owner))
            throw EDatabaseError(
                QStringLiteral("There is already an object named '%1' in the database.").arg(name));
        removeOwner(holder.owner);
    }
    // A table of the name without a holder is a leftover of no connection: it goes as well.
    execute(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(name)));
    for (const QString& statement : statements)
        execute(handle_, statement);
    SqliteStatement claim(
        handle_, QStringLiteral("INSERT INTO %1 (name, owner) VALUES (?1, ?2)").arg(registry));
    claim.bind(1, name);
    claim.bind(2, owner);
    claim.step();
    transaction.commit();
    created_.append(name);
}

void GlobalTemporaryTables::drop(const QString& name)
{
    const QString missing = QStringLiteral(
        "Cannot drop the table '%1', because it does not exist or you do not have permission.")
                                .arg(name);
    if (!registryExists())
        throw EDatabaseError(missing);
    WriteTransaction transaction(handle_);
    const Holder holder = holderOf(name);
    if (holder.owner.isEmpty())
        throw EDatabaseError(missing);
    if (!isAlive(holder.owner)) {
        removeOwner(holder.owner);
        transaction.commit();
        throw EDatabaseError(missing);
    }
    execute(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(holder.name)));
    SqliteStatement remove(handle_, QStringLiteral("DELETE FROM %1 WHERE name = ?1").arg(registry));
    remove.bind(1, holder.name);
    remove.step();
    transaction.commit();
    created_.removeAll(holder.name);
}

void GlobalTemporaryTables::removeIfOrphaned(const QString& name)
{
    if (!registryExists())
        return;
    const Holder holder = holderOf(name);
    if (holder.owner.isEmpty() || isAlive(holder.owner))
        return;
    WriteTransaction transaction(handle_);
    if (holderOf(name).owner == holder.owner)
        removeOwner(holder.owner);
    transaction.commit();
}

void GlobalTemporaryTables::removeOrphans()
{
    if (!registryExists())
        return;
    QStringList dead;
    {
        SqliteStatement query(handle_, QStringLiteral("SELECT DISTINCT owner FROM %1").arg(registry));
        while (query.step()) {
            if (!isAlive(query.text(0)))
                dead.append(query.text(0));
        }
    }
    if (dead.isEmpty())
        return;
    WriteTransaction transaction(handle_);
    for (const QString& owner : std::as_const(dead))
        removeOwner(owner);
    transaction.commit();
}

bool GlobalTemporaryTables::exists(const QString& name) const
{
    if (!registryExists())
        return false;
    const Holder holder = holderOf(name);
    return !holder.owner.isEmpty() && isAlive(holder.owner);
}

} // namespace db::tsql
