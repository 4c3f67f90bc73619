// Test helper: a program that ends while a statement it gave up is still inside the ODBC driver.
// Opens a SQL Server session on the connection string given, writes "open", waits for a line on
// standard input, runs a statement, writes the error it got (or "answered") and ends at once.
//   odbc_session_at_exit CONNECTION_STRING
#include "db/ConnectionString.h"
#include "db/EDatabaseError.h"
#include "db/odbc/OdbcBackend.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: odbc_session_at_exit CONNECTION_STRING\n";
        return 2;
    }
    db::odbc::OdbcBackend backend;
    try {
        backend.open(db::ConnectionString::parse(QString::fromLocal8Bit(argv[1])), {});
        std::cout << "open" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        backend.execute(QStringLiteral("DELETE FROM Users"), {});
        std::cout << "answered" << std::endl;
    } catch (const EDatabaseError& error) {
        std::cout << error.message().toStdString() << std::endl;
    }
    return 0;
}
