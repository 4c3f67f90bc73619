#include "db/tsql/TableDefinition.h"

#include "db/EDatabaseError.h"
#include "db/tsql/Catalog.h"
#include "db/tsql/ColumnType.h"
#include "db/tsql/Expressions.h"
#include "db/tsql/QueryTranslator.h"

#include <optional>

namespace db::tsql {

namespace {

// Holds its own (shared) copy of the tokens, so a reader over a group's inside outlives the
// temporary list it was made from.
class Reader {
public:
    explicit Reader(QList<Token> tokens)
        : tokens_(std::move(tokens))
    {
    }

    bool atEnd() const { return at_ >= tokens_.size(); }
    const Token& peek() const
    {
        if (atEnd())
            fail();
        return tokens_[at_];
    }
    bool peekWord(const char* word) const { return !atEnd() && tokens_[at_].isWord(QLatin1String(word)); }
    bool peekSymbol(const char* symbol) const
    {
        return !atEnd() && tokens_[at_].isSymbol(QLatin1String(symbol));
    }
    Token take()
    {
        const Token token = peek();
        ++at_;
        return token;
    }
    bool takeWord(const char* word)
    {
        if (!peekWord(word))
            return false;
        ++at_;
        return true;
    }
    bool takeSymbol(const char* symbol)
    {
        if (!peekSymbol(symbol))
            return false;
        ++at_;
        return true;
    }
    void expectWord(const char* word)
    {
        if (!takeWord(word))
            fail();
    }
    void expectSymbol(const char* symbol)
    {
        if (!takeSymbol(symbol))
            fail();
    }
    QString name()
    {
        if (!peek().isName())
            fail();
        return take().value;
    }
    // The tokens inside the parentheses that start here, which are consumed with them.
    QList<Token> group()
    {
        if (!peekSymbol("("))
            fail();
        const qsizetype close = closingParenthesis(tokens_, at_);
        const QList<Token> inside = tokens_.mid(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return inside;
    }
    qint64 integer()
    {
        const bool negative = takeSymbol("-");
        if (peek().kind != Token::Kind::Number)
            fail();
        bool ok = false;
        const qint64 value = take().value.toLongLong(&ok);
        if (!ok)
            fail(at_ - 1);
        return negative ? -value : value;
    }
    NameChain chain()
    {
        if (!peek().isName())
            fail();
        const NameChain found = readNameChain(tokens_, at_);
        at_ = found.end;
        return found;
    }
    [[noreturn]] void fail() const { throwSyntaxError(tokens_, at_); }
    [[noreturn]] void fail(qsizetype at) const { throwSyntaxError(tokens_, at); }

private:
    QList<Token> tokens_;
    qsizetype at_ = 0;
};

QString expression(const QList<Token>& tokens)
{
    return renderTokens(translateQuery(tokens, Catalog()).tokens);
}

ObjectName objectName(const NameChain& chain, const Reader& reader)
{
    if (chain.star || chain.objectPart != chain.parts.size() - 1)
        reader.fail();
    return { chain.database, chain.parts.last().value };
}

QString collationFor(const QString& serverCollation)
{
    const QString upper = serverCollation.toUpper();
    return upper.contains(QLatin1String("_CS")) || upper.contains(QLatin1String("_BIN"))
        ? QStringLiteral("BINARY")
        : QString::fromLatin1(collationName);
}

struct Column {
    QString name;
    std::optional<ColumnType> type;
    QString collation;
    QStringList constraints;
    bool notNull = false;
    bool primaryKey = false;
    bool identity = false;
    qint64 seed = 1;
};

class TableParser {
public:
    explicit TableParser(const QList<Token>& tokens)
        : in_(tokens)
    {
    }

    TableDefinition run()
    {
        in_.expectWord("CREATE");
        in_.expectWord("TABLE");
        table_.name = objectName(in_.chain(), in_);
        in_.expectSymbol("(");
        do {
            element();
        } while (in_.takeSymbol(","));
        in_.expectSymbol(")");
        tableOptions();
        if (!in_.atEnd())
            in_.fail();
        settleIdentity();
        build();
        return table_;
    }

private:
    void element()
    {
        if (in_.peekWord("CONSTRAINT") || in_.peekWord("PRIMARY") || in_.peekWord("UNIQUE")
            || in_.peekWord("CHECK") || in_.peekWord("FOREIGN"))
            tableConstraint();
        else
            column();
    }

    QString constraintName()
    {
        return in_.takeWord("CONSTRAINT") ? QStringLiteral("CONSTRAINT %1 ").arg(quoteName(in_.name()))
                                          : QString();
    }

    void skipIndexKind() { in_.takeWord("CLUSTERED") || in_.takeWord("NONCLUSTERED"); }

    // WITH (index options) and ON filegroup after a key: storage matters that SQLite has no use for.
    void skipIndexStorage()
    {
        if (in_.takeWord("WITH"))
            in_.group();
        if (in_.takeWord("ON"))
            in_.name();
    }

    QStringList columnList()
    {
        QStringList columns;
        Reader list(in_.group());
        do {
            QString column = quoteName(list.name());
            if (list.takeWord("ASC"))
                column += QStringLiteral(" ASC");
            else if (list.takeWord("DESC"))
                column += QStringLiteral(" DESC");
            columns.append(column);
        } while (list.takeSymbol(","));
        if (!list.atEnd())
            list.fail();
        return columns;
    }

    static QString bareName(const QString& quotedColumn)
    {
        return quotedColumn.section(u'"', 1, -2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }

    QString references()
    {
        in_.expectWord("REFERENCES");
        QString text = QStringLiteral("REFERENCES %1").arg(objectName(in_.chain(), in_).sqlite());
        if (in_.peekSymbol("("))
            text += QStringLiteral(" (%1)").arg(columnList().join(QStringLiteral(", ")));
        while (in_.peekWord("ON") || in_.peekWord("NOT")) {
            if (in_.takeWord("NOT")) {
                in_.expectWord("FOR");
                in_.expectWord("REPLICATION");
                continue;
            }
            in_.expectWord("ON");
            const QString event = in_.takeWord("DELETE")
                ? QStringLiteral("DELETE")
                : (in_.expectWord("UPDATE"), QStringLiteral("UPDATE"));
            QString action;
            if (in_.takeWord("CASCADE")) {
                action = QStringLiteral("CASCADE");
            } else if (in_.takeWord("NO")) {
                in_.expectWord("ACTION");
                action = QStringLiteral("NO ACTION");
            } else {
                in_.expectWord("SET");
                action = in_.takeWord("NULL") ? QStringLiteral("SET NULL")
                                              : (in_.expectWord("DEFAULT"), QStringLiteral("SET DEFAULT"));
            }
            text += QStringLiteral(" ON %1 %2").arg(event, action);
        }
        return text;
    }

    void tableConstraint()
    {
        const QString name = constraintName();
        if (in_.takeWord("PRIMARY")) {
            in_.expectWord("KEY");
            skipIndexKind();
            const QStringList columns = columnList();
            skipIndexStorage();
            for (const QString& column : columns)
                primaryKeyColumns_.append(bareName(column.section(u' ', 0, 0)));
            primaryKey_ = name + QStringLiteral("PRIMARY KEY (%1)").arg(columns.join(QStringLiteral(", ")));
            return;
        }
        if (in_.takeWord("UNIQUE")) {
            skipIndexKind();
            const QStringList columns = columnList();
            skipIndexStorage();
            constraints_.append(name + QStringLiteral("UNIQUE (%1)").arg(columns.join(QStringLiteral(", "))));
            return;
        }
        if (in_.takeWord("CHECK")) {
            constraints_.append(name + QStringLiteral("CHECK (%1)").arg(expression(in_.group())));
            return;
        }
        in_.expectWord("FOREIGN");
        in_.expectWord("KEY");
        const QStringList columns = columnList();
        constraints_.append(name
            + QStringLiteral("FOREIGN KEY (%1) %2").arg(columns.join(QStringLiteral(", ")), references()));
    }

    void column()
    {
        Column column;
        column.name = in_.name();
        if (in_.peekWord("AS"))
            throw EDatabaseError(QStringLiteral("The embedded engine does not accept computed columns."));
        const QString typeName = in_.name();
        QList<qint64> arguments;
        if (in_.peekSymbol("(")) {
            Reader list(in_.group());
            do {
                arguments.append(list.takeWord("MAX") ? ColumnType::max : list.integer());
            } while (list.takeSymbol(","));
            if (!list.atEnd())
                list.fail();
        }
        column.type = ColumnType::declare(typeName, arguments);
        if (column.type->isText())
            column.collation = QString::fromLatin1(collationName);
        columnConstraints(column);
        columns_.append(column);
    }

    void columnConstraints(Column& column)
    {
        while (!in_.atEnd() && !in_.peekSymbol(",") && !in_.peekSymbol(")")) {
            const QString name = constraintName();
            if (in_.takeWord("NULL")) {
                continue;
            } else if (in_.takeWord("NOT")) {
                if (in_.takeWord("FOR")) {
                    in_.expectWord("REPLICATION");
                    continue;
                }
                in_.expectWord("NULL");
                column.notNull = true;
            } else if (in_.takeWord("PRIMARY")) {
                in_.expectWord("KEY");
                skipIndexKind();
                column.primaryKey = true;
                primaryKeyColumns_.append(column.name);
                const QString order
                    = in_.takeWord("DESC") ? QStringLiteral(" DESC") : (in_.takeWord("ASC"), QString());
                skipIndexStorage();
                primaryKey_ = name + QStringLiteral("PRIMARY KEY (%1%2)").arg(quoteName(column.name), order);
            } else if (in_.takeWord("UNIQUE")) {
                skipIndexKind();
                skipIndexStorage();
                column.constraints.append(name + QStringLiteral("UNIQUE"));
            } else if (in_.takeWord("IDENTITY")) {
                identity(column);
            } else if (in_.takeWord("DEFAULT")) {
                // Fitted as any value the column is given: SQLite puts a default in as it stands.
                const QList<Token> value = translateQuery(defaultValue(), Catalog()).tokens;
                column.constraints.append(name
                    + QStringLiteral("DEFAULT (%1)")
                          .arg(renderTokens(fittedTo(value, *column.type, table_.name.name, column.name))));
            } else if (in_.takeWord("CHECK")) {
                column.constraints.append(name + QStringLiteral("CHECK (%1)").arg(expression(in_.group())));
            } else if (in_.peekWord("REFERENCES") || in_.takeWord("FOREIGN")) {
                if (!in_.peekWord("REFERENCES"))
                    in_.expectWord("KEY");
                column.constraints.append(name + references());
            } else if (in_.takeWord("COLLATE")) {
                column.collation = collationFor(in_.name());
            } else if (in_.takeWord("ROWGUIDCOL") || in_.takeWord("SPARSE")) {
                continue;
            } else {
                in_.fail();
            }
        }
    }

    void identity(Column& column)
    {
        if (!column.type->isInteger())
            throw EDatabaseError(
                QStringLiteral("Identity column '%1' must be of an integer data type.").arg(column.name));
        column.identity = true;
        if (in_.peekSymbol("(")) {
            Reader list(in_.group());
            column.seed = list.integer();
            list.expectSymbol(",");
            if (list.integer() != 1)
                throw EDatabaseError(
                    QStringLiteral("The embedded engine accepts IDENTITY only with an increment of 1."));
            if (!list.atEnd())
                list.fail();
        }
    }

    // DEFAULT 0, DEFAULT -1, DEFAULT 'x', DEFAULT GETDATE(), DEFAULT (expression).
    QList<Token> defaultValue()
    {
        if (in_.peekSymbol("("))
            return in_.group();
        QList<Token> value;
        if (in_.peekSymbol("-") || in_.peekSymbol("+"))
            value.append(in_.take());
        const Token token = in_.take();
        value.append(token);
        if (token.kind == Token::Kind::Word && in_.peekSymbol("(")) {
            value.append(Token::symbol(QStringLiteral("(")));
            value.append(in_.group());
            value.append(Token::symbol(QStringLiteral(")")));
        }
        return value;
    }

    void tableOptions()
    {
        for (;;) {
            if (in_.takeWord("ON") || in_.takeWord("TEXTIMAGE_ON"))
                in_.name();
            else if (in_.takeWord("WITH"))
                in_.group();
            else
                return;
        }
    }

    // An identity column becomes SQLite's own counter, which only the primary key can be.
    void settleIdentity()
    {
        for (Column& column : columns_) {
            if (!column.identity)
                continue;
            const bool onlyKey = primaryKeyColumns_.isEmpty()
                || (primaryKeyColumns_.size() == 1
                    && primaryKeyColumns_.first().compare(column.name, Qt::CaseInsensitive) == 0);
            if (!onlyKey)
                throw EDatabaseError(QStringLiteral(
                    "The embedded engine accepts an IDENTITY column only as the table's whole primary key."));
            primaryKey_.clear();
            primaryKeyColumns_ = { column.name };
        }
    }

    bool isKeyColumn(const Column& column) const
    {
        return primaryKeyColumns_.contains(column.name, Qt::CaseInsensitive);
    }

    QString columnText(const Column& column) const
    {
        QString text = quoteName(column.name) + u' ';
        if (column.identity)
            return text + QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL ")
                + column.constraints.join(u' ');
        text += column.type->declared();
        if (!column.collation.isEmpty())
            text += QStringLiteral(" COLLATE ") + column.collation;
        if (column.notNull || isKeyColumn(column))
            text += QStringLiteral(" NOT NULL");
        for (const QString& constraint : column.constraints)
            text += u' ' + constraint;
        return text;
    }

    void build()
    {
        const ObjectName& name = table_.name;
        const QString table = quoteName(name.name);
        const bool local = name.isLocalTemporary();
        QStringList elements;
        for (const Column& column : std::as_const(columns_))
            elements.append(columnText(column));
        if (!primaryKey_.isEmpty())
            elements.append(primaryKey_);
        elements.append(constraints_);
        table_.statements.append(QStringLiteral("CREATE %1TABLE %2 (%3)")
                                     .arg(local ? QStringLiteral("TEMP ") : QString(), table,
                                         elements.join(QStringLiteral(", "))));
        for (const Column& column : std::as_const(columns_)) {
            if (column.identity && column.seed != 1)
                table_.statements.append(
                    QStringLiteral("INSERT INTO %1sqlite_sequence (name, seq) VALUES (%2, %3)")
                        .arg(local ? QStringLiteral("temp.") : QString(), quoteString(name.name),
                            QString::number(column.seed - 1)));
        }
    }

    Reader in_;
    TableDefinition table_;
    QList<Column> columns_;
    QString primaryKey_;
    QStringList primaryKeyColumns_;
    QStringList constraints_;
};

} // namespace

TableDefinition translateCreateTable(const QList<Token>& tokens)
{
    return TableParser(tokens).run();
}

} // namespace db::tsql
