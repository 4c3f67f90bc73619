/*
 * Rewrites the tokens of one T-SQL statement so that SQLite, with the engine's registered
 * functions, gives the values the server would. ExpressionTyper first gathers the tables and
 * aliases the statement names, then walks the tokens, copying statement keywords as they stand. It
 * parses each expression by the server's precedence (OR, AND, NOT, predicates, additive,
 * multiplicative, unary, primary), giving each a ValueType. Where the server would convert by type
 * precedence, it inserts conversion calls or folds literals into their converted text at once.
 * INSERT values and UPDATE assignments go through fittedTo, which stores a fitted literal or wraps
 * the value in the fitting call; unsupported words and functions are refused.
 */
#include "db/tsql/Expressions.h"

#include "db/EDatabaseError.h"
#include "db/tsql/Catalog.h"
#include "db/tsql/Conversion.h"
#include "db/tsql/DateTimeText.h"
#include "db/tsql/Functions.h"
#include "db/tsql/QueryTranslator.h"
#include "db/tsql/ValueFunctions.h"
#include "db/tsql/ValueType.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace db::tsql {

namespace {

// Words that are never a column's name in a query.
const QSet<QString>& reservedWords()
{
    // Looked up by isNameAt, so these words are never taken as a name, and by primary, where a
    // reserved word before "(" is a call only for LEFT, RIGHT, CAST and CONVERT. Comparison is on
    // the upper-cased word, so the check ignores case.
    static const QSet<QString> words { QStringLiteral("SELECT"), QStringLiteral("FROM"),
        QStringLiteral("WHERE"), QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
        QStringLiteral("AS"), QStringLiteral("ON"), QStringLiteral("JOIN"), QStringLiteral("INNER"),
        QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("OUTER"), QStringLiteral("FULL"),
        QStringLiteral("CROSS"), QStringLiteral("GROUP"), QStringLiteral("ORDER"), QStringLiteral("BY"),
        QStringLiteral("HAVING"), QStringLiteral("UNION"), QStringLiteral("ALL"), QStringLiteral("EXCEPT"),
        QStringLiteral("INTERSECT"), QStringLiteral("INTO"), QStringLiteral("VALUES"), QStringLiteral("SET"),
        QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("INSERT"),
        QStringLiteral("DISTINCT"), QStringLiteral("TOP"), QStringLiteral("LIMIT"), QStringLiteral("CASE"),
        QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("END"),
        QStringLiteral("IS"), QStringLiteral("NULL"), QStringLiteral("IN"), QStringLiteral("EXISTS"),
        QStringLiteral("LIKE"), QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"),
        QStringLiteral("COLLATE"), QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("WITH"),
        QStringLiteral("DEFAULT"), QStringLiteral("PRIMARY"), QStringLiteral("KEY"), QStringLiteral("CHECK"),
        QStringLiteral("REFERENCES"), QStringLiteral("UNIQUE"), QStringLiteral("TABLE"),
        QStringLiteral("ANY"), QStringLiteral("SOME"), QStringLiteral("CAST"), QStringLiteral("CONVERT") };
    return words;
}

// Words of T-SQL that SQLite reads differently or not at all, refused wherever they stand.
const QSet<QString>& refusedWords()
{
    // walk tests every word it reaches between expressions. Inside expressions, OVER is checked by
    // functionCall and ANY and SOME by predicate. collectTables also keeps these words from being
    // read as a table's alias, so "FROM t OPTION" does not make OPTION an alias.
    static const QSet<QString> words { QStringLiteral("FOR"), QStringLiteral("PIVOT"),
        QStringLiteral("UNPIVOT"), QStringLiteral("APPLY"), QStringLiteral("OUTPUT"),
        QStringLiteral("OPTION"), QStringLiteral("OVER"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
        QStringLiteral("TABLESAMPLE"), QStringLiteral("MERGE"), QStringLiteral("ANY"), QStringLiteral("SOME"),
        QStringLiteral("CONTAINS"), QStringLiteral("FREETEXT") };
    return words;
}

// Functions whose SQLite meaning is the server's, by the type they give.
enum class Gives { Argument, Integer, Text, DateTime, Other };

// The Gives value sets the call's result type in functionCall: Argument takes the first argument's
// type, and COALESCE takes commonType of all its arguments. The call is copied under its own name.
// Text-giving functions, LEN and CHARINDEX get date arguments written as text first.
const QHash<QString, Gives>& plainFunctions()
{
    static const QHash<QString, Gives> functions { { QStringLiteral("GETDATE"), Gives::DateTime },
        { QStringLiteral("SYSDATETIME"), Gives::DateTime }, { QStringLiteral("GETUTCDATE"), Gives::DateTime },
        { QStringLiteral("NEWID"), Gives::Other }, { QStringLiteral("LEN"), Gives::Integer },
        { QStringLiteral("CHARINDEX"), Gives::Integer }, { QStringLiteral("UPPER"), Gives::Text },
        { QStringLiteral("LOWER"), Gives::Text }, { QStringLiteral("COUNT"), Gives::Integer },
        { QStringLiteral("SUM"), Gives::Argument }, { QStringLiteral("MIN"), Gives::Argument },
        { QStringLiteral("MAX"), Gives::Argument }, { QStringLiteral("ABS"), Gives::Argument },
        { QStringLiteral("COALESCE"), Gives::Argument }, { QStringLiteral("OBJECT_ID"), Gives::Integer },
        { QStringLiteral("COLUMNPROPERTY"), Gives::Integer }, { QStringLiteral("CHANGES"), Gives::Integer },
        { QStringLiteral("LAST_INSERT_ROWID"), Gives::Integer },
        // The engine's own diagnostics, which no T-SQL text can be mistaken for.
        { QStringLiteral("TYPEOF"), Gives::Text }, { QStringLiteral("GROUP_CONCAT"), Gives::Text } };
    return functions;
}

// The server's string functions, done by the engine's own.
const QHash<QString, const char*>& textFunctions()
{
    // Maps the server's name to the engine's function name. functionCall requires three arguments
    // for SUBSTRING and REPLACE, one for the TRIMs and two for LEFT and RIGHT. It writes the first
    // argument as text, or every argument for REPLACE.
    static const QHash<QString, const char*> functions { { QStringLiteral("LEFT"), function::left },
        { QStringLiteral("RIGHT"), function::right }, { QStringLiteral("SUBSTRING"), function::substring },
        { QStringLiteral("LTRIM"), function::trimLeft }, { QStringLiteral("RTRIM"), function::trimRight },
        { QStringLiteral("REPLACE"), function::replace } };
    return functions;
}

// Names the engine registers for itself; a statement naming one means something else.
bool isEngineFunction(const QString& name)
{
    // The TSQL_ prefix already covers TSQL_FIT; LIKE is listed by itself. functionCall checks this
    // before asking the catalog for a server function, so such names fall through to refuse.
    static const QSet<QString> names { QStringLiteral("LIKE"), QStringLiteral("TSQL_FIT") };
    return names.contains(name) || name.startsWith(QLatin1String("TSQL_"));
}

// The translated tokens of one expression with the type inferred for them. literal is set only for
// a lone string-literal token; it lets converted and castTo convert the text while translating
// instead of emitting a call, so anything that changes the tokens must clear it.
struct Expr {
    QList<Token> tokens;
    ValueType type = ValueType::Unknown;
    std::optional<QString> literal; // the text of a string literal
};

// The fourth field is the blank before the token, as fittedLiteral's use of literal.spaced shows;
// made tokens are spaced.
Token numberToken(const QString& text)
{
    return { Token::Kind::Number, text, -1, true };
}

Token stringToken(const QString& text)
{
    return { Token::Kind::String, text, -1, true };
}

Token symbolToken(const char* text)
{
    return Token::symbol(QString::fromLatin1(text));
}

// name(argument, …) as tokens; `openSpaced` keeps a blank the text had before the parenthesis.
QList<Token> callTokens(
    const QString& name, bool spaced, const QList<QList<Token>>& arguments, bool openSpaced = false)
{
    // Each argument is copied, so the caller's lists stay unchanged, and only arguments after the
    // first get a blank before their first token. Arguments [a] and [b] give "name(a, b)", and an
    // empty list gives "name()".
    QList<Token> out { Token::word(name, spaced), Token::symbol(QStringLiteral("("), openSpaced) };
    for (qsizetype a = 0; a < arguments.size(); ++a) {
        if (a > 0)
            out.append(symbolToken(","));
        QList<Token> argument = arguments[a];
        if (!argument.isEmpty())
            argument.first().spaced = a > 0;
        out.append(argument);
    }
    out.append(symbolToken(")"));
    return out;
}

// One-token argument holding a whole number, e.g. 5 gives the token "5"; used for the type codes,
// lengths and styles passed to engine functions.
QList<Token> numberArgument(qint64 number)
{
    return { numberToken(QString::number(number)) };
}

// The column type a value is converted to when its inferred type must change. Text becomes
// VARCHAR(30), matching targetType's default length. Every type not listed, Null, Unknown and
// Other included, gives DATETIME.
ColumnType typeFor(ValueType type)
{
    switch (type) {
    case ValueType::Date:
        return ColumnType::declare(QStringLiteral("DATE"), {});
    case ValueType::Time:
        return ColumnType::declare(QStringLiteral("TIME"), {});
    case ValueType::Integer:
        return ColumnType::declare(QStringLiteral("BIGINT"), {});
    case ValueType::Decimal:
        return ColumnType::declare(QStringLiteral("FLOAT"), {});
    case ValueType::Text:
        return ColumnType::declare(QStringLiteral("VARCHAR"), { 30 });
    default:
        return ColumnType::declare(QStringLiteral("DATETIME"), {});
    }
}

// The deepest nesting of parentheses, subqueries and operators the engine follows (the server's
// own limit is lower for subqueries).
constexpr int deepest = 200;

// One instance serves one call of typeExpressions. The cursor i_ and the limit end_ are shared by
// every parsing method. Each method reads from i_, advances it past what it took and returns the
// rewritten tokens.
class ExpressionTyper {
public:
    // Tables are collected before any walking so that columnType can type column names wherever
    // they stand, even before the FROM that names their table.
    ExpressionTyper(const QList<Token>& tokens, const Catalog& catalog)
        : in_(tokens)
        , catalog_(catalog)
        , end_(tokens.size())
    {
        collectTables();
    }

    // Only the tokens are returned; the first-item type matters only to subqueries.
    QList<Token> run() { return walk(0, in_.size()).tokens; }

private:
    // firstItem is the type of the first expression after the first SELECT of the walked range. It
    // lets a scalar subquery "(SELECT x FROM t)" take x's type in parenthesized.
    struct Walked {
        QList<Token> tokens;
        ValueType firstItem = ValueType::Unknown;
    };

    // Scope guard around the shared depth counter, held by walk, expression and signed unary
    // operands. It throws once the count passes deepest, and its destructor undoes the count even
    // while an exception unwinds. Copying is deleted so one guard never decrements twice.
    class Depth {
    public:
        explicit Depth(int& depth)
            : depth_(depth)
        {
            if (++depth_ > deepest)
                throw EDatabaseError(
                    QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite "
                                   "the query or break it up into smaller queries."));
        }
        ~Depth() { --depth_; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;

    private:
        int& depth_;
    };

    // --- tokens ---

    bool has(qsizetype at) const { return at < end_; }
    // Bounded by end_ rather than the list's size, so lookahead never reads past the range a walk
    // or subquery has set.
    bool wordAt(qsizetype at, const char* word) const
    {
        return has(at) && in_[at].isWord(QLatin1String(word));
    }
    // Like wordAt, false past end_, so a missing closing symbol shows up as a syntax error in the
    // caller.
    bool symbolAt(qsizetype at, const char* symbol) const
    {
        return has(at) && in_[at].isSymbol(QLatin1String(symbol));
    }
    // Past the end this gives an empty string, so every set lookup on it fails.
    QString upperAt(qsizetype at) const { return has(at) ? in_[at].value.toUpper() : QString(); }
    // A quoted name always counts; a bare word counts only when it is not reserved, so LEFT alone
    // is not a name but a quoted LEFT is.
    bool isNameAt(qsizetype at) const
    {
        if (!has(at))
            return false;
        return in_[at].kind == Token::Kind::QuotedName
            || (in_[at].kind == Token::Kind::Word && !reservedWords().contains(upperAt(at)));
    }
    // Index after the dotted name chain at `at` (not taking a final ".*").
    qsizetype chainEnd(qsizetype at) const
    {
        // Takes a "." only when a name follows it. Tokens "db . dbo . t" at positions 0 to 4 give
        // 5, with the last name at end-1; in "t . *" it gives 1, leaving the ".*" in place.
        qsizetype k = at + 1;
        while (symbolAt(k, ".") && has(k + 1) && in_[k + 1].isName())
            k += 2;
        return k;
    }
    // The error points at the current cursor.
    [[noreturn]] void syntaxError() const { throwSyntaxError(in_, i_); }

    // The operand an operator needs: a missing one is a syntax error.
    Expr required(std::optional<Expr> operand) const
    {
        // Turns a missing operand into a syntax error at the cursor, so the operator loops need no
        // check of their own.
        if (!operand)
            syntaxError();
        return std::move(*operand);
    }

    // --- the tables a statement names, for the types of its columns ---

    void collectTables()
    {
        // A name counts as a table when it follows FROM, JOIN, UPDATE, INTO or a comma and is not
        // the middle of a dotted chain. Only the chain's last part is kept, and only when the
        // catalog has that table, so names in a select list after a comma are dropped unless a
        // table bears the name. The table's own name and any alias after it, with or without AS,
        // are keyed upper-cased to the catalog name.
        static const QSet<QString> before { QStringLiteral("FROM"), QStringLiteral("JOIN"),
            QStringLiteral("UPDATE"), QStringLiteral("INTO"), QStringLiteral(",") };
        for (qsizetype k = 1; k < in_.size(); ++k) {
            if (!in_[k].isName() || !before.contains(in_[k - 1].value.toUpper())
                || (k >= 2 && in_[k - 2].isSymbol(QLatin1String("."))))
                continue;
            const qsizetype end = chainEnd(k);
            // The column list of an INSERT's target names columns, never tables.
            if (in_[k - 1].isWord(QLatin1String("INTO")) && symbolAt(end, "(")) {
                int depth = 0;
                for (k = end; has(k); ++k) {
                    if (symbolAt(k, "("))
                        ++depth;
                    else if (symbolAt(k, ")") && --depth == 0)
                        break;
                }
                continue;
            }
            // A chain followed by "(" is a function, and one followed by "." ends in ".*"; neither
            // is a table.
            if (symbolAt(end, "(") || symbolAt(end, "."))
                continue;
            const QString table = in_[end - 1].value;
            if (!catalog_.hasTable(table))
                continue;
            tables_.append(table);
            aliases_.insert(table.toUpper(), table);
            qsizetype alias = end;
            if (wordAt(alias, "AS"))
                ++alias;
            if (isNameAt(alias) && !refusedWords().contains(upperAt(alias)))
                aliases_.insert(upperAt(alias), table);
        }
    }

    // A qualified name of at least three tokens, like "o . id", checks only the table its alias
    // maps to, and an unknown alias gives Unknown. An unqualified name checks every collected
    // table: one type found is the answer, and two tables giving different types give Unknown. A
    // column no table has is Unknown too.
    ValueType columnType(qsizetype begin, qsizetype end) const
    {
        const QString column = in_[end - 1].value;
        QStringList candidates = tables_;
        if (end - begin >= 3) {
            const QString table = aliases_.value(in_[end - 3].value.toUpper());
            candidates = table.isEmpty() ? QStringList() : QStringList { table };
        }
        std::optional<ValueType> found;
        for (const QString& table : std::as_const(candidates)) {
            const std::optional<ColumnType> type = catalog_.columnType(table, column);
            if (!type)
                continue;
            const ValueType value = valueTypeOf(*type);
            if (found && *found != value)
                return ValueType::Unknown;
            found = value;
        }
        return found.value_or(ValueType::Unknown);
    }

    // --- statements: everything between the expressions is copied ---

    Walked walk(qsizetype from, qsizetype to)
    {
        const Depth depth(depth_);
        const qsizetype savedEnd = end_;
        end_ = to;
        i_ = from;
        Walked out;
        bool firstItem = false;
        bool firstSeen = false;
        while (i_ < end_) {
            const Token& token = in_[i_];
            const QString word = token.kind == Token::Kind::Word ? token.value.toUpper() : QString();
            if (refusedWords().contains(word))
                refuse(word);
            // Only INTO right after INSERT is an insert target; "SELECT … INTO t" takes the
            // table-name branch below.
            if (word == QLatin1String("INTO") && i_ > 0 && in_[i_ - 1].isWord(QLatin1String("INSERT"))) {
                out.tokens.append(in_[i_++]);
                insertInto(out.tokens);
                continue;
            }
            // The target is resolved through the aliases, so in "UPDATE o SET … FROM orders o" the
            // SET columns are looked up in orders. An unknown name stays as written.
            if (word == QLatin1String("UPDATE")) {
                out.tokens.append(in_[i_++]);
                if (isNameAt(i_)) {
                    const QString target = in_[chainEnd(i_) - 1].value;
                    updated_ = aliases_.value(target.toUpper(), target);
                }
                copyTableName(out.tokens, word);
                continue;
            }
            if (word == QLatin1String("FROM") || word == QLatin1String("JOIN")
                || word == QLatin1String("INTO") || word == QLatin1String("TABLE")) {
                out.tokens.append(in_[i_++]);
                copyTableName(out.tokens, word);
                continue;
            }
            // DISTINCT or ALL is copied here so it is not parsed as an expression. firstItem is
            // set only after the first SELECT of the range, so in a UNION only the first branch
            // types the result.
            if (word == QLatin1String("SELECT")) {
                out.tokens.append(in_[i_++]);
                if (wordAt(i_, "DISTINCT") || wordAt(i_, "ALL"))
                    out.tokens.append(in_[i_++]);
                firstItem = !firstSeen;
                firstSeen = true;
                continue;
            }
            if (word == QLatin1String("SET")) {
                out.tokens.append(in_[i_++]);
                assignments(out.tokens);
                continue;
            }
            // A common table expression's column list "name (a, b) AS (" is copied up to and
            // including the body's "(", and the body is walked as ordinary tokens. Without "AS ("
            // the name and "(" are tried as an expression, a function call.
            if (isNameAt(i_) && symbolAt(i_ + 1, "(")) {
                // A common table expression's column list: name (a, b) AS (…)
                const qsizetype close = closingParenthesis(in_, i_ + 1);
                if (wordAt(close + 1, "AS") && symbolAt(close + 2, "(")) {
                    out.tokens.append(in_.mid(i_, close + 2 - i_));
                    i_ = close + 2;
                    continue;
                }
            }
            // An expression that fails may have moved i_ and walked subqueries, so the cursor goes
            // back to where it began and that token is copied alone. The start is remembered in
            // failed_, which nested and later walks share, so no walk tries to parse from it
            // again.
            if (!failed_.contains(i_)) {
                const qsizetype start = i_;
                if (std::optional<Expr> expr = expression()) {
                    out.tokens.append(expr->tokens);
                    if (firstItem)
                        out.firstItem = expr->type;
                    firstItem = false;
                    continue;
                }
                failed_.insert(start);
                i_ = start;
            }
            firstItem = false;
            // A brace still standing here did not form a date escape that odbcEscape accepts, so
            // it can only be an error.
            if (token.isSymbol(QLatin1String("{")) || token.isSymbol(QLatin1String("}")))
                syntaxError();
            out.tokens.append(in_[i_++]);
        }
        end_ = savedEnd;
        return out;
    }

    // The table after FROM, JOIN, INTO, UPDATE or TABLE, copied as it stands with the column list
    // of an INSERT; a function in its place is refused.
    void copyTableName(QList<Token>& out, const QString& keyword)
    {
        // Nothing is copied when no name follows, e.g. "FROM (SELECT …)", and walk goes on from
        // the "(".
        if (!isNameAt(i_))
            return;
        const qsizetype end = chainEnd(i_);
        // A name with "(" after FROM, JOIN or UPDATE would be a table-valued function, so it is
        // refused. After INTO the parenthesis is the column list, copied whole below. After TABLE
        // only the name is taken, and the column definitions are walked as ordinary tokens.
        if (symbolAt(end, "(") && keyword != QLatin1String("INTO") && keyword != QLatin1String("TABLE"))
            refuse(in_[end - 1].value.toUpper());
        out.append(in_.mid(i_, end - i_));
        i_ = end;
        if (symbolAt(i_, "(") && keyword == QLatin1String("INTO")) {
            const qsizetype close = closingParenthesis(in_, i_);
            out.append(in_.mid(i_, close + 1 - i_));
            i_ = close + 1;
        }
    }

    // INSERT INTO table [(columns)] VALUES (…), … | query: each value fitted to its column. Without
    // a column list the values go to every column but the identity, as on the server.
    void insertInto(QList<Token>& out)
    {
        // Without a name after INTO nothing is done, and walk carries on.
        if (!isNameAt(i_))
            return;
        // The target table is the chain's last part; a table the catalog lacks gets its values
        // copied unfitted by walk.
        const QString table = in_[chainEnd(i_) - 1].value;
        copyTableName(out, QStringLiteral("INTO"));
        if (!catalog_.hasTable(table))
            return;
        QList<Catalog::Column> targets;
        // With a column list, the targets are read back from the tokens just copied, between the
        // last "(" and the final ")". A name counts when a comma follows it or it is last, so "(a,
        // b)" gives targets a and b. A column the catalog lacks gets no type and its values are
        // left unfitted.
        if (out.last().isSymbol(QLatin1String(")"))) {
            const qsizetype open = lastOpening(out);
            for (qsizetype k = open + 1; k + 1 < out.size(); ++k) {
                if (out[k].isName() && (out[k + 1].isSymbol(QLatin1String(",")) || k + 2 == out.size()))
                    targets.append({ out[k].value, catalog_.columnType(table, out[k].value), false });
            }
        } else {
            // Without a column list one is written from the catalog, skipping identity columns,
            // with each name quoted. It is added only when VALUES, SELECT or "(" follows, so other
            // forms keep their text.
            QList<Token> list;
            for (const Catalog::Column& column : catalog_.columns(table)) {
                if (column.identity)
                    continue;
                targets.append(column);
                list.append(list.isEmpty() ? Token::symbol(QStringLiteral("("), true) : symbolToken(","));
                // When the first name is added the list holds only "(", so size 1 gives no blank;
                // later names follow ", " and get one, making "(a, b)".
                list.append(Token::quotedName(column.name, list.size() > 1));
            }
            list.append(symbolToken(")"));
            if (wordAt(i_, "VALUES") || wordAt(i_, "SELECT") || symbolAt(i_, "("))
                out.append(list);
        }
        if (wordAt(i_, "VALUES")) {
            out.append(in_[i_++]);
            valueRows(out, table, targets);
        } else if (wordAt(i_, "SELECT") || symbolAt(i_, "(")) {
            selectedRows(out, table, targets);
        }
    }

    // Returns 0 when no "(" is found. The column list holds no parentheses, so the last "(" opens
    // it.
    static qsizetype lastOpening(const QList<Token>& tokens)
    {
        qsizetype open = tokens.size() - 1;
        while (open > 0 && !tokens[open].isSymbol(QLatin1String("(")))
            --open;
        return open;
    }

    // A value past the last target, or for a column of unknown type, is passed on as it stands; a
    // row of the wrong length is left for the engine to reject.
    QList<Token> fittedValue(const QList<Token>& value, const QString& table,
        const QList<Catalog::Column>& targets, qsizetype index) const
    {
        if (index >= targets.size() || !targets[index].type)
            return value;
        return fittedTo(value, *targets[index].type, table, targets[index].name);
    }

    // Each row is "(v1, v2, …)", and the value in place k is fitted to target k. DEFAULT as a
    // value is refused. Rows continue while a comma follows a row's ")", which is copied after the
    // inner loop breaks.
    void valueRows(QList<Token>& out, const QString& table, const QList<Catalog::Column>& targets)
    {
        for (;;) {
            if (!symbolAt(i_, "("))
                syntaxError();
            out.append(in_[i_++]);
            for (qsizetype k = 0;; ++k) {
                if (wordAt(i_, "DEFAULT"))
                    refuse(QStringLiteral("DEFAULT"));
                out.append(fittedValue(required(expression()).tokens, table, targets, k));
                if (symbolAt(i_, ")"))
                    break;
                if (!symbolAt(i_, ","))
                    syntaxError();
                out.append(in_[i_++]);
            }
            out.append(in_[i_++]);
            if (!symbolAt(i_, ","))
                return;
            out.append(in_[i_++]);
        }
    }

    // The query's rows become a common table expression whose columns are fitted as they go in:
    // WITH tsql_rows(…) AS (query) INSERT INTO table (…) SELECT fitted… FROM tsql_rows.
    void selectedRows(QList<Token>& out, const QString& table, const QList<Catalog::Column>& targets)
    {
        // The query runs to the end of the current range, so everything after the INSERT target
        // belongs to it.
        const QList<Token> query = walk(i_, end_).tokens;
        i_ = end_;
        // out already holds everything this walk has copied, the INSERT INTO and its column list
        // included. It is put after the common table expression and then replaced. With two
        // targets the result reads "WITH tsql_rows(value1, value2) AS (query) INSERT INTO t (a, b)
        // SELECT fitted value1, fitted value2 FROM tsql_rows".
        QList<Token> statement { Token::word(QStringLiteral("WITH"), false),
            Token::word(QStringLiteral("tsql_rows")), symbolToken("(") };
        QList<Token> items { Token::word(QStringLiteral("SELECT")) };
        for (qsizetype k = 0; k < targets.size(); ++k) {
            if (k > 0) {
                statement.append(symbolToken(","));
                items.append(symbolToken(","));
            }
            const QString name = QStringLiteral("value%1").arg(k + 1);
            statement.append(Token::word(name, k > 0));
            items.append(fittedValue({ Token::word(name) }, table, targets, k));
        }
        statement.append(
            { symbolToken(")"), Token::word(QStringLiteral("AS")), Token::symbol(QStringLiteral("("), true) });
        statement.append(query);
        statement.append(symbolToken(")"));
        statement.append(out);
        statement.append(items);
        statement.append({ Token::word(QStringLiteral("FROM")), Token::word(QStringLiteral("tsql_rows")) });
        out = statement;
    }

    // UPDATE … SET column = expression, …: the column stays as written; the value is fitted to it.
    void assignments(QList<Token>& out)
    {
        // Each assignment is a possibly dotted column, "=", then one expression. The loop stops at
        // the first item without "=" and leaves the rest to walk. The value is fitted only when
        // the catalog knows the column in updated_.
        while (isNameAt(i_)) {
            const qsizetype end = chainEnd(i_);
            if (!symbolAt(end, "="))
                return;
            const QString column = in_[end - 1].value;
            out.append(in_.mid(i_, end + 1 - i_));
            i_ = end + 1;
            const std::optional<Expr> value = expression();
            if (!value)
                syntaxError();
            const std::optional<ColumnType> type = catalog_.columnType(updated_, column);
            out.append(type ? fittedTo(value->tokens, *type, updated_, column) : value->tokens);
            if (!symbolAt(i_, ","))
                return;
            out.append(in_[i_++]);
        }
    }

    // --- expressions, by the server's precedence ---

    std::optional<Expr> expression()
    {
        // OR binds loosest, so this is the entry point for any full expression. The Depth guard
        // here counts every nesting that passes through parentheses, CASE or arguments.
        const Depth depth(depth_);
        std::optional<Expr> left = conjunction();
        while (left && wordAt(i_, "OR")) {
            const Token keyword = in_[i_++];
            // required turns a missing right operand after OR into a syntax error rather than a
            // silent stop.
            left = logical(*left, keyword, required(conjunction()));
        }
        return left;
    }

    std::optional<Expr> conjunction()
    {
        std::optional<Expr> left = negation();
        while (left && wordAt(i_, "AND")) {
            const Token keyword = in_[i_++];
            left = logical(*left, keyword, required(negation()));
        }
        return left;
    }

    // The result keeps the Unknown type, so a condition compared with anything triggers no
    // conversion.
    static Expr logical(const Expr& left, const Token& keyword, const Expr& right)
    {
        Expr out;
        out.tokens = left.tokens;
        out.tokens.append(keyword);
        out.tokens.append(right.tokens);
        return out;
    }

    // NOT binds tighter than AND and repeats, so "NOT NOT x" recurses.
    std::optional<Expr> negation()
    {
        if (!wordAt(i_, "NOT"))
            return predicate();
        const Token keyword = in_[i_++];
        const std::optional<Expr> inner = negation();
        if (!inner)
            syntaxError();
        Expr out;
        out.tokens.append(keyword);
        out.tokens.append(inner->tokens);
        return out;
    }

    std::optional<Expr> predicate()
    {
        // EXISTS is followed by a subquery, walked as a statement of its own.
        if (wordAt(i_, "EXISTS") && symbolAt(i_ + 1, "(")) {
            Expr out;
            out.tokens.append(in_[i_++]);
            const Walked sub = subquery();
            out.tokens.append(sub.tokens);
            return out;
        }
        std::optional<Expr> left = additive();
        if (!left)
            return std::nullopt;
        // Both sides are coerced before the tokens are assembled, so any conversion appears in the
        // output. The comparison result has Unknown type.
        if (has(i_) && isComparison(in_[i_])) {
            const Token op = in_[i_++];
            // A quantified comparison such as "= ANY (…)" is refused.
            if (wordAt(i_, "ALL") || wordAt(i_, "ANY") || wordAt(i_, "SOME"))
                refuse(upperAt(i_));
            std::optional<Expr> right = additive();
            if (!right)
                syntaxError();
            coerce(*left, *right);
            Expr out;
            out.tokens = left->tokens;
            out.tokens.append(op);
            out.tokens.append(right->tokens);
            return out;
        }
        QList<Token> negated;
        // NOT after an operand is allowed only before BETWEEN, IN or LIKE; otherwise the error
        // points at the word after NOT.
        if (wordAt(i_, "NOT")) {
            if (!wordAt(i_ + 1, "BETWEEN") && !wordAt(i_ + 1, "IN") && !wordAt(i_ + 1, "LIKE"))
                throwSyntaxError(in_, i_ + 1);
            negated.append(in_[i_++]);
        }
        if (wordAt(i_, "BETWEEN"))
            return between(*left, negated);
        if (wordAt(i_, "IN"))
            return in(*left, negated);
        if (wordAt(i_, "LIKE"))
            return like(*left, negated);
        // The result is no longer a lone literal, so the type and literal are cleared.
        if (wordAt(i_, "IS")) {
            Expr out = *left;
            out.tokens.append(in_[i_++]);
            if (wordAt(i_, "NOT"))
                out.tokens.append(in_[i_++]);
            if (!wordAt(i_, "NULL"))
                syntaxError();
            out.tokens.append(in_[i_++]);
            out.type = ValueType::Unknown;
            out.literal.reset();
            return out;
        }
        return left;
    }

    static bool isComparison(const Token& token)
    {
        static const QSet<QString> operators { QStringLiteral("="), QStringLiteral("<>"),
            QStringLiteral("!="), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
            QStringLiteral(">=") };
        return token.kind == Token::Kind::Symbol && operators.contains(token.value);
    }

    // The bounds are parsed with additive, so the AND between them is not taken as a conjunction.
    // Each bound is coerced against the left operand, which the first coercion may already have
    // converted. For an Integer column the text literal '5' becomes a number while translating,
    // and the column stays as written.
    Expr between(Expr left, const QList<Token>& negated)
    {
        const Token keyword = in_[i_++];
        std::optional<Expr> low = additive();
        if (!low || !wordAt(i_, "AND"))
            syntaxError();
        const Token conjunction = in_[i_++];
        std::optional<Expr> high = additive();
        if (!high)
            syntaxError();
        coerce(left, *low);
        coerce(left, *high);
        Expr out;
        out.tokens = left.tokens + negated;
        out.tokens.append(keyword);
        out.tokens.append(low->tokens);
        out.tokens.append(conjunction);
        out.tokens.append(high->tokens);
        return out;
    }

    // A subquery list is copied with no coercion. A value list coerces each item against the left
    // operand, item by item.
    Expr in(Expr left, const QList<Token>& negated)
    {
        const Token keyword = in_[i_++];
        if (!symbolAt(i_, "("))
            syntaxError();
        if (wordAt(i_ + 1, "SELECT") || wordAt(i_ + 1, "WITH")) {
            Expr out;
            out.tokens = left.tokens + negated;
            out.tokens.append(keyword);
            out.tokens.append(subquery().tokens);
            return out;
        }
        QList<Token> list { in_[i_++] };
        for (;;) {
            std::optional<Expr> item = additive();
            if (!item)
                syntaxError();
            coerce(left, *item);
            list.append(item->tokens);
            if (symbolAt(i_, ")"))
                break;
            if (!symbolAt(i_, ","))
                syntaxError();
            list.append(in_[i_++]);
        }
        list.append(in_[i_++]);
        Expr out;
        out.tokens = left.tokens + negated;
        out.tokens.append(keyword);
        out.tokens.append(list);
        return out;
    }

    // Dates on either side of LIKE are written as text first, as the server compares them. The
    // ESCAPE value is copied unconverted.
    Expr like(const Expr& left, const QList<Token>& negated)
    {
        const Token keyword = in_[i_++];
        std::optional<Expr> pattern = additive();
        if (!pattern)
            syntaxError();
        Expr out;
        out.tokens = asText(left).tokens + negated;
        out.tokens.append(keyword);
        out.tokens.append(asText(*pattern).tokens);
        if (wordAt(i_, "ESCAPE")) {
            out.tokens.append(in_[i_++]);
            std::optional<Expr> escape = additive();
            if (!escape)
                syntaxError();
            out.tokens.append(escape->tokens);
        }
        return out;
    }

    // The loop ends at the first symbol that is not an additive or bitwise operator, such as a
    // comparison, a comma or ")". "^" is refused.
    std::optional<Expr> additive()
    {
        std::optional<Expr> left = multiplicative();
        while (left && has(i_) && in_[i_].kind == Token::Kind::Symbol) {
            const QString op = in_[i_].value;
            if (op == QLatin1String("^"))
                refuse(op);
            if (op != QLatin1String("+") && op != QLatin1String("-") && op != QLatin1String("&")
                && op != QLatin1String("|") && op != QLatin1String("||"))
                break;
            const Token symbol = in_[i_++];
            left = combine(symbol, *left, required(multiplicative()));
        }
        return left;
    }

    // Binds tighter than additive; each operand is a unary expression.
    std::optional<Expr> multiplicative()
    {
        std::optional<Expr> left = unary();
        while (left && (symbolAt(i_, "*") || symbolAt(i_, "/") || symbolAt(i_, "%"))) {
            const Token symbol = in_[i_++];
            left = combine(symbol, *left, required(unary()));
        }
        return left;
    }

    // A signed operand recurses here without passing through expression, so the guard is taken
    // again to bound "- - - x". A sign on text or a date raises the server's error, and otherwise
    // the operand's type is kept.
    std::optional<Expr> unary()
    {
        if (symbolAt(i_, "-") || symbolAt(i_, "+") || symbolAt(i_, "~")) {
            const Depth depth(depth_);
            const Token sign = in_[i_++];
            std::optional<Expr> operand = unary();
            if (!operand)
                syntaxError();
            if (operand->type == ValueType::Text || isMoment(operand->type))
                throw EDatabaseError(QStringLiteral("Operand data type %1 is invalid for minus operator.")
                                         .arg(operand->type == ValueType::Text ? "varchar" : "datetime"));
            Expr out;
            out.tokens.append(sign);
            out.tokens.append(operand->tokens);
            out.type = operand->type;
            return out;
        }
        std::optional<Expr> value = primary();
        // COLLATE and the collation name after it are appended as two tokens to the value they
        // follow.
        if (value && wordAt(i_, "COLLATE") && has(i_ + 1)) {
            value->tokens.append(in_.mid(i_, 2));
            i_ += 2;
        }
        return value;
    }

    // A number is Integer unless it has "." or an exponent: 12 gives Integer, while 1.5 or 1e3
    // gives Decimal. A string is Text and keeps its value as the literal. A word before "(" is a
    // call when it is not reserved, or is LEFT, RIGHT, CAST or CONVERT. Any other reserved word,
    // or a symbol other than "(" and "{", gives nothing, and walk copies it as it stands.
    std::optional<Expr> primary()
    {
        if (!has(i_))
            return std::nullopt;
        const Token& token = in_[i_];
        switch (token.kind) {
        case Token::Kind::Number: {
            ++i_;
            const bool integer
                = !token.value.contains(u'.') && !token.value.contains(u'e', Qt::CaseInsensitive);
            return Expr { { token }, integer ? ValueType::Integer : ValueType::Decimal, std::nullopt };
        }
        case Token::Kind::String:
            ++i_;
            return Expr { { token }, ValueType::Text, token.value };
        case Token::Kind::Parameter:
        case Token::Kind::Binary:
            ++i_;
            return Expr { { token }, ValueType::Unknown, std::nullopt };
        case Token::Kind::Symbol:
            if (token.isSymbol(QLatin1String("(")))
                return parenthesized();
            if (token.isSymbol(QLatin1String("{")))
                return odbcEscape();
            return std::nullopt;
        case Token::Kind::Word:
            if (token.isWord(QLatin1String("NULL"))) {
                ++i_;
                return Expr { { token }, ValueType::Null, std::nullopt };
            }
            if (token.isWord(QLatin1String("CASE")))
                return caseExpression();
            if (symbolAt(i_ + 1, "(")
                && (!reservedWords().contains(upperAt(i_)) || token.isWord(QLatin1String("LEFT"))
                    || token.isWord(QLatin1String("RIGHT")) || token.isWord(QLatin1String("CAST"))
                    || token.isWord(QLatin1String("CONVERT"))))
                return functionCall();
            break;
        default:
            break;
        }
        // Left with a possibly dotted column name, typed from the catalog.
        if (!isNameAt(i_))
            return std::nullopt;
        const qsizetype begin = i_;
        i_ = chainEnd(i_);
        return Expr { in_.mid(begin, i_ - begin), columnType(begin, i_), std::nullopt };
    }

    std::optional<Expr> parenthesized()
    {
        // "(SELECT" or "(WITH" is a subquery typed by its first selected item.
        if (wordAt(i_ + 1, "SELECT") || wordAt(i_ + 1, "WITH")) {
            const Walked sub = subquery();
            return Expr { sub.tokens, sub.firstItem, std::nullopt };
        }
        const Token open = in_[i_++];
        std::optional<Expr> inner = expression();
        // A missing ")" gives nothing rather than an error, so "(a, b)" stands unparsed; walk
        // resets the cursor itself, and other callers turn it into a syntax error.
        if (!inner || !symbolAt(i_, ")"))
            return std::nullopt;
        Expr out { { open }, inner->type, std::nullopt };
        out.tokens.append(inner->tokens);
        out.tokens.append(in_[i_++]);
        return out;
    }

    // ( SELECT … ) walked as a statement of its own.
    Walked subquery()
    {
        // The matching ")" is searched for in the whole list, so one lying past the current range
        // is a syntax error. walk narrows end_ to the ")", and the caller's limit is restored here
        // before the cursor moves past it.
        const qsizetype open = i_;
        const qsizetype close = closingParenthesis(in_, open);
        if (close >= end_)
            syntaxError();
        const qsizetype savedEnd = end_;
        Walked sub = walk(open + 1, close);
        end_ = savedEnd;
        sub.tokens.prepend(in_[open]);
        sub.tokens.append(in_[close]);
        i_ = close + 1;
        return sub;
    }

    // {d 'yyyy-mm-dd'}, {ts 'yyyy-mm-dd hh:mm:ss[.fff]'}, {t 'hh:mm:ss'}: dates in the one form
    // every language reads.
    std::optional<Expr> odbcEscape()
    {
        // The fn, oj and call escapes are refused by name.
        const QString kind = upperAt(i_ + 1);
        if (kind == QLatin1String("FN") || kind == QLatin1String("OJ") || kind == QLatin1String("CALL"))
            refuse(QStringLiteral("{%1 …}").arg(in_[i_ + 1].value.toLower()));
        // Only "{d|ts|t 'text'}" with its closing brace is read here. Any other shape gives
        // nothing, and walk then raises a syntax error at the "{".
        if ((kind != QLatin1String("D") && kind != QLatin1String("TS") && kind != QLatin1String("T"))
            || !has(i_ + 2) || in_[i_ + 2].kind != Token::Kind::String || !symbolAt(i_ + 3, "}"))
            return std::nullopt;
        // A string parseDateTime cannot read raises the server's conversion error while
        // translating, not when the statement runs.
        const std::optional<QDateTime> moment = parseDateTime(in_[i_ + 2].value);
        if (!moment)
            throw EDatabaseError(
                QStringLiteral("Conversion failed when converting date and/or time from character string."));
        // {t …} gives a time and {d …} a datetime. The value is formatted, then converted to the
        // type's column form as a string token that keeps the blank before the "{".
        const ValueType type = kind == QLatin1String("T") ? ValueType::Time : ValueType::DateTime;
        Token value = stringToken(
            convertValue(formatDateTime(*moment), ValueType::DateTime, typeFor(type)).toString());
        value.spaced = in_[i_].spaced;
        i_ += 4;
        return Expr { { value }, type, std::nullopt };
    }

    // With an input after CASE, each WHEN value is coerced against it; without one, each WHEN
    // holds a condition. At least one WHEN and a closing END are required. THEN is appended to the
    // condition's tokens so each branch is emitted as keyword, condition and result in order.
    std::optional<Expr> caseExpression()
    {
        Expr out;
        const Token keyword = in_[i_++];
        std::optional<Expr> input;
        if (!wordAt(i_, "WHEN")) {
            input = expression();
            if (!input)
                syntaxError();
        }
        struct Branch {
            QList<Token> keyword;
            Expr condition;
            Expr result;
        };
        QList<Branch> branches;
        while (wordAt(i_, "WHEN")) {
            Branch branch;
            branch.keyword.append(in_[i_++]);
            std::optional<Expr> condition = expression();
            if (!condition || !wordAt(i_, "THEN"))
                syntaxError();
            if (input)
                coerce(*input, *condition);
            branch.condition = *condition;
            const Token then = in_[i_++];
            std::optional<Expr> result = expression();
            if (!result)
                syntaxError();
            branch.condition.tokens.append(then);
            branch.result = *result;
            branches.append(branch);
        }
        if (branches.isEmpty())
            syntaxError();
        std::optional<Expr> otherwise;
        Token elseToken;
        if (wordAt(i_, "ELSE")) {
            elseToken = in_[i_++];
            otherwise = expression();
            if (!otherwise)
                syntaxError();
        }
        if (!wordAt(i_, "END"))
            syntaxError();
        const Token endToken = in_[i_++];
        // The result takes the type of the branches; a date among them makes the others dates.
        QList<Expr*> results;
        for (Branch& branch : branches)
            results.append(&branch.result);
        if (otherwise)
            results.append(&*otherwise);
        out.type = commonType(results);
        out.tokens.append(keyword);
        if (input)
            out.tokens.append(input->tokens);
        for (const Branch& branch : std::as_const(branches))
            out.tokens.append(branch.keyword + branch.condition.tokens + branch.result.tokens);
        if (otherwise) {
            out.tokens.append(elseToken);
            out.tokens.append(otherwise->tokens);
        }
        out.tokens.append(endToken);
        return out;
    }

    // The type of values of which one is chosen (CASE, COALESCE): a date type converts the others
    // to it; otherwise the one type they share, or unknown.
    ValueType commonType(const QList<Expr*>& values)
    {
        std::optional<ValueType> moment;
        for (const Expr* value : values) {
            if (isMoment(value->type))
                moment = value->type;
        }
        if (moment) {
            for (Expr* value : values) {
                if (value->type != *moment && value->type != ValueType::Null)
                    *value = converted(*value, *moment);
            }
            return *moment;
        }
        std::optional<ValueType> shared;
        for (const Expr* value : values) {
            if (value->type == ValueType::Null)
                continue;
            if (shared && *shared != value->type)
                return isNumber(*shared) && isNumber(value->type) ? ValueType::Decimal : ValueType::Unknown;
            shared = value->type;
        }
        return shared.value_or(ValueType::Null);
    }

    // --- functions ---

    QList<Expr> arguments(const QString& name)
    {
        // Starts at "(" and consumes through the closing ")"; "()" gives an empty list. A leading
        // DISTINCT or ALL is kept in the argument's tokens, and "*" is allowed only for COUNT. The
        // literal is kept only when the argument is exactly one token, so "DISTINCT 'x'" loses it.
        QList<Expr> list;
        ++i_; // (
        if (symbolAt(i_, ")")) {
            ++i_;
            return list;
        }
        for (;;) {
            Expr argument;
            if (wordAt(i_, "DISTINCT") || wordAt(i_, "ALL"))
                argument.tokens.append(in_[i_++]);
            if (symbolAt(i_, "*") && name == QLatin1String("COUNT")) {
                argument.tokens.append(in_[i_++]);
            } else {
                std::optional<Expr> value = expression();
                if (!value)
                    syntaxError();
                argument.tokens.append(value->tokens);
                argument.type = value->type;
                argument.literal = argument.tokens.size() == 1 ? value->literal : std::nullopt;
            }
            list.append(argument);
            if (symbolAt(i_, ")")) {
                ++i_;
                return list;
            }
            if (!symbolAt(i_, ","))
                syntaxError();
            ++i_;
        }
    }

    void expectArguments(const QString& name, const QList<Expr>& list, int lowest, int highest) const
    {
        // Any count outside the range from lowest to highest raises the server's message.
        if (list.size() < lowest || list.size() > highest)
            throw EDatabaseError(
                QStringLiteral("The %1 function requires %2 argument(s).").arg(name.toLower()).arg(lowest));
    }

    std::optional<Expr> functionCall()
    {
        // CAST, CONVERT and the date functions are parsed by their own syntax before the generic
        // argument reading. The rest are tried in order: plain functions, AVG, YEAR, MONTH and
        // DAY, text functions, and server functions the catalog knows; anything else is refused.
        const Token nameToken = in_[i_];
        const QString name = nameToken.value.toUpper();
        // The blank between the name and "(" is kept for copied calls so their text stays as
        // written.
        const bool openSpaced = in_[i_ + 1].spaced;
        if (name == QLatin1String("CAST"))
            return cast();
        if (name == QLatin1String("CONVERT"))
            return convert();
        if (name == QLatin1String("DATEADD") || name == QLatin1String("DATEDIFF")
            || name == QLatin1String("DATEPART"))
            return dateFunction(name);
        ++i_;
        QList<Expr> list = arguments(name);
        // A window clause after any generically read call is refused.
        if (wordAt(i_, "OVER"))
            refuse(QStringLiteral("OVER"));
        Expr out;
        QList<QList<Token>> rendered;
        for (const Expr& argument : std::as_const(list))
            rendered.append(argument.tokens);
        if (const auto plain = plainFunctions().constFind(name); plain != plainFunctions().constEnd()) {
            // commonType may have converted the arguments in place, so they are rendered again.
            if (name == QLatin1String("COALESCE")) {
                QList<Expr*> values;
                for (Expr& argument : list)
                    values.append(&argument);
                out.type = commonType(values);
                rendered.clear();
                for (const Expr& argument : std::as_const(list))
                    rendered.append(argument.tokens);
            } else if (*plain == Gives::Argument) {
                out.type = list.isEmpty() ? ValueType::Unknown : list.first().type;
            } else {
                out.type = *plain == Gives::Integer ? ValueType::Integer
                    : *plain == Gives::Text         ? ValueType::Text
                    : *plain == Gives::DateTime     ? ValueType::DateTime
                                                    : ValueType::Other;
            }
            if (*plain == Gives::Text || name == QLatin1String("LEN") || name == QLatin1String("CHARINDEX")) {
                rendered.clear();
                for (const Expr& argument : std::as_const(list))
                    rendered.append(asText(argument).tokens);
            }
            out.tokens = callTokens(nameToken.value, nameToken.spaced, rendered, openSpaced);
            return out;
        }
        // An Integer argument becomes "CAST(AVG(x) AS INTEGER)": over 1 and 2 the engine's average
        // is 1.5 and the cast gives 1. A Decimal argument is copied as it stands, and any other
        // type is refused because the result's form cannot be chosen.
        if (name == QLatin1String("AVG")) {
            // The server's average of integers is an integer, cut toward zero.
            expectArguments(name, list, 1, 1);
            if (list.first().type == ValueType::Decimal) {
                out.type = ValueType::Decimal;
                out.tokens = callTokens(nameToken.value, nameToken.spaced, rendered);
                return out;
            }
            if (list.first().type != ValueType::Integer)
                refuse(QStringLiteral("AVG of a value whose type it cannot tell"));
            out.type = ValueType::Integer;
            out.tokens = { Token::word(QStringLiteral("CAST"), nameToken.spaced), symbolToken("(") };
            out.tokens.append(callTokens(nameToken.value, false, rendered));
            out.tokens.append({ Token::word(QStringLiteral("AS")), Token::word(QStringLiteral("INTEGER")),
                symbolToken(")") });
            return out;
        }
        // YEAR(x), MONTH(x) and DAY(x) become the engine's date-part function with the part
        // written in lower case, e.g. "year". A literal date is converted while translating.
        if (name == QLatin1String("YEAR") || name == QLatin1String("MONTH") || name == QLatin1String("DAY")) {
            expectArguments(name, list, 1, 1);
            out.type = ValueType::Integer;
            out.tokens = callTokens(QString::fromLatin1(function::datePart), nameToken.spaced,
                { { stringToken(name.toLower()) }, momentArgument(list.first()) });
            return out;
        }
        if (const auto text = textFunctions().constFind(name); text != textFunctions().constEnd()) {
            // The required counts: SUBSTRING and REPLACE take three, LTRIM and RTRIM one, LEFT and
            // RIGHT two.
            const int count = name == QLatin1String("SUBSTRING") ? 3
                : name == QLatin1String("REPLACE")               ? 3
                : name.endsWith(QLatin1String("TRIM"))           ? 1
                                                                 : 2;
            expectArguments(name, list, count, count);
            rendered.clear();
            for (qsizetype a = 0; a < list.size(); ++a)
                rendered.append(
                    a == 0 || name == QLatin1String("REPLACE") ? asText(list[a]).tokens : list[a].tokens);
            out.type = ValueType::Text;
            out.tokens = callTokens(QString::fromLatin1(*text), nameToken.spaced, rendered);
            return out;
        }
        // A function the catalog has under this name with this many arguments is copied unchanged,
        // with Unknown type.
        if (!isEngineFunction(name) && catalog_.hasServerFunction(nameToken.value, int(list.size()))) {
            out.tokens = callTokens(nameToken.value, nameToken.spaced, rendered, openSpaced);
            return out;
        }
        refuse(name);
    }

    // The type in CAST(x AS type) or CONVERT(type, x): its ColumnType, text 30 long when no
    // length is given.
    ColumnType targetType()
    {
        // Reads a type name and an optional "(n[, m])" in which MAX becomes ColumnType::max.
        // Commas are skipped, and any other token is a syntax error.
        if (!has(i_) || !in_[i_].isName())
            syntaxError();
        const QString typeName = in_[i_++].value;
        QList<qint64> numbers;
        if (symbolAt(i_, "(")) {
            ++i_;
            while (has(i_) && !symbolAt(i_, ")")) {
                if (wordAt(i_, "MAX"))
                    numbers.append(ColumnType::max);
                else if (in_[i_].kind == Token::Kind::Number)
                    numbers.append(in_[i_].value.toLongLong());
                else if (!symbolAt(i_, ","))
                    syntaxError();
                ++i_;
            }
            if (!symbolAt(i_, ")"))
                syntaxError();
            ++i_;
        }
        // A name ColumnType cannot declare is refused as an unsupported cast.
        const ColumnType::Name kind = [&] {
            try {
                return ColumnType::declare(typeName, {}).name();
            } catch (const EDatabaseError&) {
                refuse(QStringLiteral("CAST AS %1").arg(typeName.toUpper()));
            }
        }();
        // text, ntext, image and sysname are refused as cast targets.
        if (kind == ColumnType::Name::Text || kind == ColumnType::Name::NText
            || kind == ColumnType::Name::Image || kind == ColumnType::Name::SysName)
            refuse(QStringLiteral("CAST AS %1").arg(typeName.toUpper()));
        const bool text = kind == ColumnType::Name::Char || kind == ColumnType::Name::VarChar
            || kind == ColumnType::Name::NChar || kind == ColumnType::Name::NVarChar;
        // A character type without a length gets 30, so CAST(x AS VARCHAR) is VARCHAR(30).
        if (text && numbers.isEmpty())
            numbers.append(30);
        return ColumnType::declare(typeName, numbers);
    }

    // The result type always follows the target. A lone string literal is converted now, with the
    // style, to a string or number token according to the value convertValue gives. Anything else
    // becomes a call to the engine's conversion function with the value, its ValueType code, the
    // target's code, length and scale (0 when none) and the style.
    Expr castTo(const Token& nameToken, const Expr& value, const ColumnType& target, int style)
    {
        Expr out;
        out.type = valueTypeOf(target);
        if (value.literal && value.tokens.size() == 1) {
            const QVariant result = convertValue(*value.literal, ValueType::Text, target, style);
            Token token = result.typeId() == QMetaType::QString ? stringToken(result.toString())
                                                                : numberToken(result.toString());
            token.spaced = nameToken.spaced;
            out.tokens = { token };
            return out;
        }
        out.tokens = callTokens(QString::fromLatin1(function::convert), nameToken.spaced,
            { value.tokens, numberArgument(int(value.type)), numberArgument(target.code()),
                numberArgument(target.length()), numberArgument(target.scale().value_or(0)),
                numberArgument(style) });
        return out;
    }

    // "CAST(expr AS type)" with no style, passed on as -1.
    std::optional<Expr> cast()
    {
        const Token nameToken = in_[i_++];
        if (!symbolAt(i_, "("))
            syntaxError();
        ++i_;
        std::optional<Expr> value = expression();
        if (!value || !wordAt(i_, "AS"))
            syntaxError();
        ++i_;
        const ColumnType target = targetType();
        if (!symbolAt(i_, ")"))
            syntaxError();
        ++i_;
        return castTo(nameToken, *value, target, -1);
    }

    // "CONVERT(type, expr[, style])": the style must be a number literal, so a parameter or
    // expression there is refused.
    std::optional<Expr> convert()
    {
        const Token nameToken = in_[i_++];
        if (!symbolAt(i_, "("))
            syntaxError();
        ++i_;
        const ColumnType target = targetType();
        if (!symbolAt(i_, ","))
            syntaxError();
        ++i_;
        std::optional<Expr> value = expression();
        if (!value)
            syntaxError();
        int style = -1;
        if (symbolAt(i_, ",")) {
            ++i_;
            if (!has(i_) || in_[i_].kind != Token::Kind::Number)
                refuse(QStringLiteral("CONVERT with a style that is not a number"));
            style = in_[i_++].value.toInt();
        }
        if (!symbolAt(i_, ")"))
            syntaxError();
        ++i_;
        return castTo(nameToken, *value, target, style);
    }

    // The part must be a name that datePartName recognises; an unknown one raises the server's
    // message. DATEPART takes one value after the part, DATEADD and DATEDIFF two. Literal date
    // arguments are converted while translating through momentArgument.
    std::optional<Expr> dateFunction(const QString& name)
    {
        const Token nameToken = in_[i_++];
        if (!symbolAt(i_, "(") || !has(i_ + 1) || !in_[i_ + 1].isName())
            syntaxError();
        const QString part = datePartName(in_[i_ + 1].value);
        if (part.isEmpty())
            throw EDatabaseError(
                QStringLiteral("'%1' is not a recognized %2 option.").arg(in_[i_ + 1].value, name.toLower()));
        i_ += 2;
        QList<Expr> list;
        const int count = name == QLatin1String("DATEPART") ? 1 : 2;
        for (int a = 0; a < count; ++a) {
            if (!symbolAt(i_, ","))
                syntaxError();
            ++i_;
            std::optional<Expr> value = expression();
            if (!value)
                syntaxError();
            list.append(*value);
        }
        if (!symbolAt(i_, ")"))
            syntaxError();
        ++i_;
        Expr out;
        const QList<Token> partArgument { stringToken(part) };
        // The result is Date or Time when the date argument is one, and DateTime otherwise,
        // including for text or unknown arguments. The argument's ValueType code is passed on as
        // well.
        if (name == QLatin1String("DATEADD")) {
            const ValueType dateType = list[1].type;
            out.type
                = dateType == ValueType::Date || dateType == ValueType::Time ? dateType : ValueType::DateTime;
            out.tokens = callTokens(QString::fromLatin1(function::dateAdd), nameToken.spaced,
                { partArgument, list[0].tokens, momentArgument(list[1]), numberArgument(int(dateType)) });
        } else if (name == QLatin1String("DATEDIFF")) {
            out.type = ValueType::Integer;
            out.tokens = callTokens(QString::fromLatin1(function::dateDiff), nameToken.spaced,
                { partArgument, momentArgument(list[0]), momentArgument(list[1]) });
        } else {
            out.type = ValueType::Integer;
            out.tokens = callTokens(QString::fromLatin1(function::datePart), nameToken.spaced,
                { partArgument, momentArgument(list[0]) });
        }
        return out;
    }

    // --- conversions the server makes by type precedence ---

    // A value in one of the date types as the engine's date functions read it: a string literal
    // checked and put in the stored form now, anything else as it stands.
    QList<Token> momentArgument(const Expr& value)
    {
        // A string literal is converted to DateTime now, so a bad date in the text raises while
        // translating.
        if (value.literal)
            return converted(value, ValueType::DateTime).tokens;
        return value.tokens;
    }

    // A value converted to `type`: literals now, anything else when it runs.
    Expr converted(const Expr& value, ValueType type)
    {
        // NULL needs no conversion, and its Null type is kept.
        if (value.type == ValueType::Null)
            return value;
        const ColumnType target = typeFor(type);
        Expr out;
        out.type = type;
        // A literal is converted now with no style, into a string or number token that keeps the
        // blank before it.
        if (value.literal) {
            const QVariant result = convertValue(*value.literal, ValueType::Text, target);
            Token token = result.typeId() == QMetaType::QString ? stringToken(result.toString())
                                                                : numberToken(result.toString());
            token.spaced = value.tokens.first().spaced;
            out.tokens = { token };
            return out;
        }
        // An empty token list is given a blank before the call.
        const bool spaced = value.tokens.isEmpty() || value.tokens.first().spaced;
        out.tokens = callTokens(QString::fromLatin1(function::convert), spaced,
            { value.tokens, numberArgument(int(value.type)), numberArgument(target.code()),
                numberArgument(target.length()), numberArgument(target.scale().value_or(0)),
                numberArgument(-1) });
        return out;
    }

    // A date given to a string function is first written as text, as the server does.
    Expr asText(const Expr& value)
    {
        // Only date types are changed; numbers and other values go to string functions as they
        // stand. The text form uses VARCHAR(30)'s code and length, scale 0 and no style, and the
        // result is a call, so the literal is cleared.
        if (!isMoment(value.type))
            return value;
        Expr out = value;
        const ColumnType target = typeFor(ValueType::Text);
        out.type = ValueType::Text;
        out.literal.reset();
        out.tokens = callTokens(QString::fromLatin1(function::convert), value.tokens.first().spaced,
            { value.tokens, numberArgument(int(value.type)), numberArgument(target.code()),
                numberArgument(target.length()), numberArgument(0), numberArgument(-1) });
        return out;
    }

    // Two values compared: the one of lower precedence converted to the other's type (dates over
    // numbers over text). A column compared with a literal stays as it is, so its index serves.
    void coerce(Expr& left, Expr& right)
    {
        // Nothing changes when the types match or either side is NULL. Date and Time compared
        // raise the server's error, and otherwise the side that is not DateTime becomes DateTime.
        // A single date side converts the other side to its type; a number and text convert the
        // text to the number's type. Unknown or Other on either side converts nothing, so a column
        // stays as written against a literal.
        const ValueType a = left.type;
        const ValueType b = right.type;
        if (a == b || a == ValueType::Null || b == ValueType::Null)
            return;
        if (isMoment(a) && isMoment(b)) {
            if (a != ValueType::DateTime && b != ValueType::DateTime)
                throw EDatabaseError(
                    QStringLiteral("The data types date and time are incompatible in a comparison."));
            (a == ValueType::DateTime ? right : left)
                = converted(a == ValueType::DateTime ? right : left, ValueType::DateTime);
        } else if (isMoment(a)) {
            right = converted(right, a);
        } else if (isMoment(b)) {
            left = converted(left, b);
        } else if (isNumber(a) && b == ValueType::Text) {
            right = converted(right, a);
        } else if (isNumber(b) && a == ValueType::Text) {
            left = converted(left, b);
        }
    }

    // left op right for + - * / % & |.
    Expr combine(const Token& op, const Expr& left, const Expr& right)
    {
        // Bitwise operators, and + - * between numbers, stay native operators; the type is Decimal
        // if either side is Decimal, else Integer. Text + text and || become a parenthesized ||
        // with dates written as text. Every other case, including every / and %, becomes a call to
        // the engine's arithmetic function with the operator as a string and both ValueType codes.
        const ValueType a = left.type;
        const ValueType b = right.type;
        Expr out;
        const bool bitwise = op.value == QLatin1String("&") || op.value == QLatin1String("|");
        const bool plainNumbers
            = isNumber(a) && isNumber(b) && op.value != QLatin1String("/") && op.value != QLatin1String("%");
        if (bitwise || plainNumbers) {
            // SQLite ranks & and | below + and -, the server beside them: the parentheses keep
            // the server's order.
            out.type = a == ValueType::Decimal || b == ValueType::Decimal ? ValueType::Decimal
                                                                          : ValueType::Integer;
            if (bitwise)
                out.tokens.append(Token::symbol(QStringLiteral("("), left.tokens.first().spaced));
            out.tokens.append(left.tokens);
            out.tokens.append(op);
            out.tokens.append(right.tokens);
            if (bitwise) {
                // Index 1 is the left operand's first token, just after the inserted "(", whose
                // blank is dropped so the text reads "(a".
                out.tokens[1].spaced = false;
                out.tokens.append(symbolToken(")"));
            }
            return out;
        }
        const bool concatenation = op.value == QLatin1String("||");
        if (concatenation
            || (op.value == QLatin1String("+") && a == ValueType::Text && b == ValueType::Text)) {
            // SQLite ranks || above * and /: the parentheses keep the server's order.
            out.type = ValueType::Text;
            out.tokens.append(Token::symbol(QStringLiteral("("), left.tokens.first().spaced));
            out.tokens.append(asText(left).tokens);
            out.tokens[1].spaced = false;
            out.tokens.append(Token::symbol(QStringLiteral("||"), op.spaced));
            out.tokens.append(asText(right).tokens);
            out.tokens.append(symbolToken(")"));
            return out;
        }
        // A date on either side gives DateTime, then text with text gives Text, then Decimal, then
        // any number Integer; otherwise the type stays Unknown.
        if (isMoment(a) || isMoment(b))
            out.type = ValueType::DateTime;
        else if (a == ValueType::Text && b == ValueType::Text)
            out.type = ValueType::Text;
        else if (a == ValueType::Decimal || b == ValueType::Decimal)
            out.type = ValueType::Decimal;
        else if (isNumber(a) || isNumber(b))
            out.type = ValueType::Integer;
        out.tokens = callTokens(QString::fromLatin1(function::arithmetic), left.tokens.first().spaced,
            { { stringToken(op.value) }, left.tokens, numberArgument(int(a)), right.tokens,
                numberArgument(int(b)) });
        return out;
    }

    // A reference to the caller's list, which must outlive the object; typeExpressions keeps both
    // within one call.
    const QList<Token>& in_;
    const Catalog& catalog_;
    qsizetype i_ = 0;
    // The current limit of parsing, narrowed by walk and subquery and restored by them.
    qsizetype end_;
    int depth_ = 0;
    // Start positions where an expression failed, shared by every walk of this statement.
    QSet<qsizetype> failed_;
    QStringList tables_;
    // Upper-cased table names and aliases mapped to catalog table names.
    QHash<QString, QString> aliases_;
    QString updated_; // the table an UPDATE changes
};

// A lone text or whole-number literal fitted now, as it would be when the statement runs, so the
// statement carries the stored value instead of a call; nothing when that needs the run (another
// kind of value, or one the column refuses, whose error the statement must raise when it runs).
std::optional<QList<Token>> fittedLiteral(const QList<Token>& value, const ColumnType& type)
{
    // Only a single token can be folded. NULL passes as it stands; a string or whole number is
    // fitted now. A decimal number fails toLongLong and is left for the run.
    if (value.size() != 1)
        return std::nullopt;
    const Token& literal = value.first();
    if (literal.isWord(QLatin1String("NULL")))
        return value;
    QVariant given;
    if (literal.kind == Token::Kind::String) {
        given = literal.value;
    } else if (literal.kind == Token::Kind::Number) {
        bool whole = false;
        given = literal.value.toLongLong(&whole);
        if (!whole)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    QVariant stored;
    try {
        // A refusal here gives nothing, so the fitting call is kept and the error is raised when
        // the statement runs.
        stored = type.fit(given, QString());
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
    // Only a string or a whole number stored becomes a token; any other stored value leaves the
    // call in place.
    if (stored.typeId() == QMetaType::QString)
        return QList<Token> { { Token::Kind::String, stored.toString(), -1, literal.spaced } };
    if (stored.typeId() == QMetaType::LongLong)
        return QList<Token> { { Token::Kind::Number, QString::number(stored.toLongLong()), -1, literal.spaced } };
    return std::nullopt;
}

} // namespace

QList<Token> fittedTo(
    const QList<Token>& value, const ColumnType& type, const QString& table, const QString& column)
{
    // Types that need no fitting keep the value's own tokens.
    if (!type.needsFitting())
        return value;
    if (std::optional<QList<Token>> literal = fittedLiteral(value, type))
        return *literal;
    // Otherwise the value is wrapped in the fitting call with the type's code, length and scale (0
    // when none). A text naming the table and column is passed for the call's errors.
    return callTokens(QString::fromLatin1(fitFunctionName), !value.isEmpty() && value.first().spaced,
        { value, numberArgument(type.code()), numberArgument(type.length()),
            numberArgument(type.scale().value_or(0)),
            { stringToken(QStringLiteral("table '%1', column '%2'").arg(table, column)) } });
}

QList<Token> typeExpressions(const QList<Token>& tokens, const Catalog& catalog)
{
    // A fresh typer per statement, so no cursor, alias or failure state carries over between
    // calls.
    return ExpressionTyper(tokens, catalog).run();
}

} // namespace db::tsql
