// A raw SQLite connection that runs T-SQL the way the embedded backend does: every batch through
// the dialect's Session, parameters bound by name, the last result set kept.
#pragma once

#include "db/tsql/Translator.h"

#include <QStringList>
#include <QVariant>
#include <memory>

struct sqlite3;

struct TsqlResult {
    QStringList columns;
    QList<QVariantList> rows;
    // The procedure calls the batch asked for, by name.
    QStringList calls;

    QVariant value(int row = 0, int column = 0) const { return rows.value(row).value(column); }
};

class TsqlConnection {
public:
    // Opens an existing or new database file in WAL mode with a busy timeout.
    explicit TsqlConnection(const QString& file);
    ~TsqlConnection();
    TsqlConnection(const TsqlConnection&) = delete;
    TsqlConnection& operator=(const TsqlConnection&) = delete;

    // Raises EDatabaseError with SQLite's or the dialect's message.
    TsqlResult run(const QString& tsql, const QVariantMap& parameters = {});
    // The SQLite text of a T-SQL statement that translates to one plain statement.
    QString translate(const QString& tsql) const;
    sqlite3* handle() const { return handle_; }

private:
    void runStatement(const QString& sql, const QVariantMap& parameters, TsqlResult& result);

    sqlite3* handle_ = nullptr;
    std::unique_ptr<db::tsql::Session> session_;
};
