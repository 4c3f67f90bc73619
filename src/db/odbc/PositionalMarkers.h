// ODBC binds parameters by position only: statements written with named markers (":Name") are
// sent with "?" in their place, and a stored procedure is called through the ODBC call escape.
#pragma once

#include "db/DataTypes.h"

#include <QString>
#include <QStringList>

namespace db::odbc {

struct PositionalStatement {
    // The text with every named marker replaced by "?".
    QString text;
    // The parameter name behind each "?", in order; a name used twice appears twice.
    QStringList markers;
};

// Replaces the markers the way the client layer finds them: text inside string literals, quoted
// or bracketed names and comments is left alone. A call text such as
// "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}" becomes "{? = CALL ovsp_Logout (?)}".
PositionalStatement toPositional(const QString& sql);

// The ODBC call escape for a procedure and the number of its arguments:
// "{? = CALL name (?, ?)}". The first marker takes the return value, which every SQL Server
// procedure has.
QString odbcCallText(const QString& procedure, qsizetype argumentCount);

// The ODBC parameter type (SQL_PARAM_INPUT, SQL_PARAM_OUTPUT, SQL_PARAM_INPUT_OUTPUT) an argument
// of that direction is bound as.
short odbcParameterType(ParamDirection direction);

} // namespace db::odbc
