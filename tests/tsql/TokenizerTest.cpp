#include "db/tsql/Tokenizer.h"

#include "db/EDatabaseError.h"

#include <gtest/gtest.h>

using db::tsql::Token;
using db::tsql::tokenize;

namespace {

QString describe(const QList<Token>& tokens)
{
    static const char kinds[] = { 'W', 'V', 'Q', 'S', 'N', 'B', 'P', 'Y' };
    QStringList parts;
    for (const Token& token : tokens)
        parts.append(QStringLiteral("%1:%2").arg(QChar::fromLatin1(kinds[int(token.kind)]), token.value));
    return parts.join(QStringLiteral(" | "));
}

struct TokenCase {
    const char* text;
    const char* tokens; // kind:value, W word, V variable, Q quoted name, S string, N number, B binary, P
                        // parameter, Y symbol
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.text;
}

class TokenizerCases : public ::testing::TestWithParam<TokenCase> { };

TEST_P(TokenizerCases, SplitsAsTheServerReads)
{
    EXPECT_EQ(describe(tokenize(QString::fromUtf8(GetParam().text))), QString::fromUtf8(GetParam().tokens));
}

INSTANTIATE_TEST_SUITE_P(Tokens, TokenizerCases,
    ::testing::Values(TokenCase { "SELECT * FROM Users", "W:SELECT | Y:* | W:FROM | W:Users" },
        TokenCase { "WHERE ProgramID = 'Cfg'", "W:WHERE | W:ProgramID | Y:= | S:Cfg" },
        TokenCase { "'it''s'", "S:it's" }, TokenCase { "N'Ünïcode'", "S:Ünïcode" },
        TokenCase { "n'x' N 'y'", "S:x | W:N | S:y" },
        TokenCase { "'SELECT -- not a comment /* nor this */ [x] (readuncommitted); DROP'",
            "S:SELECT -- not a comment /* nor this */ [x] (readuncommitted); DROP" },
        TokenCase { "[PRIMARY] [a]]b] [with space]", "Q:PRIMARY | Q:a]b | Q:with space" },
        TokenCase { "\"quoted\"\"name\"", "Q:quoted\"name" },
        TokenCase { "[tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]",
            "Q:tempdb | Y:. | Q:dbo | Y:. | Q:##LOCK-MAST.UAMODULES.K" },
        TokenCase { "[it's]", "Q:it's" },
        TokenCase {
            "x = :UserName AND y=:Old_KEY", "W:x | Y:= | P:UserName | W:AND | W:y | Y:= | P:Old_KEY" },
        TokenCase { "':NotAParameter'", "S::NotAParameter" },
        TokenCase { "@@ROWCOUNT @local", "V:@@ROWCOUNT | V:@local" },
        TokenCase { "SELECT /* 000042-000000 */ /* [ApplicationVersion] */ a", "W:SELECT | W:a" },
        TokenCase { "a -- comment 'with quote\nb", "W:a | W:b" },
        TokenCase { "/* outer /* nested */ still comment */ c", "W:c" },
        TokenCase { "12 1.5 .5 2e3 0x1F", "N:12 | N:1.5 | N:.5 | N:2e3 | B:1F" },
        TokenCase { "a<>b!=c<=d>=e", "W:a | Y:<> | W:b | Y:!= | W:c | Y:<= | W:d | Y:>= | W:e" },
        TokenCase { "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}",
            "Y:{ | P:RETURN_VALUE | Y:= | W:CALL | W:ovsp_Logout | Y:( | P:LoginSessionKey | Y:) | Y:}" },
        TokenCase { "##LOCK", "W:##LOCK" }, TokenCase { "", "" }, TokenCase { "  -- only a comment", "" }));

TEST(Tokenizer, RecordsWhereBlanksStood)
{
    const QList<Token> tokens = tokenize(QStringLiteral("f(a, b)/*c*/x"));
    QList<bool> spaced;
    for (const Token& token : tokens)
        spaced.append(token.spaced);
    EXPECT_EQ(spaced, (QList<bool> { true, false, false, false, true, false, true }));
}

struct BrokenCase {
    const char* text;
    const char* message;
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.text;
}

class UnclosedText : public ::testing::TestWithParam<BrokenCase> { };

TEST_P(UnclosedText, IsAnErrorNotATruncatedStatement)
{
    try {
        tokenize(QString::fromUtf8(GetParam().text));
        FAIL() << "no error for " << GetParam().text;
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Tokens, UnclosedText,
    ::testing::Values(
        BrokenCase { "SELECT 'abc", "Unclosed quotation mark after the character string 'abc'." },
        BrokenCase { "SELECT 'it''s", "Unclosed quotation mark after the character string 'it's'." },
        BrokenCase { "SELECT [abc", "Unclosed quotation mark after the character string 'abc'." },
        BrokenCase { "SELECT \"abc", "Unclosed quotation mark after the character string 'abc'." },
        BrokenCase { "SELECT 1 /* open", "Missing end comment mark '*/'." },
        BrokenCase { "SELECT 1 /* a /* b */", "Missing end comment mark '*/'." }));

} // namespace
