#include "Commands.h"

#include "AdminConnection.h"
#include "CommandLine.h"
#include "DatabaseArgument.h"
#include "DemoInstallation.h"
#include "SuiteAdministration.h"
#include "platform/Exception.h"

#include <QTextStream>
#include <functional>

namespace admin {

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int init(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("init"), QStringLiteral("DATABASE"),
        QStringLiteral("Creates a new embedded database file with every table of the suite and the engine,\n"
                       "the default login settings, and the connection-library rows Cfg, EmpMast and\n"
                       "UserAccess that send those programs to the configuration file's connection string."));
    if (!line.parse(arguments, 1, 1))
        return 0;
    const DatabaseArgument database = DatabaseArgument::parse(line.positional(0));
    if (database.embeddedFile.isEmpty())
        throw Exception(
            QStringLiteral("init makes embedded databases only: give a file path or a connection string "
                           "with Provider=SQLite."));
    createEmbeddedDatabase(database.embeddedFile);
    out() << "Created " << database.embeddedFile << Qt::endl;
    return 0;
}

int agencyAdd(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("agency add"), QStringLiteral("DATABASE ABBREV NAME STATE"),
        QStringLiteral("Adds an agency to CFGAGNCY. STATE is the two-letter state of the agency."));
    line.addFlag(QStringLiteral("primary"), QStringLiteral("make it the primary agency (the only one)"));
    if (!line.parse(arguments, 4, 4))
        return 0;
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection)
        .addAgency(line.positional(1).trimmed().toUpper(), line.positional(2),
            line.positional(3).trimmed().toUpper(), line.isSet(QStringLiteral("primary")));
    out() << "Added agency " << line.positional(1).trimmed().toUpper() << Qt::endl;
    return 0;
}

int employeeAdd(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("employee add"), QStringLiteral("DATABASE PERNO"),
        QStringLiteral("Adds an employee to EmpMast under the personnel number PERNO."));
    line.addOption(QStringLiteral("first"), QStringLiteral("F"), QStringLiteral("first name (required)"));
    line.addOption(QStringLiteral("last"), QStringLiteral("L"), QStringLiteral("last name (required)"));
    line.addOption(QStringLiteral("middle"), QStringLiteral("M"), QStringLiteral("middle name"));
    line.addOption(
        QStringLiteral("agency"), QStringLiteral("A"), QStringLiteral("abbreviation of the primary agency"));
    line.addOption(QStringLiteral("rank"), QStringLiteral("R"), QStringLiteral("rank"));
    line.addOption(QStringLiteral("unit"), QStringLiteral("U"), QStringLiteral("unit"));
    line.addOption(QStringLiteral("badge"), QStringLiteral("B"), QStringLiteral("badge number"));
    line.addOption(QStringLiteral("empid"), QStringLiteral("E"), QStringLiteral("employee ID"));
    line.addOption(QStringLiteral("phone"), QStringLiteral("P"), QStringLiteral("office telephone number"));
    if (!line.parse(arguments, 2, 2))
        return 0;
    Employee employee;
    employee.perNo = line.positional(1).trimmed();
    employee.first = line.required(QStringLiteral("first"));
    employee.last = line.required(QStringLiteral("last"));
    employee.middle = line.value(QStringLiteral("middle"));
    employee.agency = line.value(QStringLiteral("agency")).trimmed().toUpper();
    employee.rank = line.value(QStringLiteral("rank"));
    employee.unit = line.value(QStringLiteral("unit"));
    employee.badge = line.value(QStringLiteral("badge"));
    employee.empId = line.value(QStringLiteral("empid"));
    employee.phone = line.value(QStringLiteral("phone"));
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection).addEmployee(employee);
    out() << "Added employee " << employee.perNo << Qt::endl;
    return 0;
}

void addForceFlag(CommandLine& line)
{
    line.addFlag(QStringLiteral("force"),
        QStringLiteral("store the password even when the strength check refuses it"));
}

int userAdd(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("user add"), QStringLiteral("DATABASE USERNAME PERNO"),
        QStringLiteral("Adds a login for the employee PERNO. The user name is stored in upper case, as the\n"
                       "login dialog sends it."));
    line.addOption(
        QStringLiteral("password"), QStringLiteral("P"), QStringLiteral("the password (required)"));
    line.addOption(
        QStringLiteral("windows-user"), QStringLiteral("NAME"), QStringLiteral("the user's OS account"));
    line.addFlag(
        QStringLiteral("windows-auth"), QStringLiteral("let the OS account log in without a password"));
    line.addFlag(QStringLiteral("must-change"), QStringLiteral("require a new password at the next login"));
    addForceFlag(line);
    if (!line.parse(arguments, 3, 3))
        return 0;
    NewUser user;
    user.userName = line.positional(1);
    user.perNo = line.positional(2).trimmed();
    user.password = line.required(QStringLiteral("password"));
    user.windowsUser = line.value(QStringLiteral("windows-user"));
    user.windowsAuthentication = line.isSet(QStringLiteral("windows-auth"));
    user.mustChange = line.isSet(QStringLiteral("must-change"));
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection).addUser(user, !line.isSet(QStringLiteral("force")));
    out() << "Added user " << user.userName.trimmed().toUpper() << Qt::endl;
    return 0;
}

int userPasswd(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("user passwd"), QStringLiteral("DATABASE USERNAME PASSWORD"),
        QStringLiteral("Sets a user's password and ends a lock-out of the account."));
    line.addFlag(QStringLiteral("must-change"), QStringLiteral("require a new password at the next login"));
    addForceFlag(line);
    if (!line.parse(arguments, 3, 3))
        return 0;
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection)
        .setPassword(line.positional(1), line.positional(2), line.isSet(QStringLiteral("must-change")),
            !line.isSet(QStringLiteral("force")));
    out() << "Set the password of " << line.positional(1) << Qt::endl;
    return 0;
}

int userUnlock(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("user unlock"), QStringLiteral("DATABASE USERNAME"),
        QStringLiteral("Ends a lock-out after failed login attempts."));
    if (!line.parse(arguments, 2, 2))
        return 0;
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection).unlockUser(line.positional(1));
    out() << "Unlocked " << line.positional(1) << Qt::endl;
    return 0;
}

int grant(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("grant"), QStringLiteral("DATABASE PERNO SUITE MODULE SECTION LEVEL"),
        QStringLiteral("Gives the employee PERNO an access level (for example FA) for a suite, module and\n"
                       "section, replacing the level held before. The level XX means no access."));
    if (!line.parse(arguments, 6, 6))
        return 0;
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration(*connection)
        .grant(line.positional(1).trimmed(), line.positional(2), line.positional(3), line.positional(4),
            line.positional(5));
    out() << "Granted " << line.positional(5).trimmed().toUpper() << Qt::endl;
    return 0;
}

int settings(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("settings"), QStringLiteral("DATABASE [NAME VALUE]"),
        QStringLiteral("Lists the engine's login and password settings, or sets one of them."));
    if (!line.parse(arguments, 1, 3))
        return 0;
    if (line.positionalCount() == 2)
        throw UsageError(QStringLiteral("give both NAME and VALUE, or neither"));
    const auto connection = openDatabase(line.positional(0));
    SuiteAdministration suite(*connection);
    if (line.positionalCount() == 3) {
        bool number = false;
        const qint64 value = line.positional(2).toLongLong(&number);
        if (!number)
            throw UsageError(QStringLiteral("VALUE must be a whole number"));
        suite.setSetting(line.positional(1), value);
    }
    for (const Setting& setting : suite.settings())
        out() << setting.name.leftJustified(24) << QString::number(setting.value).rightJustified(8) << "  "
              << setting.description << Qt::endl;
    return 0;
}

int demo(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("demo"), QStringLiteral("FOLDER"),
        QStringLiteral("Lays out a demo installation in FOLDER: the program folder Orvane.App/Suite with\n"
                       "the launcher, Orvane.Cfg/Orvane.ini, and the database Orvane.Cfg/Wardline.db seeded\n"
                       "with an agency, employees, users and their access levels."));
    line.addFlag(QStringLiteral("replace"), QStringLiteral("make the demo database anew when one is there"));
    if (!line.parse(arguments, 1, 1))
        return 0;
    DemoInstallation installation(line.positional(0));
    installation.create(line.isSet(QStringLiteral("replace")));
    out() << "Demo installation:\n"
          << "  program folder  " << installation.programFolder()
          << (installation.launcherCopied() ? "" : "  (the launcher was not found beside wardline-admin)")
          << '\n'
          << "  modules         " << DemoInstallation::moduleFiles().join(QLatin1Char(' '))
          << (installation.modulesCopied() ? "" : "  (the demo module was not found beside wardline-admin)")
          << '\n'
          << "  settings        " << installation.iniFile() << '\n'
          << "  database        " << installation.databaseFile() << "\n\n"
          << "Users:\n";
    for (const DemoUser& user : installation.users())
        out() << "  " << user.userName.leftJustified(16) << user.password.leftJustified(12) << user.note
              << '\n';
    out().flush();
    return 0;
}

struct Command {
    QStringList words;
    const char* summary;
    std::function<int(const QStringList&)> run;
};

const QList<Command>& commands()
{
    static const QList<Command> list = {
        { { QStringLiteral("init") }, "create a new embedded database", init },
        { { QStringLiteral("agency"), QStringLiteral("add") }, "add an agency", agencyAdd },
        { { QStringLiteral("employee"), QStringLiteral("add") }, "add an employee", employeeAdd },
        { { QStringLiteral("user"), QStringLiteral("add") }, "add a login for an employee", userAdd },
        { { QStringLiteral("user"), QStringLiteral("passwd") }, "set a user's password", userPasswd },
        { { QStringLiteral("user"), QStringLiteral("unlock") }, "end a lock-out", userUnlock },
        { { QStringLiteral("grant") }, "give an employee an access level", grant },
        { { QStringLiteral("settings") }, "list or change the login settings", settings },
        { { QStringLiteral("demo") }, "lay out a demo installation", demo },
    };
    return list;
}

QString overview()
{
    QString text;
    QTextStream stream(&text);
    stream << "Usage: wardline-admin COMMAND ARGUMENTS\n\nCommands:\n";
    for (const Command& command : commands())
        stream << "  " << command.words.join(QLatin1Char(' ')).leftJustified(16) << command.summary << '\n';
    stream << "\n'wardline-admin COMMAND --help' tells more of each.\n";
    return text;
}

const Command* findCommand(const QStringList& arguments)
{
    for (const Command& command : commands()) {
        if (arguments.mid(0, command.words.size()) == command.words)
            return &command;
    }
    return nullptr;
}

} // namespace

int runCommand(const QStringList& arguments)
{
    QTextStream err(stderr);
    if (arguments.isEmpty() || arguments.constFirst() == QLatin1String("--help")
        || arguments.constFirst() == QLatin1String("-h") || arguments.constFirst() == QLatin1String("help")) {
        (arguments.isEmpty() ? err : out()) << overview();
        return arguments.isEmpty() ? 2 : 0;
    }
    const Command* command = findCommand(arguments);
    if (!command) {
        err << "wardline-admin: unknown command '" << arguments.mid(0, 2).join(QLatin1Char(' ')) << "'\n\n"
            << overview();
        return 2;
    }
    const QString name = command->words.join(QLatin1Char(' '));
    try {
        return command->run(arguments.mid(command->words.size()));
    } catch (const UsageError& e) {
        err << "wardline-admin " << name << ": " << e.message() << "\nTry 'wardline-admin " << name
            << " --help'.\n";
        return 2;
    } catch (const Exception& e) {
        err << "wardline-admin " << name << ": " << e.message() << '\n';
        return 1;
    }
}

} // namespace admin
