// A fresh embedded database file in a temporary folder, and connections to it.
#pragma once

#include "TempFolder.h"
#include "db/Connection.h"

#include <QString>
#include <QVariant>
#include <memory>

class TestDatabase {
public:
    // Creates the file and runs the statements (separated by ";") that make its tables.
    explicit TestDatabase(const QString& schema = {});

    QString path() const { return path_; }
    QString connectionString() const;
    // A new connection to the file, open.
    std::unique_ptr<db::Connection> connect(int lockTimeout = -1) const;
    // The first column of the first row of a statement run on a connection of its own, so a
    // test proves what the file holds.
    QVariant scalar(const QString& sql) const;

private:
    TempFolder folder_;
    QString path_;
};
