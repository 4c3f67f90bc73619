// The crash reporter's entry points that the rest of the program calls.
#pragma once

#include <exception>

namespace crash {

// The standard notification: reports a failure that the program caught and continues.
void standardNotify(std::exception_ptr failure);

} // namespace crash
