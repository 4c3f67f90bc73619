// ODBC binds parameters by position only: statements and stored-procedure call texts written with
// named markers (":Name") are sent with "?" in their place, and the values bound in marker order.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db::odbc {

struct PositionalStatement {
    // The text with every named marker replaced by "?".
    QString text;
    // The parameter name behind each "?", in order; a name used twice appears twice.
    QStringList markers;
};

// Replaces the markers of a statement or of a call text such as
// "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}", which becomes the ODBC call escape
// "{? = CALL ovsp_Logout (?)}". Text inside string literals, quoted or bracketed names and
// comments is left alone, and so is "::".
PositionalStatement toPositional(const QString& sql);

// How an argument of a stored procedure travels, as its declaration says.
enum class ArgumentDirection { Input, Output, InputOutput, Result };

struct ArgumentDeclaration {
    QString name;
    ArgumentDirection direction = ArgumentDirection::Input;
};

// One "?" of a call: the argument bound to it and the ODBC parameter type (SQL_PARAM_INPUT,
// SQL_PARAM_OUTPUT or SQL_PARAM_INPUT_OUTPUT).
struct MarkerBinding {
    int argument = -1;
    short parameterType = 0;
};

struct CallPlan {
    QString text;
    QList<MarkerBinding> bindings;
};

// Matches the markers of a call text to the declared arguments by name, without regard to case.
// A marker with no declared argument gets argument -1, for the caller to refuse.
CallPlan planCall(const QString& callText, const QList<ArgumentDeclaration>& arguments);

// The call text for a procedure given only by name, in the named form planCall reads:
// "{:RETURN_VALUE = CALL name (:a, :b)}" when a result is declared, one marker per other argument
// in declaration order.
QString callTextFor(const QString& procedureName, const QList<ArgumentDeclaration>& arguments);

} // namespace db::odbc
