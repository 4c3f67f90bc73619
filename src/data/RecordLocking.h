// The cooperative record lock of the suite's datasets, written once for the query and the
// stored-procedure components: editing or deleting a record that has a "UniqueKey" field first
// claims it on the server; post, cancel, the end of the delete and close give the claim up.
#pragma once

#include "data/StoredReference.h"
#include "db/DataSet.h"
#include "db/Query.h"
#include "db/StoredProc.h"

#include <QString>

template <class TDataSet> class TOvRecordLocking : public TDataSet {
public:
    // Record locks on, and the record read again from the server whenever an edit starts.
    explicit TOvRecordLocking(QObject* AOwner);
    ~TOvRecordLocking() override;

    bool RecordLocksMake() const { return FRecordLocksMake; }
    // Switching locks off while a record is edited leaves its lock to the end of the connection.
    virtual void SetRecordLocksMake(bool Value);
    // The same switch under the name older stored forms use.
    bool RecordLocksCheck() const { return FRecordLocksMake; }
    void SetRecordLocksCheck(bool Value) { SetRecordLocksMake(Value); }

    QString OvVersion() const { return QStringLiteral("2.1"); }

    // Whether the current record is being edited here or by anyone else. Outside edit and insert
    // state it tries the edit (taking the lock) and cancels it again.
    bool IsLocked();
    // The lock table this dataset holds; empty when it holds none.
    const QString& LockTableName() const { return FLockTableName; }

    platform::PropertyStream writeProperties() const override;

protected:
    void editStep() override;
    void postStep() override;
    void cancelStep() override;
    void deleteStep() override;
    void closeStep() override;
    std::unique_ptr<db::DataSetOptions> createOptions() const override;

    void Loaded() override;
    void readProperty(const platform::StoredProperty& property) override;

    // Claims the current record; raises EOvDBLockError when the claim is refused.
    void LockRecord();
    // Gives the claim up; never fails.
    void UnlockRecord();
    bool ProbeRecordLock();

private:
    QString FLockTableName;
    bool FRecordLocksMake = true;
    TStoredReference FConnectionReference;
};

extern template class TOvRecordLocking<db::Query>;
extern template class TOvRecordLocking<db::StoredProc>;
