// The registration of the program's password checks.
#include "access/PasswordChecks.h"

namespace {
TPasswordChecks* RegisteredChecks = nullptr;
}

void SetPasswordChecks(TPasswordChecks* AChecks)
{
    RegisteredChecks = AChecks;
}

TPasswordChecks* PasswordChecks()
{
    return RegisteredChecks;
}
