// The DATABASE argument of the administration commands: the path of an embedded database file, or
// a full connection string (recognised by its "=") for any backend the client layer serves.
#pragma once

#include <QString>

namespace admin {

struct DatabaseArgument {
    QString connectionString;
    // The database file for the embedded engine; empty for other backends.
    QString embeddedFile;

    static DatabaseArgument parse(const QString& argument);
};

} // namespace admin
