#include "db/odbc/PositionalMarkers.h"

#include <sql.h>
#include <sqlext.h>

namespace db::odbc {

namespace {

    bool isNameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
            || c == QLatin1Char('$');
    }

    // The index just past a quoted run that starts at `from` and ends with `close`; a doubled
    // closing character stands for itself inside the run.
    qsizetype skipQuoted(const QString& sql, qsizetype from, QChar close)
    {
        qsizetype i = from + 1;
        while (i < sql.size()) {
            if (sql[i] == close) {
                if (i + 1 < sql.size() && sql[i + 1] == close) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return sql.size();
    }

    // Block comments nest in T-SQL.
    qsizetype skipBlockComment(const QString& sql, qsizetype from)
    {
        int depth = 0;
        qsizetype i = from;
        while (i < sql.size()) {
            if (sql.mid(i, 2) == QLatin1String("/*")) {
                ++depth;
                i += 2;
            } else if (sql.mid(i, 2) == QLatin1String("*/")) {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return sql.size();
    }

    short parameterType(ArgumentDirection direction)
    {
        switch (direction) {
        case ArgumentDirection::Input:
            return SQL_PARAM_INPUT;
        case ArgumentDirection::Output:
        case ArgumentDirection::Result:
            return SQL_PARAM_OUTPUT;
        case ArgumentDirection::InputOutput:
            return SQL_PARAM_INPUT_OUTPUT;
        }
        return SQL_PARAM_INPUT;
    }

} // namespace

PositionalStatement toPositional(const QString& sql)
{
    PositionalStatement result;
    result.text.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            end = skipQuoted(sql, i, c);
        } else if (c == QLatin1Char('[')) {
            end = skipQuoted(sql, i, QLatin1Char(']'));
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? sql.size() : end;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            end = skipBlockComment(sql, i);
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
            end = i + 2;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            result.markers.append(sql.mid(i + 1, end - i - 1));
            result.text.append(QLatin1Char('?'));
            i = end;
            continue;
        }
        result.text.append(QStringView(sql).mid(i, end - i));
        i = end;
    }
    return result;
}

CallPlan planCall(const QString& callText, const QList<ArgumentDeclaration>& arguments)
{
    const PositionalStatement positional = toPositional(callText);
    CallPlan plan { positional.text, {} };
    for (const QString& marker : positional.markers) {
        MarkerBinding binding;
        for (int a = 0; a < arguments.size(); ++a) {
            if (arguments[a].name.compare(marker, Qt::CaseInsensitive) == 0) {
                binding.argument = a;
                binding.parameterType = parameterType(arguments[a].direction);
                break;
            }
        }
        plan.bindings.append(binding);
    }
    return plan;
}

QString callTextFor(const QString& procedureName, const QList<ArgumentDeclaration>& arguments)
{
    QString result;
    QStringList markers;
    for (const auto& argument : arguments) {
        if (argument.direction == ArgumentDirection::Result)
            result = QLatin1Char(':') + argument.name + QLatin1String(" = ");
        else
            markers.append(QLatin1Char(':') + argument.name);
    }
    const QString list = markers.isEmpty() ? QString() : QLatin1String(" (") + markers.join(QLatin1String(", ")) + QLatin1Char(')');
    return QLatin1Char('{') + result + QLatin1String("CALL ") + procedureName + list + QLatin1Char('}');
}

} // namespace db::odbc
