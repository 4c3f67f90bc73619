#include "startup/OvApplicationInfo.h"

TOvApplicationInfo* ApplicationInfo = nullptr;

namespace {

// The unit's initialisation and finalisation: the global is cleared before the instance goes.
struct ApplicationInfoLifetime {
    ApplicationInfoLifetime() { ApplicationInfo = new TOvApplicationInfo; }
    ~ApplicationInfoLifetime()
    {
        TOvApplicationInfo* instance = ApplicationInfo;
        ApplicationInfo = nullptr;
        delete instance;
    }
} lifetime;

} // namespace
