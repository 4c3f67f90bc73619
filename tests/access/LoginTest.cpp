// Every way of logging in and out, against the real embedded engine, with the real dialogs on the
// offscreen platform answered by simulated keys. The server's own records (login history and
// sessions) show which calls were made.
#include "AccessTestSite.h"
#include "QtPrinters.h"
#include "TestDrivers.h"
#include "access/dmAccess.h"
#include "crashreport/OrvaneEurekaProcs7.h"
#include "data/TOvSQLDatabase.h"
#include "platform/SystemInfo.h"
#include "toolkit/Form.h"
#include "toolkit/MessageBox.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const QString Caption = QStringLiteral("Wardline Suite Menu");
const QString LoginWindow = QStringLiteral("frmLoginDialog");
const QString ChangeWindow = QStringLiteral("frmChangePasswordDlg");

class LoginTest : public ::testing::Test {
protected:
    explicit LoginTest(const QString& userAccess = QString())
        : site(userAccess)
    {
        site.addUser(QStringLiteral("JDOE"), QStringLiteral("E100"), QStringLiteral("SECRET1"));
        site.addLevel(QStringLiteral("E100"), QStringLiteral("RMS"), QStringLiteral("ALL_APPS"),
            QStringLiteral("VIEWJUV"), QStringLiteral("fa"));
        site.addUser(
            QStringLiteral("MROE"), QStringLiteral("E200"), QStringLiteral("SECRET2"), QStringLiteral("WPD"));
        module = site.startModule();
        dtmAccess = module.get();
        module->AddAfterLoginEvent(toolkit::NotifyEvent(&receiver, [this](QObject*) { ++afterLoginEvents; }));
        toolkit::setMessageResponder([this](const toolkit::MessageRequest& request) {
            messages << request.text;
            return int(toolkit::mrOk);
        });
    }
    ~LoginTest() override { toolkit::setMessageResponder(nullptr); }

    QString login(bool primary = true) { return module->Login(Caption, primary); }

    qint64 failedAttempts(const QString& userName)
    {
        return site
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM LoginHistory WHERE UserName = :UserName AND Success = 0"),
                { userName })
            .toLongLong();
    }

    AccessTestSite site;
    std::unique_ptr<TdtmAccess> module;
    NotificationRecorder notifications;
    QObject receiver;
    int afterLoginEvents = 0;
    QStringList messages;
};

TEST_F(LoginTest, ThroughTheDialog)
{
    {
        ModalScript script;
        script.then(LoginWindow, typeLogin(QStringLiteral("jdoe"), QStringLiteral("secret1")));
        EXPECT_EQ(login(), QStringLiteral("JDOE"));
    }
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));
    EXPECT_EQ(module->xsUserName(), QStringLiteral("JDOE"));
    EXPECT_EQ(module->Password(), QStringLiteral("SECRET1"));
    EXPECT_TRUE(module->CanViewJuvenileInfo());
    EXPECT_EQ(afterLoginEvents, 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(site.historyRows(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(ErrorReportAgencyName(), QStringLiteral("Wardline County Sheriff's Office"));
    EXPECT_EQ(ErrorFieldNames(),
        (QStringList { QStringLiteral("OVPerNo"), QStringLiteral("OVUserName"), QStringLiteral("OVFullName"),
            QStringLiteral("OVAgencyName"), QStringLiteral("OVAgencyAbbrev"), QStringLiteral("OVState") }));
    EXPECT_EQ(ErrorFieldValues(),
        (QStringList { QStringLiteral("E100"), QStringLiteral("JDOE"), QStringLiteral("FIRST JDOE"),
            QStringLiteral("Wardline County Sheriff's Office"), QStringLiteral("WCSO"),
            QStringLiteral("TX") }));
    EXPECT_TRUE(notifications.messages().isEmpty());

    // The next primary login ends this session first, also when it is then cancelled.
    ModalScript cancel;
    cancel.then(LoginWindow, cancelWindow());
    EXPECT_EQ(login(), QString());
    EXPECT_EQ(module->UserName(), QString());
    EXPECT_EQ(module->Password(), QString());
    EXPECT_FALSE(module->CanViewJuvenileInfo());
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 0);
    EXPECT_EQ(afterLoginEvents, 1);
    // Logging out leaves the crash report's fields to the last user.
    EXPECT_EQ(ErrorFieldValues().value(1), QStringLiteral("JDOE"));
}

TEST_F(LoginTest, ARefusedAttemptShowsTheServersMessageAndAFreshDialog)
{
    ModalScript script;
    script.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("WRONG")))
        .then(LoginWindow, [](QWidget* window) {
            // Nothing typed before survives into the fresh dialog.
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
            EXPECT_EQ(name->text(), QString());
            typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1"))(window);
        });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(login(), QStringLiteral("JDOE"));
    EXPECT_GE(clock.elapsed(), 5000);
    EXPECT_EQ(script.seen(), (QStringList { LoginWindow, LoginWindow }));
    EXPECT_EQ(failedAttempts(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(module->Password(), QStringLiteral("SECRET1"));
}

TEST_F(LoginTest, AnExpiredPasswordMustBeChangedFirst)
{
    site.exec(QStringLiteral("UPDATE Users SET PwdChangeNow = 1 WHERE UserName = 'JDOE'"));
    ModalScript script;
    script.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1")))
        .then(ChangeWindow, [](QWidget* window) {
            EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
                QStringLiteral("Your password has expired and must be changed."));
            EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("pnlOldPassword"))->isVisible());
            typeNewPassword(QStringLiteral("newpass9"))(window);
        });
    EXPECT_EQ(login(), QStringLiteral("JDOE"));
    EXPECT_TRUE(module->CheckUserPassWord(QStringLiteral("JDOE"), QStringLiteral("NEWPASS9")));
    EXPECT_EQ(
        site.scalar(QStringLiteral("SELECT PwdChangeNow FROM Users WHERE UserName = 'JDOE'")).toInt(), 0);
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(afterLoginEvents, 1);
}

TEST_F(LoginTest, AChangeAskedForInTheDialogComesWithoutAMessage)
{
    ModalScript script;
    script.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1"), true))
        .then(ChangeWindow, [](QWidget* window) {
            EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("pnlMessage"))->isVisible());
            EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("pnlOldPassword"))->isVisible());
            typeNewPassword(QStringLiteral("NEWPASS9"))(window);
        });
    EXPECT_EQ(login(), QStringLiteral("JDOE"));
    EXPECT_TRUE(module->CheckUserPassWord(QStringLiteral("JDOE"), QStringLiteral("NEWPASS9")));
}

TEST_F(LoginTest, ACancelledChangeIsNoLoginAndLeavesNoSessionOpen)
{
    site.exec(QStringLiteral("UPDATE Users SET PwdChangeNow = 1 WHERE UserName = 'JDOE'"));
    ModalScript script;
    script.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1")))
        .then(ChangeWindow, [](QWidget* window) {
            // A weak password first: the server's reason is shown and the dialog stays.
            typeNewPassword(QStringLiteral("JDOE"))(window);
            cancelWindow()(window);
        });
    EXPECT_EQ(login(), QString());
    EXPECT_EQ(messages, QStringList { QStringLiteral("The password must have at least 8 characters.") });
    EXPECT_EQ(module->UserName(), QString());
    EXPECT_EQ(module->Password(), QString());
    EXPECT_EQ(afterLoginEvents, 0);
    EXPECT_EQ(site.historyRows(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 0);
    EXPECT_TRUE(module->CheckUserPassWord(QStringLiteral("JDOE"), QStringLiteral("SECRET1")));
}

TEST_F(LoginTest, ALoginThatIsNotPrimaryOnlyChecksTheUser)
{
    {
        ModalScript first;
        first.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1")));
        ASSERT_EQ(login(), QStringLiteral("JDOE"));
    }

    ModalScript second;
    second.then(LoginWindow, typeLogin(QStringLiteral("MROE"), QStringLiteral("SECRET2")));
    EXPECT_EQ(login(false), QStringLiteral("MROE"));
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));
    EXPECT_EQ(module->Password(), QStringLiteral("SECRET1"));
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("MROE")), 0);
    EXPECT_EQ(site.historyRows(QStringLiteral("MROE")), 1);
    // The after-login steps ran again, for the stored user.
    EXPECT_EQ(afterLoginEvents, 2);
    EXPECT_EQ(ErrorFieldValues().value(1), QStringLiteral("JDOE"));
}

TEST_F(LoginTest, ANameLongerThanTheColumnIsCutBeforeItIsSent)
{
    site.addUser(QStringLiteral("ABCDEFGHIJKLMNO"), QStringLiteral("E300"), QStringLiteral("SECRET3"));
    ModalScript script;
    script.then(LoginWindow, typeLogin(QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("secret3")));
    EXPECT_EQ(login(), QStringLiteral("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(module->UserName(), QStringLiteral("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(site.openSessions(QStringLiteral("ABCDEFGHIJKLMNO")), 1);
}

TEST_F(LoginTest, HostileNamesAndPasswordsAreOnlyData)
{
    const char* const names[] = { "O'BRIEN", "X' OR '1'='1", "A;DROP TABLE X", "B--", "C/*D*/",
        "'; DELETE --", ":USERNAME", "[USERS]" };
    const char* const password = "P'W;--/*X*/";
    int number = 400;
    for (const char* name : names)
        site.addUser(
            QString::fromUtf8(name), QStringLiteral("E%1").arg(++number), QString::fromUtf8(password));
    const qint64 users = site.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toLongLong();
    for (const char* text : names) {
        const QString name = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        ModalScript script;
        script.then(LoginWindow, typeLogin(name, QString::fromUtf8(password)));
        EXPECT_EQ(login(), name);
        EXPECT_EQ(site.openSessions(name), 1);
        EXPECT_EQ(ErrorFieldValues().value(1), name);
    }
    EXPECT_EQ(site.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toLongLong(), users);
    EXPECT_TRUE(notifications.messages().isEmpty());
}

TEST_F(LoginTest, SetUserNameAndLogout)
{
    const QStringList fields = ErrorFieldValues();
    module->SetUserName(QStringLiteral("JDOE"), true);
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));
    EXPECT_EQ(module->Password(), QString());
    EXPECT_TRUE(module->CanViewJuvenileInfo());
    EXPECT_EQ(afterLoginEvents, 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 1);
    // Not a login through the dialog: the agency and the crash report's fields stay as they were.
    EXPECT_EQ(ErrorFieldValues(), fields);

    module->SetUserName(QStringLiteral("MROE"), true);
    EXPECT_EQ(site.openSessions(QStringLiteral("JDOE")), 0);
    EXPECT_EQ(site.openSessions(QStringLiteral("MROE")), 1);
    EXPECT_FALSE(module->CanViewJuvenileInfo());

    {
        const StatementCounter sessionWork(*module->dbEmpMast, QStringLiteral("LoginSessions"));
        module->Logout();
        EXPECT_GE(sessionWork.count(), 1);
    }
    EXPECT_EQ(module->UserName(), QString());
    EXPECT_EQ(site.openSessions(QStringLiteral("MROE")), 0);

    // Without a session, logging out asks the server nothing.
    module->SetUserName(QStringLiteral("JDOE"), false);
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));
    {
        const StatementCounter sessionWork(*module->dbEmpMast, QStringLiteral("LoginSessions"));
        module->Logout();
        EXPECT_EQ(sessionWork.count(), 0);
    }
    EXPECT_EQ(module->UserName(), QString());
}

TEST_F(LoginTest, AFailingLogoutKeepsTheLoginState)
{
    module->SetUserName(QStringLiteral("JDOE"), true);
    site.execRaw(QStringLiteral("ALTER TABLE LoginSessions RENAME TO LoginSessionsAway"));
    EXPECT_ANY_THROW(module->Logout());
    EXPECT_EQ(module->UserName(), QStringLiteral("JDOE"));

    // Inside a login the failure is reported and nobody logs in.
    ModalScript script;
    EXPECT_EQ(login(), QString());
    EXPECT_EQ(notifications.messages().size(), 1);
    EXPECT_TRUE(script.seen().isEmpty());

    // Destroying the module reports it and goes on.
    module.reset();
    EXPECT_EQ(notifications.messages().size(), 2);
    site.execRaw(QStringLiteral("ALTER TABLE LoginSessionsAway RENAME TO LoginSessions"));
}

TEST_F(LoginTest, AnUnreachableDatabaseIsReportedNeverAwaited)
{
    site.exec(QStringLiteral(
                  "UPDATE ConnectLib SET UseInitial = 0, ConnString = :Missing WHERE ProgramID = 'EmpMast'"),
        { QStringLiteral("Provider=SQLite;Data Source=") + site.folder() + QStringLiteral("/missing.db") });
    module = site.startModule();
    dtmAccess = module.get();
    ModalScript script;
    EXPECT_EQ(login(), QString());
    EXPECT_EQ(notifications.messages().size(), 1);
    EXPECT_TRUE(script.seen().isEmpty());
    EXPECT_EQ(module->UserName(), QString());
}

TEST_F(LoginTest, AccessLoginAsksTheOneModule)
{
    ModalScript script;
    script.then(LoginWindow, [](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmark Login: Wardline Suite Menu"));
        typeLogin(QStringLiteral("MROE"), QStringLiteral("SECRET2"))(window);
    });
    EXPECT_EQ(AccessLogin(Caption, true), QStringLiteral("MROE"));
    EXPECT_EQ(module->UserName(), QStringLiteral("MROE"));
    EXPECT_EQ(ErrorFieldValues().value(4), QStringLiteral("WPD"));
    EXPECT_EQ(ErrorFieldValues().value(5), QStringLiteral("OK"));
}

class WindowsAccountTest : public LoginTest {
protected:
    WindowsAccountTest()
        : LoginTest(QStringLiteral("UseWindowsAuthentication=1"))
    {
        site.exec(QStringLiteral("UPDATE Users SET WindowsUserName = :Account, UseWindowsAuthentication = 1 "
                                 "WHERE UserName = 'MROE'"),
            { platform::userName() });
    }
};

TEST_F(WindowsAccountTest, TheAccountLogsInWithoutADialog)
{
    {
        ModalScript noDialog;
        EXPECT_EQ(login(), QStringLiteral("MROE"));
    }
    EXPECT_EQ(module->UserName(), QStringLiteral("MROE"));
    EXPECT_EQ(module->Password(), QString());
    // Written as a login that is not primary: no session, so logging out calls nothing.
    EXPECT_EQ(site.historyRows(QStringLiteral("MROE")), 1);
    EXPECT_EQ(site.openSessions(QStringLiteral("MROE")), 0);
    // The juvenile check and the events run inside SetUserName and again after the login.
    EXPECT_EQ(afterLoginEvents, 2);
    EXPECT_EQ(ErrorFieldValues().value(3), QStringLiteral("Wardline Police Department"));
    EXPECT_EQ(ErrorFieldValues().value(4), QStringLiteral("WPD"));

    // A login that is not primary never uses the account.
    ModalScript dialog;
    dialog.then(LoginWindow, cancelWindow());
    EXPECT_EQ(login(false), QString());
    EXPECT_EQ(dialog.seen(), QStringList { LoginWindow });
    EXPECT_EQ(module->UserName(), QStringLiteral("MROE"));
}

TEST_F(WindowsAccountTest, AnAccountNotAllowedOrUnknownGetsTheDialog)
{
    for (const char* update : { "UPDATE Users SET UseWindowsAuthentication = 0 WHERE UserName = 'MROE'",
             "UPDATE Users SET WindowsUserName = 'someone-else' WHERE UserName = 'MROE'" }) {
        site.exec(QString::fromUtf8(update));
        ModalScript script;
        script.then(LoginWindow, typeLogin(QStringLiteral("JDOE"), QStringLiteral("SECRET1")));
        EXPECT_EQ(login(), QStringLiteral("JDOE"));
        EXPECT_EQ(script.seen(), QStringList { LoginWindow });
    }
}

TEST_F(LoginTest, WithoutWindowsAuthenticationTheDialogIsAlwaysShown)
{
    site.exec(QStringLiteral("UPDATE Users SET WindowsUserName = :Account, UseWindowsAuthentication = 1 "
                             "WHERE UserName = 'MROE'"),
        { platform::userName() });
    ModalScript script;
    script.then(LoginWindow, cancelWindow());
    EXPECT_EQ(login(), QString());
    EXPECT_EQ(script.seen(), QStringList { LoginWindow });
    EXPECT_EQ(site.historyRows(QStringLiteral("MROE")), 0);
}

} // namespace
