// The login protocol's procedures against a real embedded database: accept, refuse, expiry,
// lock-out and its end, session keys, history rows, logout, and the server's argument checks.
#include "ServerTestDatabase.h"
#include "db/EDatabaseError.h"
#include "db/StoredProc.h"
#include "embedded/LoginFailures.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QRegularExpression kSessionKeyForm(QStringLiteral("^[0-3][0-9A-Za-z{|]{21}$"));

class LoginProcedureTest : public ::testing::Test {
protected:
    void SetUp() override { database.addUser(QStringLiteral("ADMIN"), QStringLiteral("ADMIN123")); }

    qint64 historyCount(const QString& userName, bool success)
    {
        return database
            .scalar(
                QStringLiteral(
                    "SELECT COUNT(*) FROM LoginHistory WHERE UserName = :UserName AND Success = :Success"),
                { userName, success ? 1 : 0 })
            .toLongLong();
    }

    qint64 callProcedure(const QString& callText, const QVariantList& values, db::StoredProc* keep = nullptr)
    {
        db::StoredProc local;
        db::StoredProc& call = keep ? *keep : local;
        call.setConnection(&database.connection());
        call.setSQLText(callText);
        for (int i = 0; i < values.size(); ++i)
            call.params().at(i + 1).setValue(values[i]);
        for (int i = 1; i < call.params().count(); ++i) {
            if (call.params().at(i).name() == QLatin1String("LoginSessionKey"))
                call.params().at(i).setDirection(db::ParamDirection::InputOutput);
        }
        call.execProc();
        return call.paramByName(QStringLiteral("Return_Value")).asInteger();
    }

    ServerTestDatabase database;
};

TEST_F(LoginProcedureTest, AcceptedPrimaryLoginOpensASessionAndWritesHistory)
{
    const LoginResult result
        = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
    EXPECT_NE(result.returnValue, 0);
    EXPECT_FALSE(result.passwordExpired);
    EXPECT_TRUE(result.errorMessage.isEmpty());
    EXPECT_TRUE(kSessionKeyForm.match(result.sessionKey).hasMatch()) << result.sessionKey.toStdString();

    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT UserName FROM LoginSessions WHERE LoginSessionKey = :Key "
                                         "AND LogoutTime IS NULL"),
                      { result.sessionKey })
                  .toString(),
        QStringLiteral("ADMIN"));
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE LoginSessionKey = :Key AND "
                                         "Success = 1 AND PrimaryLogin = 1 AND ModuleName = 'wardline'"),
                      { result.sessionKey })
                  .toLongLong(),
        1);
}

TEST_F(LoginProcedureTest, UserNameComparesWithoutLetterCaseAndTrailingBlanks)
{
    for (const QString& name : { QStringLiteral("admin"), QStringLiteral("ADMIN   ") }) {
        const LoginResult result = callLogin(database.connection(), name, QStringLiteral("ADMIN123"));
        EXPECT_NE(result.returnValue, 0) << name.toStdString();
    }
    EXPECT_EQ(historyCount(QStringLiteral("ADMIN"), true), 2);
}

TEST_F(LoginProcedureTest, NonPrimaryLoginChecksThePasswordWithoutASession)
{
    const LoginResult result
        = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"), false);
    EXPECT_NE(result.returnValue, 0);
    EXPECT_TRUE(result.sessionKey.isEmpty());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toLongLong(), 0);
    EXPECT_EQ(database
                  .scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM LoginHistory WHERE PrimaryLogin = 0 AND Success = 1"))
                  .toLongLong(),
        1);
}

TEST_F(LoginProcedureTest, RefusalsSayWhyWithinThreeHundredCharactersAndAreRecorded)
{
    struct Case {
        QString userName;
        QString password;
    };
    const Case cases[] = {
        { QStringLiteral("NOBODY"), QStringLiteral("ADMIN123") },
        { QStringLiteral("ADMIN"), QStringLiteral("WRONG123") },
        { QStringLiteral("ADMIN"), QStringLiteral("admin123") },
        { QStringLiteral("ADMIN"), QString() },
        { QString(), QString() },
    };
    for (const Case& c : cases) {
        const LoginResult result = callLogin(database.connection(), c.userName, c.password);
        EXPECT_EQ(result.returnValue, 0) << c.userName.toStdString() << '/' << c.password.toStdString();
        EXPECT_EQ(result.errorMessage, QStringLiteral("The user name or password is incorrect."));
        EXPECT_LE(result.errorMessage.size(), 300);
        EXPECT_TRUE(result.sessionKey.isEmpty());
    }
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = 0")).toLongLong(),
        qint64(std::size(cases)));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toLongLong(), 0);
}

TEST_F(LoginProcedureTest, PasswordExpiresWhenFlaggedOrOlderThanTheConfiguredDays)
{
    struct Case {
        int ageDays; // -1: never changed
        int changeNow;
        int expiryDays;
        bool expired;
    };
    const Case cases[] = {
        { 0, 0, 90, false },
        { 0, 1, 90, true },
        { 91, 0, 90, true },
        { 89, 0, 90, false },
        { 400, 0, 0, false },
        { -1, 0, 90, true },
    };
    for (const Case& c : cases) {
        database.setSetting(QStringLiteral("PasswordExpiryDays"), c.expiryDays);
        const QVariant lastChanged = c.ageDays < 0
            ? QVariant()
            : QVariant(QDateTime::currentDateTime()
                           .addDays(-c.ageDays)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        database.connection().execSQL(
            QStringLiteral("UPDATE Users SET PwdLastChanged = :Changed, PwdChangeNow = :Now "
                           "WHERE UserName = 'ADMIN'"),
            { lastChanged, c.changeNow });
        const LoginResult result
            = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
        EXPECT_NE(result.returnValue, 0);
        EXPECT_EQ(result.passwordExpired, c.expired)
            << c.ageDays << ' ' << c.changeNow << ' ' << c.expiryDays;
    }
}

TEST_F(LoginProcedureTest, FailedAttemptsLockTheAccountForTheConfiguredTime)
{
    database.setSetting(QStringLiteral("LockoutThreshold"), 3);
    // Long enough that the checks made while locked finish within it on a slow, busy machine (each
    // login costs a full password check).
    database.setSetting(QStringLiteral("LockoutSeconds"), 4);

    // A success in between starts the count again.
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG1"));
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG2"));
    ASSERT_NE(
        callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123")).returnValue, 0);
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG1"));
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG2"));
    const LoginResult third
        = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG3"));
    EXPECT_EQ(third.returnValue, 0);
    EXPECT_TRUE(third.errorMessage.contains(QLatin1String("locked"))) << third.errorMessage.toStdString();

    // While locked even the right password is refused, with a message that says so.
    const LoginResult locked
        = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
    EXPECT_EQ(locked.returnValue, 0);
    EXPECT_TRUE(locked.errorMessage.contains(QLatin1String("is locked")))
        << locked.errorMessage.toStdString();
    EXPECT_LE(locked.errorMessage.size(), 300);
    // Another account is not affected.
    database.addUser(QStringLiteral("OTHER"), QStringLiteral("OTHER123"));
    EXPECT_NE(
        callLogin(database.connection(), QStringLiteral("OTHER"), QStringLiteral("OTHER123")).returnValue, 0);

    // The lock ends by itself.
    QDeadlineTimer deadline(20000);
    LoginResult after;
    do {
        after = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
        if (after.returnValue == 0)
            QThread::msleep(100);
    } while (after.returnValue == 0 && !deadline.hasExpired());
    EXPECT_NE(after.returnValue, 0) << after.errorMessage.toStdString();
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT FailedLogins FROM Users WHERE UserName = 'ADMIN'"))
                  .toLongLong(),
        0);
}

// A name that exists and one that does not read alike through a whole lock-out: same messages,
// none naming the account, and the right password refused alike while locked.
TEST_F(LoginProcedureTest, UnknownNamesLockOutAsAccountsDoWithTheSameMessages)
{
    database.setSetting(QStringLiteral("LockoutThreshold"), 3);
    database.setSetting(QStringLiteral("LockoutSeconds"), 120);
    const auto messages = [&](const QStringList& spellings, const QString& password) {
        QStringList answers;
        for (const QString& name : spellings) {
            const LoginResult result = callLogin(database.connection(), name, password);
            EXPECT_EQ(result.returnValue, 0) << name.toStdString();
            answers << result.errorMessage;
        }
        return answers;
    };
    // Spelt in other letter cases and with trailing blanks, a name is still one name.
    const QStringList known = messages({ QStringLiteral("ADMIN"), QStringLiteral("admin"),
                                           QStringLiteral("Admin "), QStringLiteral("ADMIN") },
        QStringLiteral("WRONG1"));
    const QStringList unknown = messages({ QStringLiteral("NOBODY"), QStringLiteral("nobody"),
                                             QStringLiteral("Nobody "), QStringLiteral("NOBODY") },
        QStringLiteral("WRONG1"));
    EXPECT_EQ(known, unknown);
    EXPECT_EQ(known.value(0), QStringLiteral("The user name or password is incorrect."));
    EXPECT_EQ(known.value(1), QStringLiteral("The user name or password is incorrect."));
    EXPECT_EQ(known.value(2),
        QStringLiteral("The user name or password is incorrect. After 3 failed attempts this user name is "
                       "locked for 2 minutes."));
    EXPECT_EQ(known.value(3),
        QStringLiteral("This user name is locked after too many failed login attempts. Try again in 2 "
                       "minutes, or ask the system administrator to unlock it."));
    EXPECT_EQ(messages({ QStringLiteral("ADMIN") }, QStringLiteral("ADMIN123")), known.mid(3));

    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames")).toLongLong(), 1);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT UserName FROM UnknownLoginNames")).toString(),
        QStringLiteral("NOBODY"));
    EXPECT_EQ(historyCount(QStringLiteral("NOBODY"), false), 4);
    EXPECT_EQ(historyCount(QStringLiteral("ADMIN"), false), 5);
}

TEST_F(LoginProcedureTest, FailedAttemptsOlderThanTheLockOutWindowAreForgotten)
{
    database.setSetting(QStringLiteral("LockoutThreshold"), 2);
    database.setSetting(QStringLiteral("LockoutSeconds"), 600);
    const QString longAgo
        = QDateTime::currentDateTime().addSecs(-601).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (const QString& table : { QStringLiteral("Users"), QStringLiteral("UnknownLoginNames") }) {
        const QString name
            = table == QLatin1String("Users") ? QStringLiteral("ADMIN") : QStringLiteral("NOBODY");
        SCOPED_TRACE(name.toStdString());
        callLogin(database.connection(), name, QStringLiteral("WRONG1"));
        database.connection().execSQL(
            QStringLiteral("UPDATE %1 SET LastFailedLogin = :Then WHERE UserName = :Name").arg(table),
            { longAgo, name });
        // The old attempt no longer counts: this one is the first of a new row.
        EXPECT_EQ(callLogin(database.connection(), name, QStringLiteral("WRONG2")).errorMessage,
            QStringLiteral("The user name or password is incorrect."));
        EXPECT_TRUE(callLogin(database.connection(), name, QStringLiteral("WRONG3"))
                        .errorMessage.contains(QLatin1String("is locked for 10 minutes")));
    }
}

TEST_F(LoginProcedureTest, UnknownNamesAreKeptInABoundedTableForTheLockOutWindow)
{
    database.setSetting(QStringLiteral("LockoutSeconds"), 600);
    const auto timeAgo = [](qint64 milliseconds) {
        return QDateTime::currentDateTime()
            .addMSecs(-milliseconds)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    // A full table: 10 rows past the window, the others within it, each older than the next.
    sqlite3_exec(database.handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int row = 0; row < server::kUnknownNamesKept; ++row) {
        database.connection().execSQL(
            QStringLiteral("INSERT INTO UnknownLoginNames (UserName, FailedLogins, LastFailedLogin) "
                           "VALUES (:Name, 1, :Then)"),
            { QStringLiteral("GUESS%1").arg(row), timeAgo(row < 10 ? 700000 + row : 500000 - row * 40) });
    }
    sqlite3_exec(database.handle(), "COMMIT", nullptr, nullptr, nullptr);

    callLogin(database.connection(), QStringLiteral("NEWGUESS"), QStringLiteral("WRONG1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames")).toLongLong(),
        server::kUnknownNamesKept - 9);
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames WHERE UserName IN "
                                         "('GUESS0', 'GUESS9', 'GUESS10')"))
                  .toLongLong(),
        1);

    // Rows made room for when no row is old enough to go: the oldest goes.
    const qint64 before
        = database.scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames")).toLongLong();
    for (qint64 added = before; added < server::kUnknownNamesKept + 2; ++added)
        callLogin(database.connection(), QStringLiteral("MORE%1").arg(added), QStringLiteral("WRONG1"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames")).toLongLong(),
        server::kUnknownNamesKept);
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM UnknownLoginNames WHERE UserName IN "
                                         "('GUESS10', 'GUESS11', 'NEWGUESS')"))
                  .toLongLong(),
        1);
}

TEST_F(LoginProcedureTest, APrimaryLoginEndsTheSessionsItsUserLeftOpenOnThisComputer)
{
    database.addUser(QStringLiteral("OTHER"), QStringLiteral("OTHER123"));
    const LoginResult left
        = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
    const LoginResult others
        = callLogin(database.connection(), QStringLiteral("OTHER"), QStringLiteral("OTHER123"));
    database.connection().execSQL(QStringLiteral(
        "INSERT INTO LoginSessions (LoginSessionKey, UserName, ModuleName, ComputerName, "
        "LoginTime) VALUES ('ELSEWHERE0000000000000', 'ADMIN', 'wardline', 'OTHERPC', GETDATE())"));
    const auto open = [&](const QString& key) {
        return database
                   .scalar(
                       QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE LoginSessionKey = :Key AND "
                                      "LogoutTime IS NULL"),
                       { key })
                   .toLongLong()
            == 1;
    };
    // Neither a refused login nor one that is not primary ends a session.
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG1"));
    callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"), false);
    EXPECT_TRUE(open(left.sessionKey));

    const LoginResult next
        = callLogin(database.connection(), QStringLiteral("admin"), QStringLiteral("ADMIN123"));
    EXPECT_FALSE(open(left.sessionKey));
    EXPECT_TRUE(open(next.sessionKey));
    EXPECT_TRUE(open(others.sessionKey));
    EXPECT_TRUE(open(QStringLiteral("ELSEWHERE0000000000000")));
    EXPECT_EQ(
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE LoginSessionKey = :Key AND "
                                   "LogoutTime >= LoginTime"),
                { left.sessionKey })
            .toLongLong(),
        1);
}

TEST_F(LoginProcedureTest, ThresholdZeroNeverLocks)
{
    database.setSetting(QStringLiteral("LockoutThreshold"), 0);
    for (int i = 0; i < 6; ++i)
        callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("WRONG"));
    EXPECT_NE(
        callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123")).returnValue, 0);
}

TEST_F(LoginProcedureTest, ALoginBehindAnotherConnectionsLockSaysSoAsEveryStatementDoes)
{
    // The first connection holds the write lock; a login through a second one waits its lock
    // time-out and fails with the same message as any statement the lock holds up.
    db::Connection waiting;
    waiting.setConnectionString(database.connectionString());
    waiting.options().setDefaultLockTimeout(100);
    waiting.open();
    ASSERT_EQ(sqlite3_exec(database.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const bool throughProcedure : { true, false }) {
        try {
            if (throughProcedure)
                callLogin(waiting, QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
            else
                waiting.execSQL(QStringLiteral("UPDATE Users SET FailedLogins = 0"));
            ADD_FAILURE() << "went through a held lock";
        } catch (const EDatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("The database is locked by another connection and the lock did not end "
                               "within the lock time-out")))
                << error.message().toStdString();
            EXPECT_EQ(error.nativeError() & 0xff, SQLITE_BUSY);
        }
    }
    sqlite3_exec(database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_NE(callLogin(waiting, QStringLiteral("ADMIN"), QStringLiteral("ADMIN123")).returnValue, 0);
}

TEST_F(LoginProcedureTest, SessionKeysAreUniqueAndLogoutEndsExactlyThatSession)
{
    QSet<QString> keys;
    QString lastLogin;
    for (int i = 0; i < 5; ++i) {
        const LoginResult result
            = callLogin(database.connection(), QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"));
        ASSERT_TRUE(kSessionKeyForm.match(result.sessionKey).hasMatch());
        keys.insert(result.sessionKey);
        lastLogin = result.sessionKey;
    }
    // Logins made without a password take keys from the same source.
    for (int i = 0; i < 300; ++i) {
        db::StoredProc call;
        callProcedure(QStringLiteral("{:RETURN_VALUE = CALL ovsp_WriteLoginHistory (:UserName, :Success, "
                                     ":PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}"),
            { QStringLiteral("ADMIN"), true, true, QStringLiteral("wardline"), QStringLiteral("4.6.11") },
            &call);
        const QString key = call.paramByName(QStringLiteral("LoginSessionKey")).asString();
        ASSERT_TRUE(kSessionKeyForm.match(key).hasMatch()) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 305);

    // Each primary login ended the one before it on this computer; the last is still open.
    const QString logout = QStringLiteral("{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}");
    EXPECT_EQ(callProcedure(logout, { lastLogin }), 1);
    EXPECT_EQ(callProcedure(logout, { lastLogin }), 0);
    EXPECT_EQ(callProcedure(logout, { QStringLiteral("0000000000000000000000") }), 0);
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE LogoutTime IS NOT NULL"))
            .toLongLong(),
        5);
}

TEST_F(LoginProcedureTest, HistoryOfALoginWithoutPassword)
{
    struct Case {
        bool success;
        bool primary;
        bool getsKey;
    };
    for (const Case c :
        { Case { true, true, true }, Case { true, false, false }, Case { false, true, false } }) {
        db::StoredProc call;
        EXPECT_EQ(
            callProcedure(QStringLiteral("{:RETURN_VALUE = CALL ovsp_WriteLoginHistory (:UserName, :Success, "
                                         ":PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}"),
                { QStringLiteral("WINUSER"), c.success, c.primary, QStringLiteral("wardline"),
                    QStringLiteral("4.6.11") },
                &call),
            1);
        const QString key = call.paramByName(QStringLiteral("LoginSessionKey")).asString();
        EXPECT_EQ(!key.isEmpty(), c.getsKey);
        EXPECT_EQ(
            database
                .scalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'WINUSER' AND "
                                       "Success = :Success AND PrimaryLogin = :PrimaryLogin"),
                    { c.success ? 1 : 0, c.primary ? 1 : 0 })
                .toLongLong(),
            1);
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions WHERE UserName = 'WINUSER'"))
                  .toLongLong(),
        1);
}

TEST_F(LoginProcedureTest, WrongArgumentCountsAreRefusedWithTheServersMessage)
{
    db::StoredProc call;
    call.setConnection(&database.connection());
    call.setSQLText(QStringLiteral("{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password)}"));
    try {
        call.execProc();
        FAIL() << "a call with two arguments was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("expects parameter '@PasswordExpired'")))
            << e.message().toStdString();
    }
    call.setSQLText(QStringLiteral("{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey, :Extra)}"));
    try {
        call.execProc();
        FAIL() << "a call with two arguments was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("too many arguments"))) << e.message().toStdString();
    }
}

TEST_F(LoginProcedureTest, HostileTextStaysData)
{
    const QString hostile = QStringLiteral("A'; DROP--");
    database.addUser(hostile, QStringLiteral("X'); --;/*"), QStringLiteral("P-HOSTILE"));
    const LoginResult refused
        = callLogin(database.connection(), QStringLiteral("' OR 1=1 --"), QStringLiteral("' OR ''='"));
    EXPECT_EQ(refused.returnValue, 0);
    const LoginResult accepted = callLogin(database.connection(), hostile, QStringLiteral("X'); --;/*"), true,
        QStringLiteral("mod'; DELETE FROM Users; --"));
    EXPECT_NE(accepted.returnValue, 0) << accepted.errorMessage.toStdString();
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toLongLong(), 2);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT ModuleName FROM LoginSessions")).toString(),
        QStringLiteral("mod'; DELETE FROM Users; --"));
}

} // namespace
