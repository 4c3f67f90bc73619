// CREATE TABLE in T-SQL as SQLite statements: the table, with the declared types kept so the
// engine knows each column's length, text columns in the server's collation, and triggers that
// make every stored value fit its column as the server would.
#pragma once

#include "db/tsql/ObjectName.h"
#include "db/tsql/Token.h"

#include <QList>
#include <QStringList>

namespace db::tsql {

struct TableDefinition {
    ObjectName name;
    // The table first, then the identity seeds it starts from; run in this order.
    QStringList statements;
};

// `tokens` is the whole statement, from CREATE on. Raises EDatabaseError for what the engine
// does not accept.
TableDefinition translateCreateTable(const QList<Token>& tokens);

} // namespace db::tsql
