#include "db/tsql/ObjectName.h"

#include "db/EDatabaseError.h"
#include "db/tsql/Tokenizer.h"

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

ObjectName parseObjectName(const QString& text)
{
    const QList<Token> tokens = tokenize(text);
    if (tokens.isEmpty() || !tokens[0].isName())
        throw EDatabaseError(QStringLiteral("Invalid object name '%1'.").arg(text));
    const NameChain chain = readNameChain(tokens, 0);
    if (chain.end != tokens.size() || chain.star || chain.objectPart != chain.parts.size() - 1)
        throw EDatabaseError(QStringLiteral("Invalid object name '%1'.").arg(text));
    return { chain.database, chain.parts.last().value };
}

} // namespace db::tsql
