// Facts about the process and the machine that the suite shows or records, and sleeping.
#pragma once

#include <QString>

namespace platform {

// The login name of the account the process runs as; empty when the system knows no such account.
QString userName();
// The machine's host name.
QString computerName();
// Blocks the calling thread.
void sleepMilliseconds(int milliseconds);

} // namespace platform
