#include "crash/OptionalLibrary.h"

#include "platform/Exception.h"

#include <dlfcn.h>

namespace crash {

OptionalLibrary::OptionalLibrary(const char* role, const QByteArray& fileName)
    : description_(QStringLiteral("The %1 library %2").arg(QLatin1String(role), QString::fromLocal8Bit(fileName)))
    // Never closed: the library may keep global state, and a report may be made more than once.
    , handle_(dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw Exception(
            QStringLiteral("%1 could not be loaded: %2").arg(description_, QString::fromLocal8Bit(dlerror())));
}

QString OptionalLibrary::description() const
{
    return description_;
}

void* OptionalLibrary::address(const char* symbol) const
{
    void* address = dlsym(handle_, symbol);
    if (!address)
        throw Exception(
            QStringLiteral("%1 lacks the function %2").arg(description_, QString::fromLatin1(symbol)));
    return address;
}

} // namespace crash
