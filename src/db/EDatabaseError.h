// The database error: a failure reported by the server or the client layer, with the server's
// message and its native error code (0 when the client layer itself refused).
#pragma once

#include "platform/Exception.h"

class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int nativeError = 0);

    int nativeError() const noexcept { return nativeError_; }

private:
    int nativeError_;
};
