#include "db/tsql/Batch.h"

namespace db::tsql {

namespace {

bool isAnyWord(const Token& token, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (token.isWord(QLatin1String(word)))
            return true;
    }
    return false;
}

bool containsWord(const QList<Token>& statement, const char* word)
{
    for (const Token& token : statement) {
        if (token.isWord(QLatin1String(word)))
            return true;
    }
    return false;
}

// Whether `token`, at the outer level of the statement gathered so far, begins a new statement.
bool beginsStatement(const QList<Token>& current, const Token& token)
{
    if (current.isEmpty())
        return false;
    const Token& previous = current.last();
    const Token& first = current.first();
    if (isAnyWord(token, { "CREATE", "DROP", "ALTER", "EXEC", "EXECUTE", "BEGIN", "COMMIT", "ROLLBACK" }))
        return true;
    if (token.isWord(QLatin1String("SELECT"))) {
        // INSERT ... SELECT, a compound SELECT, CREATE VIEW ... AS SELECT and a WITH query's own
        // SELECT continue the statement.
        if (isAnyWord(previous, { "UNION", "ALL", "EXCEPT", "INTERSECT", "AS" }))
            return false;
        if (first.isWord(QLatin1String("INSERT")))
            return containsWord(current, "VALUES") || containsWord(current, "SELECT");
        if (first.isWord(QLatin1String("WITH")))
            return containsWord(current, "SELECT") && !previous.isSymbol(QLatin1String(")"));
        return true;
    }
    if (isAnyWord(token, { "INSERT", "UPDATE", "DELETE" }))
        return !previous.isWord(QLatin1String("ON"));
    // ON DELETE SET NULL belongs to a foreign key.
    if (token.isWord(QLatin1String("SET")))
        return !first.isWord(QLatin1String("UPDATE")) && !isAnyWord(previous, { "DELETE", "UPDATE" });
    return false;
}

} // namespace

QList<QList<Token>> splitBatch(const QList<Token>& tokens)
{
    QList<QList<Token>> statements;
    QList<Token> current;
    int depth = 0;
    for (const Token& token : tokens) {
        if (depth == 0 && token.isSymbol(QLatin1String(";"))) {
            if (!current.isEmpty())
                statements.append(current);
            current.clear();
            continue;
        }
        if (depth == 0 && beginsStatement(current, token)) {
            statements.append(current);
            current.clear();
        }
        if (token.isSymbol(QLatin1String("(")))
            ++depth;
        else if (token.isSymbol(QLatin1String(")")) && depth > 0)
            --depth;
        current.append(token);
    }
    if (!current.isEmpty())
        statements.append(current);
    return statements;
}

} // namespace db::tsql
