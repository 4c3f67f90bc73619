// One login through ovsp_Login in a process of its own, for the tests of many logins at once.
// Arguments: connection string, user name, password, module name. Prints the session key and
// exits 0 when the login was accepted; prints the reason and exits 1 otherwise.
#include "ServerTestDatabase.h"
#include "embedded/EmbeddedServerObjects.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        QTextStream(stderr) << "usage: wardline_login_worker CONNECTION USERNAME PASSWORD MODULE\n";
        return 2;
    }
    try {
        installEmbeddedServer();
        db::Connection connection;
        connection.setConnectionString(arguments[1]);
        connection.open();
        const LoginResult result = callLogin(connection, arguments[2], arguments[3], true, arguments[4]);
        if (result.returnValue == 0) {
            QTextStream(stderr) << "refused: " << result.errorMessage << '\n';
            return 1;
        }
        QTextStream(stdout) << result.sessionKey << '\n';
        return 0;
    } catch (const Exception& e) {
        QTextStream(stderr) << "failed: " << e.message() << '\n';
        return 1;
    }
}
