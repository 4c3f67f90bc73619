// Test helper: creates a global temporary table in the given database through the client layer,
// from a process of its own, writes "created" (or the error) to standard output, then holds the
// table until its standard input closes, when it closes the connection normally.
//   tsql_temp_table_holder DATABASE TABLE_NAME
#include "db/Connection.h"
#include "db/EDatabaseError.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: tsql_temp_table_holder DATABASE TABLE_NAME\n";
        return 2;
    }
    const QString table = QStringLiteral("[tempdb].[dbo].[%1]")
                              .arg(QString::fromLocal8Bit(argv[2]).replace(u']', QStringLiteral("]]")));
    try {
        db::Connection connection;
        connection.setConnectionString(
            QStringLiteral("Provider=SQLite;Data Source=") + QString::fromLocal8Bit(argv[1]));
        connection.options().setDefaultLockTimeout(10000);
        connection.execSQL(QStringLiteral("CREATE TABLE %1 (Holder VARCHAR(30), Pid INT)").arg(table));
        connection.execSQL(QStringLiteral("INSERT INTO %1 (Holder, Pid) VALUES ('holder', :Pid)").arg(table),
            { QCoreApplication::applicationPid() });
        std::cout << "created" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) { }
        return 0;
    } catch (const EDatabaseError& error) {
        std::cout << "error: " << error.message().toStdString() << std::endl;
        return 1;
    }
}
