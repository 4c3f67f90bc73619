// The input-validation error: a value typed into a field does not fit the field's rules. It is
// the user's mistake, shown as a plain message and never sent as a crash report.
#pragma once

#include "platform/Exception.h"

class EDBEditError : public Exception {
public:
    using Exception::Exception;
};
