// Call stacks: captured as return addresses, described as readable lines with demangled
// function names, modules and, where the program carries debug information, source lines.
#pragma once

#include <QString>
#include <QStringList>
#include <typeinfo>
#include <vector>

namespace crash::stack {

using Frames = std::vector<void*>;

// The calling thread's stack, leaving out the innermost `skip` frames besides this function.
Frames capture(int skip = 0);

// The stack at which the calling thread last threw an exception of this exact type, when it did.
Frames lastThrowOf(const std::type_info& type);

struct Place {
    QString module;
    QString function;
    quintptr offset = 0; // from the start of the function, or of the module when unnamed
};
Place placeOf(const void* address);

// One line per frame; source lines are looked up with addr2line when `sourceLines` is set.
QStringList describe(const Frames& frames, bool sourceLines);

// A demangled C++ name, or the name itself when it is not mangled.
QString demangle(const char* name);

} // namespace crash::stack
