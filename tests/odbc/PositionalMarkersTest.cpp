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

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.sql; }

class NamedMarkers : public testing::TestWithParam<MarkerCase> { };

TEST_P(NamedMarkers, BecomePositionalInOrder)
{
    const auto result = toPositional(QString::fromUtf8(GetParam().sql));
    EXPECT_EQ(result.text.toStdString(), GetParam().positional);
    EXPECT_EQ(result.markers, GetParam().markers);
}

INSTANTIATE_TEST_SUITE_P(Table, NamedMarkers,
    testing::Values(
        MarkerCase { "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}", "{? = CALL ovsp_Logout (?)}",
            { "RETURN_VALUE", "LoginSessionKey" } },
        MarkerCase { "{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, :ErrorMessage, "
                     ":PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}",
            "{? = CALL ovsp_Login (?, ?, ?, ?, ?, ?, ?, ?)}",
            { "RETURN_VALUE", "UserName", "Password", "PasswordExpired", "ErrorMessage", "PrimaryLogin",
                "ModuleName", "ModuleVersion", "LoginSessionKey" } },
        MarkerCase { "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite",
            "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = ? AND Suite = ?", { "PerNo", "Suite" } },
        MarkerCase { "UPDATE Users SET a = :P, b = :p WHERE c = :P", "UPDATE Users SET a = ?, b = ? WHERE c = ?",
            { "P", "p", "P" } },
        MarkerCase { "SELECT ':x', N'it''s :y', \"col:z\", [a:b]]:c] FROM t WHERE d = :D",
            "SELECT ':x', N'it''s :y', \"col:z\", [a:b]]:c] FROM t WHERE d = ?", { "D" } },
        MarkerCase { "SELECT 1 -- :comment\nFROM t /* :a /* :nested */ :b */ WHERE x = :X",
            "SELECT 1 -- :comment\nFROM t /* :a /* :nested */ :b */ WHERE x = ?", { "X" } },
        MarkerCase { "SELECT geography::Point(1, 2, 4326), : , :1", "SELECT geography::Point(1, 2, 4326), : , ?",
            { "1" } },
        MarkerCase { "SELECT 'unterminated :x", "SELECT 'unterminated :x", {} },
        MarkerCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), ?, 'PRECISION') AS LENGTH", { "Field" } }));

struct DirectionCase {
    const char* what;
    const char* callText;
    QList<ArgumentDeclaration> arguments;
    QList<int> argumentOfMarker;
    QList<short> parameterTypes;
};

void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.what; }

class CallBindings : public testing::TestWithParam<DirectionCase> { };

TEST_P(CallBindings, FollowTheDeclaredDirections)
{
    const auto plan = planCall(QString::fromUtf8(GetParam().callText), GetParam().arguments);
    QList<int> arguments;
    QList<short> types;
    for (const auto& binding : plan.bindings) {
        arguments.append(binding.argument);
        types.append(binding.parameterType);
    }
    EXPECT_EQ(arguments, GetParam().argumentOfMarker);
    EXPECT_EQ(types, GetParam().parameterTypes);
}

using D = ArgumentDirection;

INSTANTIATE_TEST_SUITE_P(Table, CallBindings,
    testing::Values(
        DirectionCase { "login: result first, outputs in place",
            "{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, :ErrorMessage, "
            ":PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}",
            { { "RETURN_VALUE", D::Result }, { "UserName", D::Input }, { "Password", D::Input },
                { "PasswordExpired", D::InputOutput }, { "ErrorMessage", D::InputOutput },
                { "PrimaryLogin", D::Input }, { "ModuleName", D::Input }, { "ModuleVersion", D::Input },
                { "LoginSessionKey", D::InputOutput } },
            { 0, 1, 2, 3, 4, 5, 6, 7, 8 },
            { SQL_PARAM_OUTPUT, SQL_PARAM_INPUT, SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT, SQL_PARAM_INPUT_OUTPUT,
                SQL_PARAM_INPUT, SQL_PARAM_INPUT, SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT } },
        DirectionCase { "names match without regard to case, in the text's order",
            "{:Return_Value = CALL p (:b, :A)}",
            { { "a", D::Output }, { "RETURN_VALUE", D::Result }, { "B", D::Input } }, { 1, 2, 0 },
            { SQL_PARAM_OUTPUT, SQL_PARAM_INPUT, SQL_PARAM_OUTPUT } },
        DirectionCase { "a marker without a declaration is left unbound", "{CALL p (:a, :missing)}",
            { { "a", D::Input } }, { 0, -1 }, { SQL_PARAM_INPUT, 0 } }));

TEST(CallText, ForAProcedureGivenByName)
{
    const QList<ArgumentDeclaration> logout { { "RETURN_VALUE", D::Result }, { "LoginSessionKey", D::Input } };
    EXPECT_EQ(callTextFor("ovsp_Logout", logout).toStdString(), "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}");
    EXPECT_EQ(callTextFor("dbo.p", {}).toStdString(), "{CALL dbo.p}");
    EXPECT_EQ(planCall(callTextFor("ovsp_Logout", logout), logout).text.toStdString(), "{? = CALL ovsp_Logout (?)}");
}

} // namespace
