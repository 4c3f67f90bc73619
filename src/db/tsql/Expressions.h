// Gives the expressions of a query the types the server gives them, and rewrites what SQLite
// would read differently: + between strings, arithmetic and comparisons with dates and with text,
// CAST and CONVERT, the server's string and date functions. A function or keyword it does not
// know is refused by name, never passed on to mean something else.
#pragma once

#include "db/tsql/Token.h"

#include <QList>

namespace db::tsql {

class Catalog;
class ColumnType;

// Raises EDatabaseError ("The embedded engine does not accept NAME.", or the server's own message
// for what the server refuses too).
QList<Token> typeExpressions(const QList<Token>& tokens, const Catalog& catalog);

} // namespace db::tsql

namespace db::tsql {

// `value` as a column of `type` stores it: the server's conversion on assignment (text cut or
// padded to its length, numbers to its scale, dates to one form) or the server's error, which
// names the table and column. A type that stores every value as it comes gives `value` itself.
QList<Token> fittedTo(
    const QList<Token>& value, const ColumnType& type, const QString& table, const QString& column);

} // namespace db::tsql
