#include "db/StoredProc.h"

#include "db/SqlText.h"

namespace db {

StoredProc::StoredProc(QObject* owner)
    : DataSet(owner)
{
}

QString StoredProc::statementText() const
{
    if (!sql().isEmpty())
        return sqlText();
    if (storedProcName_.isEmpty())
        fail(QStringLiteral("No stored procedure name is set"));
    sqltext::Call call;
    call.procedure = storedProcName_;
    const Params& parameters = params();
    for (int i = 0; i < parameters.count(); ++i) {
        const Param& param = parameters.at(i);
        if (param.direction() == ParamDirection::Result)
            call.returnName = param.name();
        else
            call.arguments.append(param.name());
    }
    return sqltext::callText(call);
}

} // namespace db
