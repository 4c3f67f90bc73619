#include "db/odbc/PositionalMarkers.h"

#include "db/SqlText.h"

#include <sql.h>
#include <sqlext.h>

namespace db::odbc {

PositionalStatement toPositional(const QString& sql)
{
    PositionalStatement result;
    qsizetype copied = 0;
    for (const sqltext::ParameterMark& mark : sqltext::findParameters(sql)) {
        result.text += QStringView(sql).mid(copied, mark.position - copied);
        result.text += QLatin1Char('?');
        result.markers.append(mark.name);
        copied = mark.position + mark.length;
    }
    result.text += QStringView(sql).mid(copied);
    return result;
}

QString odbcCallText(const QString& procedure, qsizetype argumentCount)
{
    QStringList markers;
    for (qsizetype i = 0; i < argumentCount; ++i)
        markers.append(QStringLiteral("?"));
    const QString list
        = markers.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(markers.join(QLatin1String(", ")));
    return QStringLiteral("{? = CALL %1%2}").arg(procedure, list);
}

short odbcParameterType(ParamDirection direction)
{
    switch (direction) {
    case ParamDirection::Input:
        return SQL_PARAM_INPUT;
    case ParamDirection::Output:
    case ParamDirection::Result:
        return SQL_PARAM_OUTPUT;
    case ParamDirection::InputOutput:
        return SQL_PARAM_INPUT_OUTPUT;
    }
    return SQL_PARAM_INPUT;
}

} // namespace db::odbc
