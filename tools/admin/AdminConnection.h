// The connections the administration commands work through: one to an existing database named
// by a DATABASE argument, and the making of a new embedded database with the suite's tables.
#pragma once

#include "db/Connection.h"

#include <memory>

namespace admin {

// Opens the database named by a file path or a connection string. A missing embedded file is
// refused with a hint to create it first.
std::unique_ptr<db::Connection> openDatabase(const QString& argument);

// Makes a new embedded database file with every table of the suite and the engine, the default
// settings and the connection-library rows; returns a connection to it. On failure nothing is
// left behind.
std::unique_ptr<db::Connection> createEmbeddedDatabase(const QString& file);

} // namespace admin
