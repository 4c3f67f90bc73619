#include "crash/CurlLibrary.h"

#include "platform/Exception.h"

namespace crash {

const char* const CurlLibrary::soname = WARDLINE_CURL_SONAME;

CurlLibrary::CurlLibrary(const OptionalLibrary& library)
{
#define WARDLINE_CURL_RESOLVE(name) library.resolve(name, "curl_" #name);
    WARDLINE_CURL_FUNCTIONS(WARDLINE_CURL_RESOLVE)
#undef WARDLINE_CURL_RESOLVE
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Exception(QStringLiteral("%1 could not be started").arg(library.description()));
}

} // namespace crash
