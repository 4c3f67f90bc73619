#include "db/tsql/Tokenizer.h"

#include "db/EDatabaseError.h"

namespace db::tsql {

namespace {

bool startsName(QChar c)
{
    return c.isLetter() || c.isSurrogate() || c == u'_' || c == u'#';
}

bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c.isSurrogate() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Shortens text for an error message the way the server does.
QString excerpt(const QString& text)
{
    return text.left(100);
}

class Scanner {
public:
    explicit Scanner(const QString& text)
        : text_(text)
    {
    }

    QList<Token> run()
    {
        tokens_.reserve(text_.size() / 4);
        while (skipBlanksAndComments(), pos_ < text_.size())
            tokens_.append(next());
        return tokens_;
    }

private:
    QChar at(qsizetype i) const { return i < text_.size() ? text_[i] : QChar(); }

    void skipBlanksAndComments()
    {
        for (;;) {
            const QChar c = at(pos_);
            if (c.isSpace()) {
                ++pos_;
            } else if (c == u'-' && at(pos_ + 1) == u'-') {
                while (pos_ < text_.size() && text_[pos_] != u'\n')
                    ++pos_;
            } else if (c == u'/' && at(pos_ + 1) == u'*') {
                skipBlockComment();
            } else {
                return;
            }
            spaced_ = true;
        }
    }

    // Block comments nest, as the server reads them.
    void skipBlockComment()
    {
        int depth = 0;
        while (pos_ < text_.size()) {
            if (at(pos_) == u'/' && at(pos_ + 1) == u'*') {
                ++depth;
                pos_ += 2;
            } else if (at(pos_) == u'*' && at(pos_ + 1) == u'/') {
                pos_ += 2;
                if (--depth == 0)
                    return;
            } else {
                ++pos_;
            }
        }
        throw EDatabaseError(QStringLiteral("Missing end comment mark '*/'."));
    }

    Token make(Token::Kind kind, QString value, qsizetype start)
    {
        Token token { kind, std::move(value), start, spaced_ || tokens_.isEmpty() };
        spaced_ = false;
        return token;
    }

    // Text up to the closing character; the closing character written twice stands for itself.
    QString quoted(QChar close)
    {
        QString value;
        for (qsizetype from = pos_;;) {
            const qsizetype end = text_.indexOf(close, from);
            if (end < 0) {
                value.append(QStringView(text_).mid(from));
                throw EDatabaseError(
                    QStringLiteral("Unclosed quotation mark after the character string '%1'.")
                        .arg(excerpt(value)));
            }
            value.append(QStringView(text_).mid(from, end - from));
            if (at(end + 1) != close) {
                pos_ = end + 1;
                return value;
            }
            value.append(close);
            from = end + 2;
        }
    }

    Token next()
    {
        const qsizetype start = pos_;
        const QChar c = text_[pos_];
        if ((c == u'N' || c == u'n') && at(pos_ + 1) == u'\'') {
            pos_ += 2;
            return make(Token::Kind::String, quoted(u'\''), start);
        }
        if (c == u'\'') {
            ++pos_;
            return make(Token::Kind::String, quoted(u'\''), start);
        }
        if (c == u'[') {
            ++pos_;
            return make(Token::Kind::QuotedName, quoted(u']'), start);
        }
        if (c == u'"') {
            ++pos_;
            return make(Token::Kind::QuotedName, quoted(u'"'), start);
        }
        if (c == u'0' && (at(pos_ + 1) == u'x' || at(pos_ + 1) == u'X')) {
            pos_ += 2;
            while (isHexDigit(at(pos_)))
                ++pos_;
            return make(Token::Kind::Binary, text_.mid(start + 2, pos_ - start - 2), start);
        }
        if (c.isDigit() || (c == u'.' && at(pos_ + 1).isDigit()))
            return number(start);
        if (c == u'@') {
            ++pos_;
            while (continuesName(at(pos_)))
                ++pos_;
            return make(Token::Kind::Variable, text_.mid(start, pos_ - start), start);
        }
        if (c == u':' && startsName(at(pos_ + 1))) {
            ++pos_;
            while (continuesName(at(pos_)))
                ++pos_;
            return make(Token::Kind::Parameter, text_.mid(start + 1, pos_ - start - 1), start);
        }
        if (startsName(c)) {
            while (continuesName(at(pos_)))
                ++pos_;
            return make(Token::Kind::Word, text_.mid(start, pos_ - start), start);
        }
        return symbol(start);
    }

    Token number(qsizetype start)
    {
        while (at(pos_).isDigit())
            ++pos_;
        if (at(pos_) == u'.') {
            ++pos_;
            while (at(pos_).isDigit())
                ++pos_;
        }
        if ((at(pos_) == u'e' || at(pos_) == u'E')
            && (at(pos_ + 1).isDigit()
                || ((at(pos_ + 1) == u'+' || at(pos_ + 1) == u'-') && at(pos_ + 2).isDigit()))) {
            pos_ += 2;
            while (at(pos_).isDigit())
                ++pos_;
        }
        return make(Token::Kind::Number, text_.mid(start, pos_ - start), start);
    }

    Token symbol(qsizetype start)
    {
        static const QStringList pairs { QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
            QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>"), QStringLiteral("::"),
            QStringLiteral("||") };
        const QStringView two = QStringView(text_).mid(pos_, 2);
        pos_ += two.size() == 2 && pairs.contains(two) ? 2 : 1;
        return make(Token::Kind::Symbol, text_.mid(start, pos_ - start), start);
    }

    const QString& text_;
    qsizetype pos_ = 0;
    bool spaced_ = false;
    QList<Token> tokens_;
};

} // namespace

QList<Token> tokenize(const QString& text)
{
    return Scanner(text).run();
}

QString quoteName(const QString& name)
{
    QString quotedName = name;
    quotedName.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quotedName + u'"';
}

QString quoteString(const QString& text)
{
    QString literal = text;
    literal.replace(u'\'', QStringLiteral("''"));
    return u'\'' + literal + u'\'';
}

QString renderToken(const Token& token)
{
    switch (token.kind) {
    case Token::Kind::QuotedName:
        return quoteName(token.value);
    case Token::Kind::String:
        return quoteString(token.value);
    case Token::Kind::Binary:
        return QStringLiteral("X'%1'").arg(token.value.size() % 2 ? u'0' + token.value : token.value);
    case Token::Kind::Parameter:
        return u':' + token.value;
    default:
        return token.value;
    }
}

} // namespace db::tsql
