// A child process for the tests: opens an embedded database and inserts rows one statement at a
// time, so several of them contend for the same file.
//   db_test_writer DATABASE WRITER ROWS
#include "db/Connection.h"
#include "db/EDatabaseError.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: db_test_writer DATABASE WRITER ROWS\n");
        return 2;
    }
    try {
        db::Connection connection;
        connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + arguments[1]);
        connection.options().setDefaultLockTimeout(-1);
        const int rows = arguments[3].toInt();
        for (int row = 0; row < rows; ++row)
            connection.execSQL(
                QStringLiteral("INSERT INTO t (Writer, Row) VALUES (:Writer, :Row)"), { arguments[2], row });
    } catch (const EDatabaseError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
