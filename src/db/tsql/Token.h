// One lexical unit of T-SQL text: what it is, its decoded value and where it stood.
#pragma once

#include <QString>

namespace db::tsql {

struct Token {
    enum class Kind {
        Word, // keyword or bare identifier: SELECT, Users, fnov_CheckPassword
        Variable, // @name or @@name
        QuotedName, // [name] or "name"; value holds the name without quotes or escapes
        String, // 'text' or N'text'; value holds the text without quotes or escapes
        Number, // 12, 1.5, 2e3
        Binary, // 0x1F; value holds the hexadecimal digits
        Parameter, // :Name; value holds Name
        Symbol, // operators and punctuation: ( ) , . ; = <> <= >= != + - * / % { } ...
    };

    Kind kind = Kind::Symbol;
    QString value;
    // Offset of the token in the text it came from (-1 for a token the translator made).
    qsizetype position = -1;
    // Whether blanks, line breaks or a comment stood before it, so output keeps the same spacing.
    bool spaced = true;

    bool isWord(QLatin1StringView word) const
    {
        return kind == Kind::Word && value.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QLatin1StringView symbol) const { return kind == Kind::Symbol && value == symbol; }
    // A name: a bare word or a quoted name.
    bool isName() const { return kind == Kind::Word || kind == Kind::QuotedName; }

    static Token word(const QString& text, bool spaced = true) { return { Kind::Word, text, -1, spaced }; }
    static Token symbol(const QString& text, bool spaced = false)
    {
        return { Kind::Symbol, text, -1, spaced };
    }
    static Token quotedName(const QString& name, bool spaced = true)
    {
        return { Kind::QuotedName, name, -1, spaced };
    }
};

// SQLite text of one token: names in double quotes and literals re-quoted from their values, so
// no value can ever end its quotes early.
QString renderToken(const Token& token);
// A name as a SQLite quoted identifier.
QString quoteName(const QString& name);
// Text as a SQLite string literal.
QString quoteString(const QString& text);

} // namespace db::tsql
