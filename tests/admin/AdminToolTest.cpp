// wardline-admin run as a real process: help and usage errors, each command against a real
// database file (read back through the client layer), hostile text, and the demo installation
// whose users then log in through ovsp_Login.
#include "ServerTestDatabase.h"
#include "TempFolder.h"
#include "db/Query.h"
#include "embedded/EmbeddedServerObjects.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

QString binFolder()
{
    return qEnvironmentVariable("WARDLINE_BUILD_DIR") + QStringLiteral("/bin");
}

ToolRun admin(const QStringList& arguments)
{
    QProcess process;
    process.start(binFolder() + QStringLiteral("/wardline-admin"), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::unique_ptr<db::Connection> connect(const QString& file)
{
    installEmbeddedServer();
    auto connection = std::make_unique<db::Connection>();
    connection->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    connection->open();
    return connection;
}

QVariant scalar(db::Connection& connection, const QString& sql, const QVariantList& values = {})
{
    db::Query query;
    query.setConnection(&connection);
    query.setSQLText(sql);
    for (int i = 0; i < values.size(); ++i)
        query.params().at(i).setValue(values[i]);
    query.open();
    return query.isEmpty() ? QVariant() : query.field(0).value();
}

class AdminToolTest : public ::testing::Test {
protected:
    // A database with one agency and one employee, made by the tool itself.
    void makeDatabase()
    {
        ASSERT_EQ(admin({ QStringLiteral("init"), file }).exitCode, 0);
        ASSERT_EQ(
            admin({ QStringLiteral("agency"), QStringLiteral("add"), file, QStringLiteral("WCSO"),
                      QStringLiteral("Wardline County"), QStringLiteral("TX"), QStringLiteral("--primary") })
                .exitCode,
            0);
        const ToolRun employee = admin({ QStringLiteral("employee"), QStringLiteral("add"), file,
            QStringLiteral("E7"), QStringLiteral("--first"), QStringLiteral("PAT"), QStringLiteral("--last"),
            QStringLiteral("KELLY"), QStringLiteral("--middle"), QStringLiteral("Q"),
            QStringLiteral("--agency"), QStringLiteral("wcso"), QStringLiteral("--rank"),
            QStringLiteral("SGT"), QStringLiteral("--unit"), QStringLiteral("NIGHT"),
            QStringLiteral("--badge"), QStringLiteral("77"), QStringLiteral("--empid"), QStringLiteral("X77"),
            QStringLiteral("--phone"), QStringLiteral("555-0177") });
        ASSERT_EQ(employee.exitCode, 0) << employee.err.toStdString();
    }

    TempFolder folder;
    QString file = folder.filePath(QStringLiteral("Site.db"));
};

TEST_F(AdminToolTest, HelpAndUsageErrors)
{
    const ToolRun overview = admin({ QStringLiteral("--help") });
    EXPECT_EQ(overview.exitCode, 0);
    for (const char* command : { "init", "agency add", "employee add", "user add", "user passwd",
             "user unlock", "grant", "settings", "demo" }) {
        EXPECT_TRUE(overview.out.contains(QLatin1String(command))) << command;
        const ToolRun help
            = admin(QString::fromLatin1(command).split(QLatin1Char(' ')) << QStringLiteral("--help"));
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(
            help.out.startsWith(QStringLiteral("Usage: wardline-admin %1 ").arg(QLatin1String(command))))
            << help.out.toStdString();
    }
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        { {}, 2, "Usage: wardline-admin COMMAND" },
        { { QStringLiteral("frobnicate") }, 2, "unknown command 'frobnicate'" },
        { { QStringLiteral("user"), QStringLiteral("delete") }, 2, "unknown command 'user delete'" },
        { { QStringLiteral("init") }, 2, "missing arguments; expected DATABASE" },
        { { QStringLiteral("grant"), file, QStringLiteral("E7") }, 2, "missing arguments" },
        { { QStringLiteral("init"), file, QStringLiteral("extra") }, 2, "too many arguments" },
        { { QStringLiteral("employee"), QStringLiteral("add"), file, QStringLiteral("E1"),
              QStringLiteral("--last"), QStringLiteral("X") },
            2, "the option --first is required" },
        { { QStringLiteral("agency"), QStringLiteral("add"), file, QStringLiteral("A"), QStringLiteral("B"),
              QStringLiteral("TX"), QStringLiteral("--bogus") },
            2, "Unknown option 'bogus'" },
        { { QStringLiteral("grant"), file, QStringLiteral("E7"), QStringLiteral("WARD"),
              QStringLiteral("WDINTAKE"), QStringLiteral("RUN"), QStringLiteral("FA") },
            1, "does not exist; create it with 'wardline-admin init'" },
        { { QStringLiteral("init"), folder.filePath(QStringLiteral("missing/folder/x.db")) }, 1, "" },
    };
    for (const Case& c : cases) {
        const ToolRun run = admin(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(AdminToolTest, InitRefusesAnExistingFile)
{
    ASSERT_EQ(admin({ QStringLiteral("init"), file }).exitCode, 0);
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const ToolRun again = admin({ QStringLiteral("init"), file });
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_FALSE(again.err.isEmpty());
    auto connection = connect(file);
    EXPECT_EQ(scalar(*connection,
                  QStringLiteral("SELECT COUNT(*) FROM ConnectLib WHERE UseInitial = 1 AND ProgramID IN "
                                 "('Cfg', 'EmpMast', 'UserAccess')"))
                  .toLongLong(),
        3);
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(AdminToolTest, UsersPasswordsAndLevels)
{
    makeDatabase();
    const QString wrongPassword = QStringLiteral("xx");
    ToolRun weak = admin({ QStringLiteral("user"), QStringLiteral("add"), file, QStringLiteral("pkelly"),
        QStringLiteral("E7"), QStringLiteral("--password"), wrongPassword });
    EXPECT_EQ(weak.exitCode, 1);
    EXPECT_TRUE(weak.err.contains(
        QLatin1String("The password was refused: The password must have at least 8 characters.")))
        << weak.err.toStdString();
    EXPECT_EQ(admin({ QStringLiteral("user"), QStringLiteral("add"), file, QStringLiteral("ghost"),
                        QStringLiteral("E99"), QStringLiteral("--password"), QStringLiteral("GHOST123") })
                  .exitCode,
        1);
    const ToolRun added
        = admin({ QStringLiteral("user"), QStringLiteral("add"), file, QStringLiteral("pkelly"),
            QStringLiteral("E7"), QStringLiteral("--password"), QStringLiteral("KELLY123"),
            QStringLiteral("--windows-user"), QStringLiteral("pat"), QStringLiteral("--windows-auth") });
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(admin({ QStringLiteral("user"), QStringLiteral("add"), file, QStringLiteral("PKELLY"),
                        QStringLiteral("E7"), QStringLiteral("--password"), QStringLiteral("KELLY123") })
                  .exitCode,
        1);
    for (const char* level : { "ro", "FA" }) {
        ASSERT_EQ(admin({ QStringLiteral("grant"), file, QStringLiteral("E7"), QStringLiteral("ward"),
                            QStringLiteral("wdintake"), QStringLiteral("run"), QString::fromLatin1(level) })
                      .exitCode,
            0);
    }

    auto connection = connect(file);
    EXPECT_EQ(scalar(*connection,
                  QStringLiteral("SELECT PerNo FROM Users WHERE UserName = 'PKELLY' AND "
                                 "WindowsUserName = 'pat' AND UseWindowsAuthentication = 1"))
                  .toString(),
        QStringLiteral("E7"));
    EXPECT_EQ(scalar(*connection,
                  QStringLiteral("SELECT NAME FROM EmpMast WHERE PERNO = 'E7' AND PrimaryAgency = 'WCSO' "
                                 "AND Office_No = '555-0177'"))
                  .toString(),
        QStringLiteral("KELLY, PAT Q"));
    EXPECT_EQ(scalar(*connection,
                  QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = "
                                 ":Suite AND Module = :Module AND Section = :Section"),
                  { QStringLiteral("E7"), QStringLiteral("WARD"), QStringLiteral("WDINTAKE"),
                      QStringLiteral("RUN") })
                  .toString(),
        QStringLiteral("FA"));
    EXPECT_EQ(scalar(*connection, QStringLiteral("SELECT COUNT(*) FROM AccessV4")).toLongLong(), 1);
    EXPECT_EQ(scalar(*connection, QStringLiteral("SELECT COUNT(*) FROM UAMODULES WHERE MODULE = 'WDINTAKE'"))
                  .toLongLong(),
        2);
    EXPECT_NE(callLogin(*connection, QStringLiteral("PKELLY"), QStringLiteral("KELLY123")).returnValue, 0);

    // A new password through the tool: the old one stops working, and --must-change forces a change.
    EXPECT_EQ(admin({ QStringLiteral("user"), QStringLiteral("passwd"), file, QStringLiteral("PKELLY"),
                        QStringLiteral("KELLY123") })
                  .exitCode,
        1);
    const ToolRun changed = admin({ QStringLiteral("user"), QStringLiteral("passwd"), file,
        QStringLiteral("pkelly"), QStringLiteral("NEWKELLY1"), QStringLiteral("--must-change") });
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    EXPECT_EQ(callLogin(*connection, QStringLiteral("PKELLY"), QStringLiteral("KELLY123")).returnValue, 0);
    const LoginResult login = callLogin(*connection, QStringLiteral("PKELLY"), QStringLiteral("NEWKELLY1"));
    EXPECT_NE(login.returnValue, 0);
    EXPECT_TRUE(login.passwordExpired);
    EXPECT_EQ(admin({ QStringLiteral("user"), QStringLiteral("passwd"), file, QStringLiteral("NOBODY"),
                        QStringLiteral("NEWKELLY1") })
                  .err.contains(QLatin1String("User 'NOBODY' does not exist.")),
        true);
    EXPECT_EQ(admin({ QStringLiteral("user"), QStringLiteral("passwd"), file, QStringLiteral("PKELLY"),
                        wrongPassword, QStringLiteral("--force") })
                  .exitCode,
        0);
}

TEST_F(AdminToolTest, SettingsAndUnlock)
{
    makeDatabase();
    ASSERT_EQ(admin({ QStringLiteral("user"), QStringLiteral("add"), file, QStringLiteral("PK"),
                        QStringLiteral("E7"), QStringLiteral("--password"), QStringLiteral("KELLY123") })
                  .exitCode,
        0);
    const ToolRun list = admin({ QStringLiteral("settings"), file });
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.contains(QLatin1String("LockoutThreshold"))) << list.out.toStdString();
    const ToolRun set = admin(
        { QStringLiteral("settings"), file, QStringLiteral("lockoutthreshold"), QStringLiteral("2") });
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(
        admin({ QStringLiteral("settings"), file, QStringLiteral("Bogus"), QStringLiteral("2") }).exitCode,
        1);
    EXPECT_EQ(
        admin({ QStringLiteral("settings"), file, QStringLiteral("LockoutSeconds"), QStringLiteral("soon") })
            .exitCode,
        2);

    auto connection = connect(file);
    callLogin(*connection, QStringLiteral("PK"), QStringLiteral("WRONG"));
    callLogin(*connection, QStringLiteral("PK"), QStringLiteral("WRONG"));
    ASSERT_EQ(callLogin(*connection, QStringLiteral("PK"), QStringLiteral("KELLY123")).returnValue, 0);
    EXPECT_EQ(
        admin({ QStringLiteral("user"), QStringLiteral("unlock"), file, QStringLiteral("PK") }).exitCode, 0);
    EXPECT_NE(callLogin(*connection, QStringLiteral("PK"), QStringLiteral("KELLY123")).returnValue, 0);
    EXPECT_EQ(
        admin({ QStringLiteral("user"), QStringLiteral("unlock"), file, QStringLiteral("NOBODY") }).exitCode,
        1);
}

TEST_F(AdminToolTest, HostileTextStaysDataAndConnectionStringsWork)
{
    const QString connectionString = QStringLiteral("Provider=SQLite;Data Source=") + file;
    ASSERT_EQ(admin({ QStringLiteral("init"), connectionString }).exitCode, 0);
    const QString name = QStringLiteral("O'Neil'); DROP TABLE Users; -- /* x */");
    const ToolRun added = admin({ QStringLiteral("agency"), QStringLiteral("add"), connectionString,
        QStringLiteral("X';--"), name, QStringLiteral("TX") });
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    auto connection = connect(file);
    EXPECT_EQ(scalar(*connection, QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :A"),
                  { QStringLiteral("X';--") })
                  .toString(),
        name);
    EXPECT_EQ(scalar(*connection, QStringLiteral("SELECT COUNT(*) FROM Users")).toLongLong(), 0);
    const ToolRun overlong = admin({ QStringLiteral("agency"), QStringLiteral("add"), file,
        QStringLiteral("LONGERTHAN10"), QStringLiteral("N"), QStringLiteral("TX") });
    EXPECT_EQ(overlong.exitCode, 1);
    EXPECT_TRUE(overlong.err.contains(QLatin1String("longer than 10 characters")))
        << overlong.err.toStdString();
}

TEST(AdminDemoTest, DemoInstallationAnswersTheDemoUsersLogins)
{
    TempFolder folder;
    const QString demo = folder.filePath(QStringLiteral("demo"));
    const ToolRun run = admin({ QStringLiteral("demo"), demo });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* line : { "ADMIN", "ADMIN123", "CLERK123", "EXPIRED1" })
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << run.out.toStdString();

    EXPECT_EQ(QFileInfo::exists(demo + QStringLiteral("/Orvane.App/Suite/wardline")),
        QFileInfo::exists(binFolder() + QStringLiteral("/wardline")));
    for (const char* module :
        { "WardIntake.exe", "WardXfer.exe", "WardCallers.exe", "WardClinic.exe", "WardDiary.exe",
            "WardEvents.exe", "WardSetup.exe", "WardFinder.exe", "WardOffice.exe", "WardTracker.exe" })
        EXPECT_EQ(
            QFileInfo(demo + QStringLiteral("/Orvane.App/Suite/") + QLatin1String(module)).isExecutable(),
            QFileInfo::exists(binFolder() + QStringLiteral("/wardline-demo-module")))
            << module;
    QFile ini(demo + QStringLiteral("/Orvane.Cfg/Orvane.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString database = demo + QStringLiteral("/Orvane.Cfg/Wardline.db");
    EXPECT_TRUE(QString::fromUtf8(ini.readAll())
                    .contains(QStringLiteral("[DataProvider]\nConnStr=Provider=SQLite;Data Source=")
                        + database + '\n'));

    auto connection = connect(database);
    const QStringList modules = { QStringLiteral("WDINTAKE"), QStringLiteral("WDXFER"),
        QStringLiteral("WDCALLERS"), QStringLiteral("WDEVENTS"), QStringLiteral("WDFINDER"),
        QStringLiteral("WDDIARY"), QStringLiteral("WDCLINIC"), QStringLiteral("WDGRADING"),
        QStringLiteral("WDSETUP"), QStringLiteral("WDOFFICE"), QStringLiteral("WDTRACKER") };
    const auto level = [&](const QString& user, const QString& module) {
        const QString perNo = scalar(*connection,
            QStringLiteral("SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName"), { user })
                                  .toString();
        return scalar(*connection,
            QStringLiteral(
                "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND Module = "
                ":Module AND Section = :Section"),
            { perNo, QStringLiteral("WARD"), module, QStringLiteral("RUN") });
    };
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    const QString osUser = QString::fromLocal8Bit(account->pw_name);
    const QString osLogin = scalar(*connection,
        QStringLiteral("SELECT UserName FROM Users WHERE WindowsUserName = :W AND "
                       "UseWindowsAuthentication = 1"),
        { osUser })
                                .toString();
    ASSERT_FALSE(osLogin.isEmpty());

    struct Case {
        QString user;
        QString password;
        bool expired;
        QStringList grantedModules;
    };
    const Case cases[] = {
        { QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"), false, modules },
        { QStringLiteral("CLERK"), QStringLiteral("CLERK123"), false,
            { QStringLiteral("WDINTAKE"), QStringLiteral("WDFINDER") } },
        { QStringLiteral("EXPIRED"), QStringLiteral("EXPIRED1"), true,
            { QStringLiteral("WDINTAKE"), QStringLiteral("WDFINDER") } },
        { osLogin, QStringLiteral("DESKTOP1"), false, modules },
    };
    for (const Case& c : cases) {
        const LoginResult login = callLogin(*connection, c.user, c.password);
        EXPECT_NE(login.returnValue, 0) << c.user.toStdString() << ": " << login.errorMessage.toStdString();
        EXPECT_EQ(login.passwordExpired, c.expired) << c.user.toStdString();
        EXPECT_EQ(login.sessionKey.size(), 22);
        for (const QString& module : modules) {
            const QString found = level(c.user, module).toString().trimmed().toUpper();
            const bool granted = !found.isEmpty() && found != QLatin1String("XX");
            EXPECT_EQ(granted, c.grantedModules.contains(module))
                << c.user.toStdString() << ' ' << module.toStdString();
        }
    }
    EXPECT_EQ(level(QStringLiteral("CLERK"), QStringLiteral("WDXFER")).toString(), QStringLiteral("XX"));
    EXPECT_EQ(
        scalar(*connection, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE [PRIMARY] = 1")).toString(),
        QStringLiteral("WCSO"));

    // A second run keeps the database unless told to replace it.
    connection->close();
    EXPECT_EQ(admin({ QStringLiteral("demo"), demo }).exitCode, 1);
    EXPECT_EQ(admin({ QStringLiteral("demo"), demo, QStringLiteral("--replace") }).exitCode, 0);
}

} // namespace
