#include "db/SqlText.h"

namespace db::sqltext {
namespace {

struct Token {
    enum class Kind { Word, QuotedName, String, Number, Parameter, Symbol };
    Kind kind;
    QString text; // a word or number as written; the inside of a quoted name, string or marker
    int position;
    int length;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

bool startsWith(const QString& sql, qsizetype pos, char first, char second)
{
    return pos + 1 < sql.size() && sql[pos] == QLatin1Char(first) && sql[pos + 1] == QLatin1Char(second);
}

// End of the quoted text that starts at `pos`; a doubled closing quote stands for one.
qsizetype quotedEnd(const QString& sql, qsizetype pos, QChar close)
{
    for (++pos; pos < sql.size(); ++pos) {
        if (sql[pos] != close)
            continue;
        if (pos + 1 < sql.size() && sql[pos + 1] == close)
            ++pos;
        else
            return pos + 1;
    }
    return pos;
}

// The inside of the quoted text [start, end), doubled closing quotes made single.
QString unquoted(const QString& sql, qsizetype start, qsizetype end, QChar close)
{
    const bool closed = end - start >= 2 && sql[end - 1] == close;
    QString inner = sql.mid(start + 1, end - start - 1 - (closed ? 1 : 0));
    const QChar doubled[] = { close, close };
    return inner.replace(doubled, 2, &close, 1);
}

qsizetype blockCommentEnd(const QString& sql, qsizetype pos)
{
    int depth = 0;
    while (pos < sql.size()) {
        if (startsWith(sql, pos, '/', '*')) {
            ++depth;
            pos += 2;
        } else if (startsWith(sql, pos, '*', '/')) {
            pos += 2;
            if (--depth == 0)
                return pos;
        } else {
            ++pos;
        }
    }
    return pos;
}

// Walks the text once and hands each token's kind and extent to `visit`; blanks and comments
// are passed over.
template <class Visit> void scan(const QString& sql, Visit&& visit)
{
    qsizetype pos = 0;
    while (pos < sql.size()) {
        const QChar c = sql[pos];
        const qsizetype start = pos;
        if (c.isSpace()) {
            ++pos;
        } else if (startsWith(sql, pos, '-', '-')) {
            while (pos < sql.size() && sql[pos] != u'\n')
                ++pos;
        } else if (startsWith(sql, pos, '/', '*')) {
            pos = blockCommentEnd(sql, pos);
        } else if (c == u'\'') {
            pos = quotedEnd(sql, pos, c);
            visit(Token::Kind::String, start, pos);
        } else if (c == u'[') {
            pos = quotedEnd(sql, pos, u']');
            visit(Token::Kind::QuotedName, start, pos);
        } else if (c == u'"') {
            pos = quotedEnd(sql, pos, c);
            visit(Token::Kind::QuotedName, start, pos);
        } else if (c == u':' && pos + 1 < sql.size() && isWordChar(sql[pos + 1])) {
            ++pos;
            while (pos < sql.size() && isWordChar(sql[pos]))
                ++pos;
            visit(Token::Kind::Parameter, start, pos);
        } else if (c.isDigit()) {
            while (pos < sql.size() && (sql[pos].isLetterOrNumber() || sql[pos] == u'.'))
                ++pos;
            visit(Token::Kind::Number, start, pos);
        } else if (isWordChar(c)) {
            while (pos < sql.size() && isWordChar(sql[pos]))
                ++pos;
            visit(Token::Kind::Word, start, pos);
        } else {
            ++pos;
            visit(Token::Kind::Symbol, start, pos);
        }
    }
}

QList<Token> tokenize(const QString& sql)
{
    QList<Token> tokens;
    scan(sql, [&](Token::Kind kind, qsizetype start, qsizetype end) {
        QString text;
        switch (kind) {
        case Token::Kind::String:
        case Token::Kind::QuotedName:
            text = unquoted(sql, start, end, sql[start] == u'[' ? QChar(u']') : sql[start]);
            break;
        case Token::Kind::Parameter:
            text = sql.mid(start + 1, end - start - 1);
            break;
        default:
            text = sql.mid(start, end - start);
            break;
        }
        tokens.append({ kind, text, int(start), int(end - start) });
    });
    return tokens;
}

bool isSymbol(const Token& token, char symbol)
{
    return token.kind == Token::Kind::Symbol && token.text == QLatin1Char(symbol);
}

bool isWord(const Token& token, const char* word)
{
    return token.kind == Token::Kind::Word
        && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isName(const Token& token)
{
    return token.kind == Token::Kind::Word || token.kind == Token::Kind::QuotedName;
}

// Reads the parts of a dotted name starting at tokens[i]; leaves i after it. "db..T" gives an
// empty part for the owner left out. Empty when there is no name.
QStringList readNameParts(const QList<Token>& tokens, qsizetype& i)
{
    QStringList parts;
    while (i < tokens.size() && isName(tokens[i])) {
        parts.append(tokens[i++].text);
        qsizetype dots = 0;
        while (i + dots < tokens.size() && isSymbol(tokens[i + dots], '.'))
            ++dots;
        if (dots == 0 || dots > 2 || i + dots >= tokens.size() || !isName(tokens[i + dots]))
            break;
        if (dots == 2)
            parts.append(QString());
        i += dots;
    }
    return parts;
}

QString readName(const QList<Token>& tokens, qsizetype& i)
{
    return readNameParts(tokens, i).join(u'.');
}

} // namespace

QList<ParameterMark> findParameters(const QString& sql)
{
    QList<ParameterMark> marks;
    if (!sql.contains(u':'))
        return marks;
    scan(sql, [&](Token::Kind kind, qsizetype start, qsizetype end) {
        if (kind == Token::Kind::Parameter)
            marks.append({ sql.mid(start + 1, end - start - 1), int(start), int(end - start) });
    });
    return marks;
}

QStringList parameterNames(const QString& sql)
{
    QStringList names;
    for (const ParameterMark& mark : findParameters(sql)) {
        if (!names.contains(mark.name, Qt::CaseInsensitive))
            names.append(mark.name);
    }
    return names;
}

QString firstTable(const QString& sql)
{
    const QList<Token> tokens = tokenize(sql);
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (isSymbol(tokens[i], '('))
            ++depth;
        else if (isSymbol(tokens[i], ')'))
            --depth;
        else if (depth == 0 && isWord(tokens[i], "FROM")) {
            ++i;
            return readName(tokens, i);
        }
    }
    return {};
}

std::optional<Call> parseCall(const QString& sql)
{
    const QList<Token> tokens = tokenize(sql);
    qsizetype i = 0;
    const auto at
        = [&](qsizetype index) -> const Token* { return index < tokens.size() ? &tokens[index] : nullptr; };
    const bool braced = at(i) && isSymbol(*at(i), '{');
    if (braced)
        ++i;
    Call call;
    if (at(i) && at(i)->kind == Token::Kind::Parameter && at(i + 1) && isSymbol(*at(i + 1), '=')) {
        call.returnName = at(i)->text;
        i += 2;
    }
    if (!at(i) || !isWord(*at(i), "CALL"))
        return std::nullopt;
    ++i;
    call.procedure = readName(tokens, i);
    if (call.procedure.isEmpty())
        return std::nullopt;
    if (at(i) && isSymbol(*at(i), '(')) {
        ++i;
        while (at(i) && !isSymbol(*at(i), ')')) {
            if (at(i)->kind != Token::Kind::Parameter)
                return std::nullopt;
            call.arguments.append(at(i)->text);
            ++i;
            if (at(i) && isSymbol(*at(i), ','))
                ++i;
            else if (!at(i) || !isSymbol(*at(i), ')'))
                return std::nullopt;
        }
        if (!at(i))
            return std::nullopt;
        ++i;
    }
    if (braced) {
        if (!at(i) || !isSymbol(*at(i), '}'))
            return std::nullopt;
        ++i;
    }
    if (i != tokens.size())
        return std::nullopt;
    return call;
}

QString callText(const Call& call)
{
    QString text = QStringLiteral("{");
    if (!call.returnName.isEmpty())
        text += u':' + call.returnName + QLatin1String(" = ");
    text += QLatin1String("CALL ") + call.procedure;
    if (!call.arguments.isEmpty()) {
        QStringList markers;
        for (const QString& argument : call.arguments)
            markers.append(u':' + argument);
        text += QLatin1String(" (") + markers.join(QLatin1String(", ")) + u')';
    }
    return text + u'}';
}

QString quoteName(const QString& name)
{
    QStringList parts = name.split(u'.');
    for (QString& part : parts) {
        // An empty part is the owner left out ("db..T"), and stays empty.
        if (!part.isEmpty())
            part = u'[' + part.replace(u']', QLatin1String("]]")) + u']';
    }
    return parts.join(u'.');
}

QString objectName(const QString& name)
{
    const QList<Token> tokens = tokenize(name);
    qsizetype i = 0;
    const QStringList parts = readNameParts(tokens, i);
    if (!parts.isEmpty() && i == tokens.size())
        return parts.last();
    // Not one name as a statement writes it (a name given without its brackets, "Odd]Name"):
    // the text after its last dot.
    return name.section(u'.', -1).trimmed();
}

} // namespace db::sqltext
