// Splits a T-SQL batch into its statements: at ";" and where a new statement's first keyword
// follows the end of the previous one, as the server reads "UPDATE ... SELECT @@ROWCOUNT".
#pragma once

#include "db/tsql/Token.h"

#include <QList>

namespace db::tsql {

QList<QList<Token>> splitBatch(const QList<Token>& tokens);

} // namespace db::tsql
