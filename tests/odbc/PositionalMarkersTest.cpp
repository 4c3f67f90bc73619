#include "db/odbc/PositionalMarkers.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

using namespace db::odbc;

namespace {

struct MarkerCase {
    const char* sql;
    const char* positional;
    QStringList markers;
};

void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << c.sql;
}

class NamedMarkers : public testing::TestWithParam<MarkerCase> { };

TEST_P(NamedMarkers, BecomePositionalInOrder)
{
    const auto result = toPositional(QString::fromUtf8(GetParam().sql));
    EXPECT_EQ(result.text.toStdString(), GetParam().positional);
    EXPECT_EQ(result.markers, GetParam().markers);
}

INSTANTIATE_TEST_SUITE_P(Table, NamedMarkers,
    testing::Values(MarkerCase { "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}",
                        "{? = CALL ovsp_Logout (?)}", { "RETURN_VALUE", "LoginSessionKey" } },
        MarkerCase {
            "{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, :ErrorMessage, "
            ":PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}",
            "{? = CALL ovsp_Login (?, ?, ?, ?, ?, ?, ?, ?)}",
            { "RETURN_VALUE", "UserName", "Password", "PasswordExpired", "ErrorMessage", "PrimaryLogin",
                "ModuleName", "ModuleVersion", "LoginSessionKey" } },
        MarkerCase { "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite",
            "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = ? AND Suite = ?", { "PerNo", "Suite" } },
        MarkerCase { "UPDATE Users SET a = :P, b = :p WHERE c = :P",
            "UPDATE Users SET a = ?, b = ? WHERE c = ?", { "P", "p", "P" } },
        MarkerCase { "SELECT ':x', N'it''s :y', \"col:z\", [a:b]]:c] FROM t WHERE d = :D",
            "SELECT ':x', N'it''s :y', \"col:z\", [a:b]]:c] FROM t WHERE d = ?", { "D" } },
        MarkerCase { "SELECT 1 -- :comment\nFROM t /* :a /* :nested */ :b */ WHERE x = :X",
            "SELECT 1 -- :comment\nFROM t /* :a /* :nested */ :b */ WHERE x = ?", { "X" } },
        MarkerCase { "SELECT 'unterminated :x", "SELECT 'unterminated :x", {} },
        MarkerCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), ?, 'PRECISION') AS LENGTH", { "Field" } }));

struct CallCase {
    const char* procedure;
    qsizetype arguments;
    const char* odbc;
};

void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.odbc;
}

class CallEscape : public testing::TestWithParam<CallCase> { };

TEST_P(CallEscape, ReturnValueFirstThenOneMarkerPerArgument)
{
    EXPECT_EQ(odbcCallText(QString::fromUtf8(GetParam().procedure), GetParam().arguments).toStdString(),
        GetParam().odbc);
}

INSTANTIATE_TEST_SUITE_P(Table, CallEscape,
    testing::Values(CallCase { "ovsp_Login", 8, "{? = CALL ovsp_Login (?, ?, ?, ?, ?, ?, ?, ?)}" },
        CallCase { "ovsp_Logout", 1, "{? = CALL ovsp_Logout (?)}" },
        CallCase {
            "dbo.ovsp_CheckPasswordStrength", 3, "{? = CALL dbo.ovsp_CheckPasswordStrength (?, ?, ?)}" },
        CallCase { "[dbo].[Tidy]", 0, "{? = CALL [dbo].[Tidy]}" }));

TEST(CallEscape, DirectionsBindAsTheServerReadsThem)
{
    using db::ParamDirection;
    const std::pair<ParamDirection, short> table[] = {
        { ParamDirection::Input, SQL_PARAM_INPUT },
        { ParamDirection::Output, SQL_PARAM_OUTPUT },
        { ParamDirection::InputOutput, SQL_PARAM_INPUT_OUTPUT },
        { ParamDirection::Result, SQL_PARAM_OUTPUT },
    };
    for (const auto& [direction, type] : table)
        EXPECT_EQ(odbcParameterType(direction), type) << int(direction);
}

} // namespace
