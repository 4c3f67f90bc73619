// A PostgreSQL server of the test's own, reached through the real psqlODBC driver: a fresh cluster
// in a temporary folder, listening on a free loopback port, stopped and removed with the object.
#pragma once

#include "TempFolder.h"

#include <QProcess>
#include <QString>
#include <memory>

class PostgresServer {
public:
    // Starts the server; throws std::runtime_error with the server's own output when it cannot.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int port() const { return port_; }
    static QString userName() { return QStringLiteral("wardline"); }
    static QString password() { return QStringLiteral("Pa;ss{w}ord"); }
    static QString databaseName() { return QStringLiteral("postgres"); }

    // The suite's kind of connection string, naming the PostgreSQL ODBC driver.
    QString connectionString() const;

private:
    void initialiseCluster();
    bool start();
    void stop();

    TempFolder folder_;
    QString binFolder_;
    std::unique_ptr<QProcess> server_;
    int port_ = 0;
};
