#include "TsqlConnection.h"

#include "db/EDatabaseError.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void fail(sqlite3* handle)
{
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(handle)), sqlite3_extended_errcode(handle));
}

QVariant parameterValue(const QVariantMap& parameters, const QString& name)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

void bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement, index);
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant column(sqlite3_stmt* statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, index)),
            sqlite3_column_bytes(statement, index));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
            sqlite3_column_bytes(statement, index));
    }
}

} // namespace

TsqlConnection::TsqlConnection(const QString& file)
{
    if (sqlite3_open_v2(
            file.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle_));
        sqlite3_close(handle_);
        throw EDatabaseError(message);
    }
    sqlite3_busy_timeout(handle_, 10000);
    sqlite3_exec(
        handle_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    session_ = std::make_unique<db::tsql::Session>(handle_, file);
}

TsqlConnection::~TsqlConnection()
{
    session_.reset();
    sqlite3_close(handle_);
}

TsqlResult TsqlConnection::run(const QString& tsql, const QVariantMap& parameters)
{
    TsqlResult result;
    for (QString rest = tsql; !rest.isEmpty();) {
        const db::tsql::Translation translation = session_->translate(rest);
        for (const db::tsql::Statement& statement : translation.statements) {
            switch (statement.kind) {
            case db::tsql::Statement::Kind::Plain:
                session_->beforeRunning(statement);
                runStatement(statement.sql, parameters, result);
                break;
            case db::tsql::Statement::Kind::Call:
                result.calls.append(statement.procedure);
                break;
            default:
                session_->runGlobalTemporary(statement);
            }
        }
        rest = translation.rest;
    }
    return result;
}

QString TsqlConnection::translate(const QString& tsql) const
{
    const db::tsql::Translation translation = session_->translate(tsql);
    if (translation.statements.size() != 1
        || translation.statements[0].kind != db::tsql::Statement::Kind::Plain)
        throw EDatabaseError(QStringLiteral("not one plain statement: ") + tsql);
    return translation.statements[0].sql;
}

void TsqlConnection::runStatement(const QString& sql, const QVariantMap& parameters, TsqlResult& result)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        fail(handle_);
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i)
        bind(statement, i,
            parameterValue(parameters, QString::fromUtf8(sqlite3_bind_parameter_name(statement, i)).mid(1)));
    const int columns = sqlite3_column_count(statement);
    if (columns > 0) {
        result = TsqlResult { {}, {}, result.calls };
        for (int c = 0; c < columns; ++c)
            result.columns.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row.append(column(statement, c));
        result.rows.append(row);
    }
    if (step != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle_));
        sqlite3_finalize(statement);
        throw EDatabaseError(message);
    }
    sqlite3_finalize(statement);
}
