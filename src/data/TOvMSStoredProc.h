// The suite's stored-procedure component: a stored-procedure call with the cooperative record
// lock of the suite's datasets.
#pragma once

#include "data/RecordLocking.h"
#include "db/StoredProc.h"

class TOvMSStoredProc : public TOvRecordLocking<db::StoredProc> {
    Q_OBJECT
    Q_PROPERTY(bool RecordLocksMake READ RecordLocksMake WRITE SetRecordLocksMake STORED false)
    Q_PROPERTY(bool RecordLocksCheck READ RecordLocksCheck WRITE SetRecordLocksCheck STORED false)
    Q_PROPERTY(QString OvVersion READ OvVersion)

public:
    explicit TOvMSStoredProc(QObject* AOwner = nullptr);
};
