// Splits T-SQL text into tokens, honouring string literals, comments, bracketed and double-quoted
// names, so nothing inside a literal, a comment or a quoted name is ever taken for SQL.
#pragma once

#include "db/tsql/Token.h"

#include <QList>

namespace db::tsql {

// Raises EDatabaseError for an unclosed literal, quoted name or comment.
QList<Token> tokenize(const QString& text);

} // namespace db::tsql
