#include "crash/ZipLibrary.h"

namespace crash {

const char* const ZipLibrary::soname = WARDLINE_ZIP_SONAME;

ZipLibrary::ZipLibrary(const OptionalLibrary& library)
{
#define WARDLINE_ZIP_RESOLVE(name) library.resolve(name, "zip_" #name);
    WARDLINE_ZIP_FUNCTIONS(WARDLINE_ZIP_RESOLVE)
#undef WARDLINE_ZIP_RESOLVE
}

} // namespace crash
