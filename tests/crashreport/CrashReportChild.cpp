// A small program configured like the launcher: the crash-report unit, the reporter installed,
// a user logged in (unless told otherwise), and then a failure of the kind its first argument names.
#include "crash/CrashReporter.h"
#include "crash/Installation.h"
#include "crashreport/EDBEditError.h"
#include "crashreport/OrvaneEurekaProcs7.h"

#include <QApplication>
#include <QTimer>
#include <csignal>

namespace {

// Stands in for the toolkit's application object: exceptions from event handlers go to the reporter.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            crash::notifyUnhandled(std::current_exception());
            return false;
        }
    }
};

// What the access data module writes after a successful login.
void logIn()
{
    ErrorReportAgencyName() = QStringLiteral("Travis County Sheriff's Office");
    ErrorFieldNames()
        = QStringList { QStringLiteral("OVPerNo"), QStringLiteral("OVUserName"), QStringLiteral("OVFullName"),
              QStringLiteral("OVAgencyName"), QStringLiteral("OVAgencyAbbrev"), QStringLiteral("OVState") };
    ErrorFieldValues() = QStringList { QStringLiteral("E1042"), QStringLiteral("jdoe"),
        QStringLiteral("Jane Doe"), ErrorReportAgencyName(), QStringLiteral(" TCSOX"), QStringLiteral("TX") };
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    crash::Options own = crash::reporter().options();
    // Direct delivery keeps the reporter's own port; the test's mail server is not on 25.
    if (qEnvironmentVariableIsSet("CHILD_SMTP_PORT"))
        own.SMTPPort = qEnvironmentVariableIntValue("CHILD_SMTP_PORT");
    crash::reporter().setOptions(own);
    if (qEnvironmentVariableIsSet("CHILD_NAME_SERVER_PORT"))
        crash::reporter().setMailExchangers(crash::MailExchangers(QStringLiteral("127.0.0.1"),
            static_cast<quint16>(qEnvironmentVariableIntValue("CHILD_NAME_SERVER_PORT"))));
    crash::Installation installation;
    if (mode != QLatin1String("nologin"))
        logIn();

    QTimer::singleShot(0, &app, [&] {
        QTimer::singleShot(0, &app, &QApplication::quit);
        if (mode == QLatin1String("segv"))
            std::raise(SIGSEGV);
        if (mode == QLatin1String("dbedit"))
            throw EDBEditError(QStringLiteral("Invalid input value"));
        try {
            throw Exception(QStringLiteral("Lost the connection to the server"));
        } catch (...) {
            crash::standardNotify(std::current_exception());
        }
    });
    return app.exec();
}
