#include "db/EmbeddedBackend.h"

#include "db/EDatabaseError.h"
#include "db/EmbeddedFileFacts.h"
#include "db/EmbeddedServer.h"
#include "db/Values.h"
#include "db/tsql/SqliteCall.h"
#include "db/tsql/Translator.h"
#include "platform/FileModes.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace db {
namespace {

using tsql::sqliteError;

void execPlain(sqlite3* handle, const char* sql, const QString& context)
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqliteError(handle, context);
}

// The engine gives the -wal and -shm files the database file's mode, but the group of whoever
// makes them; every member of the database file's group must be able to open them for writing.
void shareCompanionFiles(const QString& path)
{
    const std::optional<gid_t> group = platform::fileModes::groupOf(path);
    if (!group)
        return;
    for (const char* suffix : { "-wal", "-shm" })
        platform::fileModes::giveToGroup(path + QLatin1String(suffix), *group);
}

// The column's type, size and kind from its declared type ("VARCHAR(30)", "BIT", "DATETIME").
void describe(Column& column, const QString& declared)
{
    const QString type = declared.trimmed().toUpper();
    const qsizetype open = type.indexOf(u'(');
    if (open >= 0)
        column.size
            = type.mid(open + 1, type.indexOf(u')', open) - open - 1).section(u',', 0, 0).trimmed().toInt();
    const QString base = type.left(open < 0 ? type.size() : open).trimmed();
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("TEXT"))
        || base.contains(QLatin1String("CLOB")) || base == QLatin1String("UNIQUEIDENTIFIER")) {
        column.type = FieldType::String;
        column.fixedLength = base == QLatin1String("CHAR") || base == QLatin1String("NCHAR");
    } else if (base == QLatin1String("BIT") || base.startsWith(QLatin1String("BOOL"))) {
        column.type = FieldType::Boolean;
    } else if (base.contains(QLatin1String("DATE")) || base.contains(QLatin1String("TIME"))) {
        column.type = FieldType::DateTime;
    } else if (base.contains(QLatin1String("INT"))) {
        column.type = FieldType::Integer;
    } else if (base.contains(QLatin1String("BLOB")) || base.contains(QLatin1String("BINARY"))
        || base == QLatin1String("IMAGE")) {
        column.type = FieldType::Blob;
    } else {
        column.type = FieldType::Float;
    }
    if (column.type != FieldType::String)
        column.size = 0;
}

FieldType typeOfValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// Values as the declared type presents them: BIT as Boolean, DATETIME text as a date-time.
QVariant typed(const QVariant& value, FieldType type)
{
    if (value.isNull())
        return value;
    if (type == FieldType::Boolean && value.typeId() == QMetaType::LongLong)
        return QVariant(value.toLongLong() != 0);
    if (type == FieldType::DateTime && value.typeId() == QMetaType::QString) {
        try {
            return QVariant(values::toDateTime(value));
        } catch (const EDatabaseError&) {
            return value; // text the column holds that is no date stays text
        }
    }
    return value;
}

void bindParameters(tsql::SqliteStatement& statement, const QList<BoundParameter>& parameters)
{
    const int count = sqlite3_bind_parameter_count(statement.get());
    for (int index = 1; index <= count; ++index) {
        const char* marker = sqlite3_bind_parameter_name(statement.get(), index);
        if (!marker)
            throw EDatabaseError(QStringLiteral("Unnamed parameters are not supported"));
        const QString name = QString::fromUtf8(marker + 1);
        const auto found
            = std::find_if(parameters.begin(), parameters.end(), [&](const BoundParameter& parameter) {
                  return parameter.name.compare(name, Qt::CaseInsensitive) == 0;
              });
        statement.bind(index, found == parameters.end() ? QVariant() : found->value);
    }
}

// Which file a path names now; none when it names none.
std::optional<EmbeddedBackend::FileIdentity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return EmbeddedBackend::FileIdentity { info.st_dev, info.st_ino,
        (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0,
        qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
}

EDatabaseError replaced(const QString& path)
{
    return EDatabaseError(
        QStringLiteral("The database file %1 was removed or replaced while in use.").arg(path), SQLITE_CANTOPEN);
}

// The table that holds the database's own name, one row written when the file is made.
const QString nameTable = QStringLiteral("engine_database_name");

void storeDatabaseName(sqlite3* handle, const QString& name)
{
    tsql::WriteTransaction transaction(handle);
    tsql::execute(handle, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT NOT NULL)").arg(nameTable));
    tsql::SqliteStatement insert(handle,
        QStringLiteral("INSERT INTO %1 (name) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM %1)").arg(nameTable));
    insert.bind(1, name);
    insert.step();
    transaction.commit();
}

// The name stored in the file. A file made before files carried one is given its base name now,
// once: whichever connection string opens it later reads the same name.
QString storedDatabaseName(sqlite3* handle, const QString& path)
{
    tsql::SqliteStatement known(handle, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    known.bind(1, nameTable);
    if (!known.step())
        storeDatabaseName(handle, QFileInfo(path).completeBaseName());
    tsql::SqliteStatement stored(handle, QStringLiteral("SELECT name FROM %1").arg(nameTable));
    return stored.step() ? stored.text(0) : QFileInfo(path).completeBaseName();
}

bool changesRows(sqlite3_stmt* statement)
{
    const QString sql = QString::fromUtf8(sqlite3_sql(statement)).trimmed();
    qsizetype length = 0;
    while (length < sql.size() && sql[length].isLetter())
        ++length;
    const QString word = sql.left(length).toUpper();
    return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE")
        || word == QLatin1String("DELETE") || word == QLatin1String("REPLACE");
}

// Connections closed while they were as new, kept for the next open of the same file on the same
// thread: opening costs more than most statements (the engine reads the whole schema, the
// dialect sets itself up, and the last connection of a file to close folds its log into it),
// and a program opens and closes the same files many times while it starts.
class IdleConnections {
public:
    struct Idle {
        sqlite3* handle = nullptr;
        std::unique_ptr<tsql::Session> session;
        QString path;
        EmbeddedBackend::FileIdentity file;
        QString databaseName;
    };

    IdleConnections() = default;
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;
    ~IdleConnections()
    {
        while (!idle_.empty())
            close(takeAt(0));
    }

    static IdleConnections& ofThisThread()
    {
        thread_local IdleConnections connections;
        return connections;
    }

    // A kept connection to the file `path` names now, unchanged since it was kept. Others kept for
    // the path or for the file go: the engine ties a file's log and shared memory to the first
    // path that opened it, so a connection to a moved, removed or replaced file must not stay
    // beside a new one.
    std::optional<Idle> take(const QString& path, const EmbeddedBackend::FileIdentity& file)
    {
        std::optional<Idle> found;
        for (std::size_t i = idle_.size(); i-- > 0;) {
            const bool sameFile = idle_[i].file.isSameFileAs(file);
            if (idle_[i].path != path && !sameFile)
                continue;
            Idle candidate = takeAt(i);
            if (!found && candidate.path == path && sameFile && candidate.file.changedNs == file.changedNs)
                found = std::move(candidate);
            else
                close(std::move(candidate));
        }
        return found;
    }

    void keep(Idle idle)
    {
        if (idle_.size() >= kept)
            close(takeAt(0));
        idle_.push_back(std::move(idle));
    }

    static void close(Idle idle)
    {
        idle.session.reset();
        sqlite3_close_v2(idle.handle);
    }

private:
    static constexpr std::size_t kept = 4;

    Idle takeAt(std::size_t index)
    {
        Idle idle = std::move(idle_[index]);
        idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(index));
        return idle;
    }

    std::vector<Idle> idle_;
};

} // namespace

EmbeddedBackend::EmbeddedBackend() = default;

EmbeddedBackend::~EmbeddedBackend()
{
    close();
}

void EmbeddedBackend::open(const ConnectionString& connectionString, const OpenOptions& options)
{
    close();
    const QString file = connectionString.value(QStringLiteral("Data Source"));
    if (file.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string names no database file (Data Source)"));
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString context = QStringLiteral("Cannot open database \"%1\"").arg(path);
    if (!QFileInfo::exists(path))
        throw EDatabaseError(context + QLatin1String(": the file does not exist"), SQLITE_CANTOPEN);
    // A file nobody may write to is read-only also for a user the system would let write.
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!(QFile::permissions(path) & writable))
        throw EDatabaseError(context + QLatin1String(": the file is read-only"), SQLITE_READONLY);

    // The file the path names before the engine opens it must be the one it names afterwards;
    // else the engine may hold a file that is no longer the database.
    const std::optional<FileIdentity> opened = identityOf(path);
    if (!opened)
        throw EDatabaseError(context + QLatin1String(": the file does not exist"), SQLITE_CANTOPEN);

    path_ = path;
    file_ = *opened;
    const int busyTimeout = options.lockTimeout > 0 ? options.lockTimeout : embedded::defaultBusyTimeoutMs;
    if (std::optional<IdleConnections::Idle> idle = IdleConnections::ofThisThread().take(path, *opened)) {
        sqlite3_busy_timeout(idle->handle, busyTimeout);
        handle_ = idle->handle;
        session_ = std::move(idle->session);
        databaseName_ = idle->databaseName;
        return;
    }

    sqlite3* handle = nullptr;
    const int rc
        = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    try {
        if (rc != SQLITE_OK) {
            if (!handle)
                throw EDatabaseError(context + QLatin1String(": out of memory"), rc);
            throw sqliteError(handle, context);
        }
        sqlite3_extended_result_codes(handle, 1);
        if (sqlite3_db_readonly(handle, "main") == 1)
            throw EDatabaseError(context + QLatin1String(": the file is read-only"), SQLITE_READONLY);
        sqlite3_busy_timeout(handle, busyTimeout);
        // Reading the schema proves the file is a database; WAL lets readers and a writer of
        // several processes work at once.
        execPlain(handle, "SELECT count(*) FROM sqlite_master", context);
        checkFile();
        if (!embedded::inWalMode(handle))
            execPlain(handle, "PRAGMA journal_mode=WAL", context);
        execPlain(handle, "PRAGMA synchronous=NORMAL", context);
        shareCompanionFiles(path);
        databaseName_ = embedded::storedDatabaseName(path, [&] { return storedDatabaseName(handle, path); });
        handle_ = handle;
        session_ = std::make_unique<tsql::Session>(handle_, path);
        embedded::runConnectionSetups(handle_);
    } catch (...) {
        session_.reset();
        handle_ = nullptr;
        sqlite3_close_v2(handle);
        throw;
    }
}

void EmbeddedBackend::checkFile() const
{
    const std::optional<FileIdentity> now = identityOf(path_);
    if (!now || !now->isSameFileAs(file_))
        throw replaced(path_);
    if (!now->writable)
        throw EDatabaseError(
            QStringLiteral("The database file %1 was made read-only while in use.").arg(path_), SQLITE_READONLY);
}

void EmbeddedBackend::close() noexcept
{
    if (!handle_)
        return;
    IdleConnections::Idle idle { handle_, std::move(session_), path_, file_, databaseName_ };
    handle_ = nullptr;
    // Kept only once what was committed is in the file itself, as the close of the file's last
    // connection would put it: the file alone holds the data while no one uses it, even when it
    // is moved away from its log (the engine never folds a log into a moved file).
    int logged = 0;
    int folded = 0;
    if (idle.session->isLikeNew()
        && sqlite3_wal_checkpoint_v2(idle.handle, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &folded)
            == SQLITE_OK
        && logged == folded) {
        const std::optional<FileIdentity> now = identityOf(path_);
        if (now && now->isSameFileAs(file_)) {
            idle.file = *now;
            IdleConnections::ofThisThread().keep(std::move(idle));
            return;
        }
    }
    IdleConnections::close(std::move(idle));
}

ResultSet EmbeddedBackend::execute(const QString& sql, const QList<BoundParameter>& parameters)
{
    if (!handle_)
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    checkFile();
    ResultSet result;
    for (QString rest = sql; !rest.isEmpty();) {
        const tsql::Translation translation = session_->translate(rest);
        for (const tsql::Statement& statement : translation.statements) {
            switch (statement.kind) {
            case tsql::Statement::Kind::Plain:
                session_->beforeRunning(statement);
                runStatements(statement.sql, parameters, result);
                break;
            case tsql::Statement::Kind::CreateGlobalTemporaryTable:
            case tsql::Statement::Kind::DropGlobalTemporaryTable:
                session_->runGlobalTemporary(statement);
                break;
            case tsql::Statement::Kind::Call:
                runCall(statement, parameters);
                break;
            }
        }
        rest = translation.rest;
    }
    return result;
}

void EmbeddedBackend::runStatements(
    const QString& sql, const QList<BoundParameter>& parameters, ResultSet& result)
{
    // The engine reads a statement only up to a NUL character. Inside a string literal, the one
    // place a statement holds one (a name typed with it), it is spelt as a concatenation instead,
    // so the value keeps it and finds no row rather than cutting the statement short.
    const QByteArray text = sql.contains(QChar(0))
        ? QString(sql).replace(QChar(0), QLatin1String("'||char(0)||'")).toUtf8()
        : sql.toUtf8();
    const char* tail = text.constData();
    const char* const end = tail + text.size();
    while (tail < end) {
        tsql::SqliteStatement statement(handle_, &tail, end);
        if (statement.isEmpty())
            continue; // only blanks or a comment were left
        bindParameters(statement, parameters);
        sqlite3_stmt* const raw = statement.get();

        const int columnCount = sqlite3_column_count(raw);
        QList<Column> columns;
        for (int i = 0; i < columnCount; ++i) {
            Column column;
            column.name = QString::fromUtf8(sqlite3_column_name(raw, i));
            const char* table = sqlite3_column_table_name(raw, i);
            column.baseTable = QString::fromUtf8(table);
            column.baseColumn = QString::fromUtf8(sqlite3_column_origin_name(raw, i));
            column.computed = table == nullptr;
            if (const char* declared = sqlite3_column_decltype(raw, i))
                describe(column, QString::fromUtf8(declared));
            else
                column.type = FieldType::Unknown;
            columns.append(column);
        }
        QList<QVariantList> rows;
        while (statement.step()) {
            QVariantList row;
            row.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i)
                row.append(statement.value(i));
            rows.append(row);
        }
        if (columnCount == 0) {
            if (changesRows(raw))
                result.rowsAffected = sqlite3_changes64(handle_);
            continue;
        }
        // An expression has no declared type: its values tell.
        for (int i = 0; i < columnCount; ++i) {
            if (columns[i].type != FieldType::Unknown)
                continue;
            columns[i].type = FieldType::String;
            for (const QVariantList& row : rows) {
                if (!row[i].isNull()) {
                    columns[i].type = typeOfValue(row[i]);
                    break;
                }
            }
        }
        for (QVariantList& row : rows) {
            for (int i = 0; i < columnCount; ++i)
                row[i] = typed(row[i], columns[i].type);
        }
        result.columns = columns;
        result.rows = rows;
    }
}

void EmbeddedBackend::runCall(const tsql::Statement& statement, const QList<BoundParameter>& parameters)
{
    // A call inside a batch: the statement's parameters feed the arguments; what the procedure
    // writes back has no caller to go to.
    QList<BoundParameter> arguments;
    for (const QString& name : statement.arguments) {
        const auto found
            = std::find_if(parameters.begin(), parameters.end(), [&](const BoundParameter& parameter) {
                  return parameter.name.compare(name, Qt::CaseInsensitive) == 0;
              });
        arguments.append(found == parameters.end() ? BoundParameter { name, QVariant() } : *found);
    }
    callProcedure(statement.procedure, arguments);
}

QVariant EmbeddedBackend::callProcedure(const QString& name, QList<BoundParameter>& arguments)
{
    if (!handle_)
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    checkFile();
    const embedded::Procedure* procedure = embedded::findProcedure(name);
    if (!procedure)
        throw EDatabaseError(QStringLiteral("Could not find stored procedure '%1'.").arg(name), 2812);
    QList<embedded::ProcedureArgument> passed;
    for (const BoundParameter& argument : arguments)
        passed.append({ argument.name, argument.value });
    QVariant returned;
    try {
        returned = (*procedure)(handle_, passed);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const std::exception& failure) {
        throw EDatabaseError(QString::fromUtf8(failure.what()));
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].direction == ParamDirection::Output
            || arguments[i].direction == ParamDirection::InputOutput)
            arguments[i].value = passed[i].value;
    }
    return returned;
}

QStringList EmbeddedBackend::primaryKey(const QString& table)
{
    if (!handle_)
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    checkFile();
    tsql::SqliteStatement statement(
        handle_, QStringLiteral("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk"));
    statement.bind(1, table.section(u'.', -1).remove(u'[').remove(u']'));
    QStringList columns;
    while (statement.step())
        columns.append(statement.text(0));
    return columns;
}

namespace embedded {

QString databaseNameFor(const ConnectionString& connectionString)
{
    const QString catalog = connectionString.value(QStringLiteral("Initial Catalog"));
    if (!catalog.isEmpty())
        return catalog;
    return QFileInfo(connectionString.value(QStringLiteral("Data Source"))).completeBaseName();
}

void createDatabaseFile(const QString& path, const QString& name)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString context = QStringLiteral("Cannot create database \"%1\"").arg(absolute);
    if (QFileInfo::exists(absolute))
        throw EDatabaseError(context + QLatin1String(": the file exists already"));
    // Making the (empty, and so valid) file first refuses a file another process made meanwhile.
    // Every member of its group may open it for writing, nobody else at all.
    const int descriptor
        = platform::fileModes::createFile(absolute, platform::fileModes::sharedFile, O_WRONLY);
    if (descriptor < 0)
        throw EDatabaseError(context + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::close(descriptor);
    sqlite3* handle = nullptr;
    const int rc
        = sqlite3_open_v2(QFile::encodeName(absolute).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    try {
        if (rc != SQLITE_OK)
            throw handle ? sqliteError(handle, context)
                         : EDatabaseError(context + QLatin1String(": out of memory"), rc);
        execPlain(handle, "PRAGMA journal_mode=WAL", context);
        storeDatabaseName(handle, name.isEmpty() ? QFileInfo(absolute).completeBaseName() : name);
    } catch (...) {
        sqlite3_close_v2(handle);
        QFile::remove(absolute);
        throw;
    }
    sqlite3_close_v2(handle);
}

} // namespace embedded

} // namespace db
