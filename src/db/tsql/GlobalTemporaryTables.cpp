#include "db/tsql/GlobalTemporaryTables.h"

#include "db/EDatabaseError.h"
#include "db/tsql/OwnerToken.h"
#include "db/tsql/SchemaVersion.h"
#include "db/tsql/SqliteCall.h"
#include "db/tsql/Token.h"

#include <sqlite3.h>

namespace db::tsql {

namespace {

// Keyed by the name alone, so that a claim or a release writes one tree, not a table and its index.
const QString createRegistry = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tsql_global_temporary_tables (name TEXT NOT NULL PRIMARY KEY COLLATE TSQL, "
    "owner TEXT NOT NULL) WITHOUT ROWID");
const QString selectRegistry = QStringLiteral(
    "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'tsql_global_temporary_tables'");
const QString selectHolder
    = QStringLiteral("SELECT name, owner FROM tsql_global_temporary_tables WHERE name = ?1");
const QString insertHolder
    = QStringLiteral("INSERT OR IGNORE INTO tsql_global_temporary_tables (name, owner) VALUES (?1, ?2)");
const QString deleteHolder = QStringLiteral("DELETE FROM tsql_global_temporary_tables WHERE name = ?1");
const QString selectOwned = QStringLiteral("SELECT name FROM tsql_global_temporary_tables WHERE owner = ?1");
const QString deleteOwned = QStringLiteral("DELETE FROM tsql_global_temporary_tables WHERE owner = ?1");
const QString selectOwners = QStringLiteral("SELECT DISTINCT owner FROM tsql_global_temporary_tables");

void dropTable(sqlite3* handle, const QString& name)
{
    execute(handle, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(name)));
}

} // namespace

GlobalTemporaryTables::GlobalTemporaryTables(KeptStatements& kept, QString tokenFolder)
    : kept_(kept)
    , handle_(kept.handle())
    , tokenFolder_(std::move(tokenFolder))
{
}

GlobalTemporaryTables::~GlobalTemporaryTables()
{
    if (created_.isEmpty())
        return;
    try {
        WriteTransaction transaction(kept_);
        for (const QString& name : std::as_const(created_)) {
            const Holder holder = holderOf(name);
            if (holder.owner != token_->id())
                continue; // another connection dropped it and took the name since
            release(holder.name);
            dropTable(handle_, holder.name);
        }
        transaction.commit();
    } catch (const EDatabaseError&) {
        // Once the token goes, other connections see the tables as orphans and remove them.
    }
}

bool GlobalTemporaryTables::registryExists() const
{
    return kept_.use(selectRegistry)->step();
}

bool GlobalTemporaryTables::registryMissing(const QString& sql) const
{
    if (registryExists())
        return false;
    kept_.forget(sql);
    return true;
}

GlobalTemporaryTables::Holder GlobalTemporaryTables::holderOf(
    const QString& name, std::optional<qint64> othersCommitsNow) const
{
    if (const auto claimed = claimed_.constFind(name); claimed != claimed_.constEnd()
        && claimed->othersCommits == (othersCommitsNow ? *othersCommitsNow : othersCommits(kept_)))
        return { name, token_->id() };
    try {
        const KeptStatements::Use query = kept_.use(selectHolder);
        query->bind(1, name);
        if (!query->step())
            return {};
        return { query->text(0), query->text(1) };
    } catch (const EDatabaseError&) {
        if (!registryMissing(selectHolder))
            throw;
    }
    return {};
}

bool GlobalTemporaryTables::claim(const QString& name, const QString& owner)
{
    try {
        const KeptStatements::Use insert = kept_.use(insertHolder);
        insert->bind({ name, owner });
        insert->run();
        return sqlite3_changes(handle_) == 1;
    } catch (const EDatabaseError&) {
        if (!registryMissing(insertHolder))
            throw;
    }
    execute(handle_, createRegistry);
    const KeptStatements::Use insert = kept_.use(insertHolder);
    insert->bind({ name, owner });
    insert->run();
    return true;
}

void GlobalTemporaryTables::release(const QString& name)
{
    const KeptStatements::Use remove = kept_.use(deleteHolder);
    remove->bind(1, name);
    remove->run();
    claimed_.remove(name);
}

bool GlobalTemporaryTables::isAlive(const QString& owner) const
{
    return (token_ && owner == token_->id()) || OwnerToken::isAlive(tokenFolder_, owner);
}

void GlobalTemporaryTables::removeOwner(const QString& owner)
{
    QStringList names;
    {
        const KeptStatements::Use query = kept_.use(selectOwned);
        query->bind(1, owner);
        while (query->step())
            names.append(query->text(0));
    }
    for (const QString& name : std::as_const(names))
        dropTable(handle_, name);
    const KeptStatements::Use remove = kept_.use(deleteOwned);
    remove->bind(1, owner);
    remove->run();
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
    // Inside a transaction of the caller's the claim holds only once that transaction commits.
    const bool lasting = sqlite3_get_autocommit(handle_) != 0;
    WriteTransaction transaction(kept_);
    if (!claim(name, owner)) {
        const Holder holder = holderOf(name);
        if (isAlive(holder.owner))
            throw EDatabaseError(
                QStringLiteral("There is already an object named '%1' in the database.").arg(name));
        removeOwner(holder.owner);
        claim(name, owner);
    }
    // A table of the name without a holder is a leftover of no connection: it goes as well. The
    // claim above ran against the file's current schema, so the connection's picture of it is
    // current too.
    if (sqlite3_table_column_metadata(
            handle_, "main", name.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK)
        dropTable(handle_, name);
    for (const QString& statement : statements)
        execute(handle_, statement);
    const qint64 commits = othersCommits(kept_);
    transaction.commit();
    created_.append(name);
    if (lasting)
        claimed_.insert(name, { commits, statements });
}

void GlobalTemporaryTables::drop(const QString& name)
{
    WriteTransaction transaction(kept_);
    const Holder holder = holderOf(name);
    const bool alive = !holder.owner.isEmpty() && isAlive(holder.owner);
    if (!holder.owner.isEmpty()) {
        release(holder.name);
        dropTable(handle_, holder.name);
        if (!alive)
            removeOwner(holder.owner);
    }
    if (!alive) {
        // A dead holder's tables go all the same; the name was not this connection's to drop.
        transaction.commit();
        throw EDatabaseError(QStringLiteral(
            "Cannot drop the table '%1', because it does not exist or you do not have permission.")
                                 .arg(name));
    }
    transaction.commit();
    created_.removeAll(holder.name);
}

void GlobalTemporaryTables::removeIfOrphaned(const QString& name, std::optional<qint64> othersCommitsNow)
{
    const Holder holder = holderOf(name, othersCommitsNow);
    if (holder.owner.isEmpty() || isAlive(holder.owner))
        return;
    WriteTransaction transaction(kept_);
    if (holderOf(name).owner == holder.owner)
        removeOwner(holder.owner);
    transaction.commit();
}

void GlobalTemporaryTables::removeOrphans()
{
    QStringList dead;
    try {
        const KeptStatements::Use query = kept_.use(selectOwners);
        while (query->step()) {
            if (!isAlive(query->text(0)))
                dead.append(query->text(0));
        }
    } catch (const EDatabaseError&) {
        if (!registryMissing(selectOwners))
            throw;
    }
    if (dead.isEmpty())
        return;
    WriteTransaction transaction(kept_);
    for (const QString& owner : std::as_const(dead))
        removeOwner(owner);
    transaction.commit();
}

bool GlobalTemporaryTables::exists(const QString& name) const
{
    const Holder holder = holderOf(name);
    return !holder.owner.isEmpty() && isAlive(holder.owner);
}

QStringList GlobalTemporaryTables::definitionHeld(const QString& name, qint64 othersCommitsNow) const
{
    for (auto claimed = claimed_.constBegin(); claimed != claimed_.constEnd(); ++claimed) {
        if (foldedName(claimed.key()) == name)
            return claimed->othersCommits == othersCommitsNow ? claimed->definition : QStringList();
    }
    return {};
}

} // namespace db::tsql
