// A stored-procedure call as a dataset: the procedure's name and its parameters in call order,
// the return value in the parameter of direction Result (addressable as "Return_Value").
#pragma once

#include "db/DataSet.h"

namespace db {

class StoredProc : public DataSet {
    Q_OBJECT

public:
    explicit StoredProc(QObject* owner = nullptr);

    QString storedProcName() const { return storedProcName_; }
    void setStoredProcName(const QString& name) { storedProcName_ = name; }

    // Calls the procedure: input values from the parameters; the return value and the outputs
    // are written back into them. Raises EDatabaseError with the server's message.
    void execProc() { execSQL(); }

protected:
    // The SQL text when one is set (a call text), else the call text made from the procedure's
    // name and the parameters: "{:RETURN_VALUE = CALL name (:a, :b)}".
    QString statementText() const override;

private:
    QString storedProcName_;
};

} // namespace db
