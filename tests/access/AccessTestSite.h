// A site for the access tests: an embedded database with the suite's tables and a few agencies,
// employees and users in a temporary folder, the suite's configuration file beside it, and the
// current folder moved there so that the settings component finds that file.
#pragma once

#include "SuiteAdministration.h"
#include "TempFolder.h"
#include "db/Connection.h"

#include <QString>
#include <QVariant>
#include <memory>

class TdtmAccess;
struct sqlite3;

class AccessTestSite {
public:
    // `userAccess` is the body of the configuration file's [UserAccess] section; no section at all
    // when it is null.
    explicit AccessTestSite(const QString& userAccess = QString());
    ~AccessTestSite();
    AccessTestSite(const AccessTestSite&) = delete;
    AccessTestSite& operator=(const AccessTestSite&) = delete;

    QString folder() const { return folder_.path(); }
    QString databaseFile() const { return databaseFile_; }
    QString connectionString() const;
    // Rewrites the configuration file with another [UserAccess] section.
    void writeIni(const QString& userAccess) const;

    db::Connection& connection() { return *connection_; }
    // Another connection to the database, open.
    std::unique_ptr<db::Connection> connect() const;
    admin::SuiteAdministration& suite() { return *suite_; }
    // The first column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    qint64 exec(const QString& sql, const QVariantList& values = {});
    // A statement in the engine's own dialect, on the raw handle (to break a table on purpose).
    void execRaw(const QString& sql);

    // An employee of agency WCSO (or `agency`) and a user with that password.
    void addUser(const QString& userName, const QString& perNo, const QString& password,
        const QString& agency = QStringLiteral("WCSO"));
    // A row of AccessV4 written as given (no trimming or upper-casing).
    void addLevel(const QString& perNo, const QString& suite, const QString& module, const QString& section,
        const QString& level);

    // A started module (constructed, then its creation handler run), owned by the caller.
    std::unique_ptr<TdtmAccess> startModule();

    // Rows of the engine's own tables that the login procedures write.
    qint64 historyRows(const QString& userName);
    qint64 openSessions(const QString& userName);

private:
    TempFolder folder_;
    QString previousFolder_;
    QString databaseFile_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<admin::SuiteAdministration> suite_;
};

// Counts the statements that one connection sends to its embedded engine and whose text holds a
// given piece (letter case ignored): the server round trips of a lookup. One counter per
// connection at a time.
class StatementCounter {
public:
    StatementCounter(db::Connection& connection, const QString& piece);
    ~StatementCounter();
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    int count() const { return count_; }

private:
    static int trace(unsigned type, void* context, void* statement, void* text);

    sqlite3* handle_;
    QString piece_;
    int count_ = 0;
};
