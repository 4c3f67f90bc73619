// The refused record lock: another dataset holds the record, and the error names the holder.
#pragma once

#include "db/EDatabaseError.h"

#include <QDateTime>
#include <QString>

class EOvDBLockError : public EDatabaseError {
public:
    EOvDBLockError(QString AMessage, QString ADatabaseName, QString ATableName, QString AUniqueKey,
        QString AComputerName, QString AUserName, QString AProgramName, QDateTime ATimeLocked);

    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value) { FDatabaseName = Value; }
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& Value) { FTableName = Value; }
    const QString& UniqueKey() const { return FUniqueKey; }
    void SetUniqueKey(const QString& Value) { FUniqueKey = Value; }
    const QString& ComputerName() const { return FComputerName; }
    void SetComputerName(const QString& Value) { FComputerName = Value; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& Value) { FUserName = Value; }
    const QString& ProgramName() const { return FProgramName; }
    void SetProgramName(const QString& Value) { FProgramName = Value; }
    const QDateTime& TimeLocked() const { return FTimeLocked; }
    void SetTimeLocked(const QDateTime& Value) { FTimeLocked = Value; }

private:
    QString FDatabaseName;
    QString FTableName;
    QString FUniqueKey;
    QString FComputerName;
    QString FUserName;
    QString FProgramName;
    QDateTime FTimeLocked;
};
