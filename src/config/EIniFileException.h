// The error class of configuration-file failures: the file cannot be found or lacks a setting.
#pragma once

#include "platform/Exception.h"

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
