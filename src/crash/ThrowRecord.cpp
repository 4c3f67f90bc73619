// Keeps, per thread, the stack at which the last exception was thrown, so a report about a caught
// exception shows where it was raised rather than where it was caught. Every throw passes through
// __cxa_throw; ours notes the stack and hands on to the runtime's own.
#include "crash/StackTrace.h"

#include <dlfcn.h>
#include <execinfo.h>

namespace {

constexpr int maxFrames = 64;

struct ThrowRecord {
    const std::type_info* type = nullptr;
    void* frames[maxFrames];
    int count = 0;
};

thread_local ThrowRecord lastThrow;

// The compiler's own declaration takes the type as void*; it is the thrown object's std::type_info.
using ThrowFunction = void (*)(void*, void*, void (*)(void*));

ThrowFunction runtimeThrow()
{
    static const auto function = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return function;
}

} // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*))
{
    lastThrow.type = static_cast<const std::type_info*>(type);
    lastThrow.count = ::backtrace(lastThrow.frames, maxFrames);
    runtimeThrow()(object, type, destroy);
    __builtin_unreachable();
}

namespace crash::stack {

Frames lastThrowOf(const std::type_info& type)
{
    if (!lastThrow.type || *lastThrow.type != type || lastThrow.count < 2)
        return {};
    // The innermost frame is our own __cxa_throw.
    return Frames(lastThrow.frames + 1, lastThrow.frames + lastThrow.count);
}

} // namespace crash::stack
