#include "crash/CurlLibrary.h"

#include "platform/Exception.h"

#include <dlfcn.h>
#include <type_traits>
#include <utility>

namespace crash {

namespace {

QByteArray& fileNameToOpen()
{
    // The soname of the libcurl the build found, so that the same flavour is opened at run time.
    static QByteArray name = QByteArrayLiteral(WARDLINE_CURL_SONAME);
    return name;
}

} // namespace

const CurlLibrary& CurlLibrary::get()
{
    // A static whose construction throws is constructed again by the next call.
    static const CurlLibrary library(fileNameToOpen());
    return library;
}

void CurlLibrary::setFileNameForTesting(QByteArray fileName)
{
    fileNameToOpen() = std::move(fileName);
}

CurlLibrary::CurlLibrary(const QByteArray& fileName)
{
    // Never closed: libcurl keeps global state, and a report may be sent more than once.
    void* library = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(QStringLiteral("The network library %1 could not be loaded: %2")
                            .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(dlerror())));
    const auto resolve = [&](auto& function, const char* symbol) {
        void* address = dlsym(library, symbol);
        if (!address)
            throw Exception(QStringLiteral("The network library %1 lacks the function %2")
                                .arg(QString::fromLocal8Bit(fileName), QString::fromLatin1(symbol)));
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
#define WARDLINE_CURL_RESOLVE(name) resolve(name, "curl_" #name);
    WARDLINE_CURL_FUNCTIONS(WARDLINE_CURL_RESOLVE)
#undef WARDLINE_CURL_RESOLVE
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Exception(QStringLiteral("The network library %1 could not be started")
                            .arg(QString::fromLocal8Bit(fileName)));
}

} // namespace crash
