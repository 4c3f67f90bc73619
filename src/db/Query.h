// A dataset over an SQL statement (or a stored-procedure call text).
#pragma once

#include "db/DataSet.h"

namespace db {

class Query : public DataSet {
    Q_OBJECT

public:
    explicit Query(QObject* owner = nullptr);
};

} // namespace db
