#include "db/EDatabaseError.h"

#include <utility>

EDatabaseError::EDatabaseError(QString message, int nativeError)
    : Exception(std::move(message))
    , nativeError_(nativeError)
{
}
