#include "embedded/ProcedureCall.h"

#include "db/EDatabaseError.h"

namespace server {

ProcedureCall::ProcedureCall(const char* procedure, std::span<const ParameterDeclaration> parameters,
    QList<db::embedded::ProcedureArgument>& arguments)
    : parameters_(parameters)
    , arguments_(arguments)
{
    if (qsizetype(arguments.size()) > qsizetype(parameters.size()))
        throw EDatabaseError(QStringLiteral("Procedure or function %1 has too many arguments specified.")
                                 .arg(QLatin1String(procedure)));
    if (arguments.size() < qsizetype(parameters.size()))
        throw EDatabaseError(
            QStringLiteral("Procedure or function '%1' expects parameter '@%2', which was not supplied.")
                .arg(QLatin1String(procedure), QLatin1String(parameters[arguments.size()].name)));
}

QString ProcedureCall::text(int index) const
{
    const QString value = arguments_[index].value.toString();
    const int size = parameters_[index].size;
    return size > 0 ? value.left(size) : value;
}

bool ProcedureCall::flag(int index) const
{
    return arguments_[index].value.toBool();
}

void ProcedureCall::setOutput(int index, const QVariant& value)
{
    const int size = parameters_[index].size;
    if (size > 0 && !value.isNull())
        arguments_[index].value = value.toString().left(size);
    else
        arguments_[index].value = value;
}

} // namespace server
