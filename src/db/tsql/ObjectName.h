// Table and routine names as T-SQL writes them ([db].[dbo].[T], dbo.T, db..T, ##T, #T) and the
// SQLite name each stands for.
#pragma once

#include "db/tsql/Token.h"

#include <QList>

namespace db::tsql {

struct ObjectName {
    // The database part when the text gave one (the engine holds one database and ignores it,
    // except "tempdb", which must hold a temporary table).
    QString database;
    // The object's own name, without quotes.
    QString name;

    // ##name: seen by every connection, owned by the one that created it.
    bool isGlobalTemporary() const { return name.startsWith(QLatin1String("##")); }
    // #name: private to the connection that created it.
    bool isLocalTemporary() const { return name.startsWith(u'#') && !isGlobalTemporary(); }
    // The SQLite text naming the table: "name", or temp."#name" for a local temporary table.
    QString sqlite() const;
};

// Parses a name from text such as the argument of OBJECT_ID('dbo.Users') or a global temporary
// table's name. Raises EDatabaseError when the text is not one name.
ObjectName parseObjectName(const QString& text);

// A dotted chain of names in a token list: "a.b.c", "a..c", "T.*".
struct NameChain {
    qsizetype begin = 0; // index of its first token
    qsizetype end = 0; // index after its last token
    QList<Token> parts; // an empty part stands for ".." (the default schema)
    bool star = false; // ends in ".*"
    // Index of the part that is the object once "db.dbo." or "db.." is taken off: the parts
    // before it are the database and schema.
    qsizetype objectPart = 0;
    QString database;
};

// Reads the chain starting at tokens[at], which must be a name. Raises EDatabaseError for a
// chain naming a table of "tempdb" that is not temporary.
NameChain readNameChain(const QList<Token>& tokens, qsizetype at);

} // namespace db::tsql
