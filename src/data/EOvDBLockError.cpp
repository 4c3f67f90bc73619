#include "data/EOvDBLockError.h"

EOvDBLockError::EOvDBLockError(QString AMessage, QString ADatabaseName, QString ATableName,
    QString AUniqueKey, QString AComputerName, QString AUserName, QString AProgramName, QDateTime ATimeLocked)
    : EDatabaseError(std::move(AMessage))
    , FDatabaseName(std::move(ADatabaseName))
    , FTableName(std::move(ATableName))
    , FUniqueKey(std::move(AUniqueKey))
    , FComputerName(std::move(AComputerName))
    , FUserName(std::move(AUserName))
    , FProgramName(std::move(AProgramName))
    , FTimeLocked(std::move(ATimeLocked))
{
}
