#include "db/odbc/OdbcSession.h"

#include "db/EDatabaseError.h"
#include "db/Values.h"
#include "db/odbc/OdbcDiagnostics.h"
#include "db/odbc/OdbcProcedureCall.h"
#include "db/odbc/PositionalMarkers.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace db::odbc {

namespace {

const QString kDriver = QStringLiteral("QODBC");

// A connection of the session's own, outside Qt's list of named connections: when the application
// object ends, Qt closes every connection of that list from the thread that ends it, which would be
// a call into the driver beside a statement the session's thread may still be running.
QSqlDatabase ownConnection(const QString& driver)
{
    struct Own : QSqlDatabase {
        explicit Own(const QString& type)
            : QSqlDatabase(type)
        {
        }
    };
    return Own(driver);
}

// Qt's ODBC driver hands its connection and statement handles out as SQLHANDLE values.
void* handleIn(const QVariant& handle)
{
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

FieldType fieldTypeOf(int sqlType)
{
    switch (sqlType) {
    case SQL_BIT:
        return FieldType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return FieldType::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        return FieldType::Float;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case -154: // SQL Server's time
    case -155: // SQL Server's datetimeoffset
        return FieldType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

QString columnAttribute(void* statement, int column, SQLUSMALLINT attribute)
{
    SQLWCHAR text[256] = {};
    SQLSMALLINT bytes = 0;
    const SQLRETURN r = SQLColAttributeW(
        statement, SQLUSMALLINT(column + 1), attribute, text, sizeof(text), &bytes, nullptr);
    if (!SQL_SUCCEEDED(r))
        return {};
    const qsizetype characters = qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), 255);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), characters);
}

QList<Column> columnsOf(const QSqlQuery& query)
{
    void* statement = handleIn(query.result()->handle());
    const QSqlRecord record = query.record();
    QList<Column> columns;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        Column column;
        column.name = field.name();
        column.type = fieldTypeOf(field.typeID());
        if (column.type == FieldType::String) {
            column.size = field.length() > 0 ? field.length() : 0;
            column.fixedLength = field.typeID() == SQL_CHAR || field.typeID() == SQL_WCHAR;
        }
        if (statement != nullptr) {
            column.baseTable = columnAttribute(statement, i, SQL_DESC_BASE_TABLE_NAME);
            column.baseColumn = columnAttribute(statement, i, SQL_DESC_BASE_COLUMN_NAME);
        }
        columns.append(column);
    }
    return columns;
}

QVariant valueOf(const QSqlQuery& query, int index, FieldType type)
{
    if (query.isNull(index))
        return QVariant();
    const QVariant value = query.value(index);
    switch (type) {
    case FieldType::Boolean:
        return QVariant(value.toBool());
    case FieldType::DateTime:
        return value.typeId() == QMetaType::QDate ? QVariant(value.toDate().startOfDay()) : value;
    default:
        return value;
    }
}

QMetaType metaTypeFor(FieldType type)
{
    switch (type) {
    case FieldType::Boolean:
        return QMetaType::fromType<bool>();
    case FieldType::Integer:
        return QMetaType::fromType<qlonglong>();
    case FieldType::Float:
        return QMetaType::fromType<double>();
    case FieldType::DateTime:
        return QMetaType::fromType<QDateTime>();
    case FieldType::Blob:
        return QMetaType::fromType<QByteArray>();
    case FieldType::String:
    case FieldType::Unknown:
        break;
    }
    return QMetaType::fromType<QString>();
}

// The value for one marker: the parameter's value in its declared type; a missing value binds
// a NULL of that type (text when untyped).
QVariant bindValue(const QString& marker, const QList<BoundParameter>& parameters)
{
    for (const BoundParameter& parameter : parameters) {
        if (parameter.name.compare(marker, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant& value = parameter.value;
        if (!value.isValid() || value.isNull())
            return QVariant(metaTypeFor(parameter.type));
        return values::convert(value, parameter.type);
    }
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

OdbcSession::~OdbcSession()
{
    close();
}

QString OdbcSession::open(const OdbcConnectSettings& settings, int lockTimeout)
{
    close();
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        throw EDatabaseError(
            QStringLiteral("Qt's ODBC database driver is not installed (package libqt6sql6-odbc)"));
    queryTimeoutSeconds_ = settings.queryTimeoutSeconds;
    database_ = ownConnection(kDriver);
    database_.setDatabaseName(settings.connectionString);
    database_.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(settings.loginTimeoutSeconds));
    if (!database_.open()) {
        const EDatabaseError error = qtError(database_.lastError());
        close();
        throw error;
    }
    if (database_.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        dialect_ = { QStringLiteral("SELECT current_database()"), QStringLiteral("SET lock_timeout = %1") };
    else
        dialect_ = { QStringLiteral("SELECT DB_NAME()"), QStringLiteral("SET LOCK_TIMEOUT %1") };
    open_ = true;
    // Only a positive time-out is sent; the server's default then stays waiting without limit.
    if (lockTimeout > 0)
        run(dialect_.lockTimeoutStatement.arg(lockTimeout), {});
    const ResultSet name = run(dialect_.databaseNameQuery, {});
    return name.rows.isEmpty() ? QString() : name.rows.front().value(0).toString();
}

void OdbcSession::close() noexcept
{
    open_ = false;
    database_.close();
    database_ = QSqlDatabase();
}

void* OdbcSession::connectionHandle() const
{
    return handleIn(database_.driver()->handle());
}

bool OdbcSession::closeIfDead() noexcept
{
    void* connection = isOpen() ? connectionHandle() : nullptr;
    if (connection == nullptr || !isConnectionDead(connection))
        return false;
    close();
    return true;
}

void OdbcSession::fail(EDatabaseError error)
{
    if (closeIfDead())
        error.setMessage(
            QStringLiteral("The connection to the database server was lost: %1").arg(error.message()));
    throw error;
}

void OdbcSession::failStatement(const QSqlQuery& query, const QString& sql)
{
    void* statement = handleIn(query.result()->handle());
    if (statement != nullptr && hasTimedOut(SQL_HANDLE_STMT, statement)) {
        closeIfDead();
        throw EServerTimeout(queryTimeoutSeconds_, sql);
    }
    fail(qtError(query.lastError()));
}

ResultSet OdbcSession::execute(const QString& sql, const QList<BoundParameter>& parameters)
{
    return run(sql, parameters);
}

ResultSet OdbcSession::run(const QString& sql, const QList<BoundParameter>& parameters)
{
    const PositionalStatement statement = toPositional(sql);
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    bool ran = false;
    if (statement.markers.isEmpty()) {
        ran = query.exec(statement.text);
    } else if (query.prepare(statement.text)) {
        for (const QString& marker : statement.markers)
            query.addBindValue(bindValue(marker, parameters));
        ran = query.exec();
    }
    if (!ran)
        failStatement(query, sql);

    ResultSet result;
    for (;;) {
        if (query.isSelect()) {
            result.columns = columnsOf(query);
            result.rows.clear();
            while (query.next()) {
                QVariantList row;
                row.reserve(result.columns.size());
                for (int i = 0; i < result.columns.size(); ++i)
                    row.append(valueOf(query, i, result.columns[i].type));
                result.rows.append(row);
            }
            if (query.lastError().isValid())
                failStatement(query, sql);
        } else if (const int changed = query.numRowsAffected(); changed >= 0) {
            result.rowsAffected = changed;
        }
        if (!query.nextResult()) {
            if (query.lastError().isValid())
                failStatement(query, sql);
            break;
        }
    }
    return result;
}

QVariant OdbcSession::callProcedure(const QString& name, QList<BoundParameter>& arguments)
{
    try {
        return callOdbcProcedure(connectionHandle(), name, arguments, queryTimeoutSeconds_);
    } catch (const EServerTimeout&) {
        closeIfDead();
        throw;
    } catch (EDatabaseError& error) {
        fail(error);
    }
}

QStringList OdbcSession::primaryKey(const QString& table)
{
    QString name = table;
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('"'));
    const QSqlIndex index = database_.primaryIndex(name);
    QStringList columns;
    for (int i = 0; i < index.count(); ++i)
        columns.append(index.fieldName(i));
    return columns;
}

} // namespace db::odbc
