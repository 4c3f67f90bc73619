#include "AccessTestSite.h"

#include "AdminConnection.h"
#include "access/dmAccess.h"
#include "data/DataSetHelpers.h"
#include "db/ConnectionString.h"
#include "db/EmbeddedBackend.h"
#include "embedded/EmbeddedServerObjects.h"
#include "platform/Exception.h"

#include <QDir>
#include <sqlite3.h>

AccessTestSite::AccessTestSite(const QString& userAccess)
    : previousFolder_(QDir::currentPath())
    , databaseFile_(folder_.filePath(QStringLiteral("Orvane.Cfg/Wardline.db")))
{
    installEmbeddedServer();
    QDir().mkpath(folder_.filePath(QStringLiteral("Orvane.Cfg")));
    connection_ = admin::createEmbeddedDatabase(databaseFile_);
    suite_ = std::make_unique<admin::SuiteAdministration>(*connection_);
    suite_->addAgency(QStringLiteral("WCSO"), QStringLiteral("Wardline County Sheriff's Office"),
        QStringLiteral("TX"), true);
    suite_->addAgency(
        QStringLiteral("WPD"), QStringLiteral("Wardline Police Department"), QStringLiteral("OK"), false);
    writeIni(userAccess);
    QDir::setCurrent(folder_.path());
}

AccessTestSite::~AccessTestSite()
{
    QDir::setCurrent(previousFolder_);
}

QString AccessTestSite::connectionString() const
{
    db::ConnectionString items;
    items.setValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    items.setValue(QStringLiteral("Data Source"), databaseFile_);
    return items.toString();
}

std::unique_ptr<db::Connection> AccessTestSite::connect() const
{
    auto connection = std::make_unique<db::Connection>();
    connection->setConnectionString(connectionString());
    connection->open();
    return connection;
}

void AccessTestSite::writeIni(const QString& userAccess) const
{
    QString content
        = QStringLiteral("[DataProvider]\nConnStr=%1\n\n[Paths]\nLibPath=Lib\n").arg(connectionString());
    if (!userAccess.isNull())
        content += QStringLiteral("\n[UserAccess]\n") + userAccess + QLatin1Char('\n');
    folder_.write(QStringLiteral("Orvane.Cfg/Orvane.ini"), content.toUtf8());
}

QVariant AccessTestSite::scalar(const QString& sql, const QVariantList& values)
{
    return LookupValue(*connection_, sql, values);
}

qint64 AccessTestSite::exec(const QString& sql, const QVariantList& values)
{
    return connection_->execSQL(sql, values);
}

void AccessTestSite::execRaw(const QString& sql)
{
    sqlite3* handle = dynamic_cast<db::EmbeddedBackend&>(connection_->backend()).handle();
    char* error = nullptr;
    if (sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        throw Exception(message);
    }
}

void AccessTestSite::addUser(
    const QString& userName, const QString& perNo, const QString& password, const QString& agency)
{
    admin::Employee employee;
    employee.perNo = perNo;
    employee.first = QStringLiteral("FIRST");
    employee.last = userName;
    employee.agency = agency;
    suite_->addEmployee(employee);
    admin::NewUser user;
    user.userName = userName;
    user.perNo = perNo;
    user.password = password;
    suite_->addUser(user, false);
}

void AccessTestSite::addLevel(const QString& perNo, const QString& suite, const QString& module,
    const QString& section, const QString& level)
{
    static int next = 0;
    exec(QStringLiteral("INSERT INTO AccessV4 (UNIQUEKEY, PerNo, Suite, Module, Section, [Level]) "
                        "VALUES (:Key, :PerNo, :Suite, :Module, :Section, :Level)"),
        { QStringLiteral("TESTKEY%1").arg(++next), perNo, suite, module, section, level });
}

std::unique_ptr<TdtmAccess> AccessTestSite::startModule()
{
    return std::unique_ptr<TdtmAccess>(TdtmAccess::Create(nullptr));
}

qint64 AccessTestSite::historyRows(const QString& userName)
{
    return scalar(
        QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = :UserName"), { userName })
        .toLongLong();
}

qint64 AccessTestSite::openSessions(const QString& userName)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE UserName = :UserName AND "
                                 "LogoutTime IS NULL"),
        { userName })
        .toLongLong();
}

StatementCounter::StatementCounter(db::Connection& connection, const QString& piece)
    : handle_(dynamic_cast<db::EmbeddedBackend&>(connection.backend()).handle())
    , piece_(piece)
{
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCounter::trace, this);
}

StatementCounter::~StatementCounter()
{
    sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
}

int StatementCounter::trace(unsigned /*type*/, void* context, void* /*statement*/, void* text)
{
    auto* counter = static_cast<StatementCounter*>(context);
    const QString sql = QString::fromUtf8(static_cast<const char*>(text));
    if (!sql.startsWith(QLatin1String("--")) && sql.contains(counter->piece_, Qt::CaseInsensitive))
        ++counter->count_;
    return 0;
}
