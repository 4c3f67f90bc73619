#include "db/Query.h"

namespace db {

Query::Query(QObject* owner)
    : DataSet(owner)
{
}

} // namespace db
