#include "db/tsql/ObjectName.h"

#include "db/EDatabaseError.h"

namespace db::tsql {

namespace {

bool isSchemaPart(const Token& part)
{
    return part.value.isEmpty() || part.value.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString ObjectName::sqlite() const
{
    return isLocalTemporary() ? QStringLiteral("temp.") + quoteName(name) : quoteName(name);
}

NameChain readNameChain(const QList<Token>& tokens, qsizetype at)
{
    NameChain chain;
    chain.begin = at;
    chain.parts.append(tokens[at]);
    qsizetype i = at + 1;
    while (i + 1 < tokens.size() && tokens[i].isSymbol(QLatin1String("."))) {
        const Token& next = tokens[i + 1];
        if (next.isName()) {
            chain.parts.append(next);
            i += 2;
        } else if (next.isSymbol(QLatin1String("."))) {
            chain.parts.append(Token::quotedName(QString()));
            i += 1;
        } else if (next.isSymbol(QLatin1String("*"))) {
            chain.star = true;
            i += 2;
            break;
        } else {
            break;
        }
    }
    chain.end = i;
    // "db.dbo.T", "dbo.T.col", "db..T": the object follows the last schema part.
    for (qsizetype p = chain.parts.size() - 2; p >= 0; --p) {
        if (isSchemaPart(chain.parts[p])) {
            chain.objectPart = p + 1;
            if (p > 0)
                chain.database = chain.parts[p - 1].value;
            break;
        }
    }
    const QString object = chain.parts[chain.objectPart].value;
    if (chain.database.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0 && !object.startsWith(u'#'))
        throw EDatabaseError(QStringLiteral("Invalid object name 'tempdb.dbo.%1'.").arg(object));
    return chain;
}

// Read the way the server reads the argument of OBJECT_ID: parts split at dots outside brackets
// and double quotes, at most database.schema.object.
ObjectName parseObjectName(const QString& text)
{
    const EDatabaseError invalid(QStringLiteral("Invalid object name '%1'.").arg(text));
    QStringList parts { QString() };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            parts.append(QString());
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            for (++i;; ++i) {
                if (i >= text.size())
                    throw invalid;
                if (text[i] == close && !(i + 1 < text.size() && text[i + 1] == close))
                    break;
                if (text[i] == close)
                    ++i;
                parts.last().append(text[i]);
            }
        } else if (!c.isSpace()) {
            parts.last().append(c);
        }
    }
    if (parts.size() > 3 || parts.last().isEmpty())
        throw invalid;
    ObjectName name { parts.size() == 3 ? parts[0] : QString(), parts.last() };
    if (parts.size() >= 2 && !isSchemaPart(Token::quotedName(parts[parts.size() - 2])))
        throw invalid;
    if (name.database.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0
        && !name.name.startsWith(u'#'))
        throw invalid;
    return name;
}

} // namespace db::tsql
