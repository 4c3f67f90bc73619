// libcurl, opened the first time a report is sent rather than linked into the program: the
// program's start then does not wait for the loader to map it and the libraries it needs.
#pragma once

#include <QByteArray>
#include <curl/curl.h>

namespace crash {

// The functions of libcurl the senders call, resolved once and kept for the rest of the run.
class CurlLibrary {
public:
    // Opens and initialises the library on the first call; raises Exception when it cannot be
    // opened, and the next call tries again.
    static const CurlLibrary& get();

    // Tests name a library that is not there to see a send fail; only before the first get().
    static void setFileNameForTesting(QByteArray fileName);

    // One list names the functions: a member of libcurl's own type for each, as curl_<name> without
    // its prefix, and the same list resolves them.
    // clang-format off
#define WARDLINE_CURL_FUNCTIONS(F)                                                                  \
    F(global_init) F(easy_init) F(easy_setopt) F(easy_perform) F(easy_getinfo) F(easy_strerror)      \
    F(easy_cleanup) F(slist_append) F(slist_free_all) F(mime_init) F(mime_free) F(mime_addpart)      \
    F(mime_name) F(mime_data) F(mime_filedata) F(mime_filename) F(mime_type) F(mime_encoder)
    // clang-format on
#define WARDLINE_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    WARDLINE_CURL_FUNCTIONS(WARDLINE_CURL_MEMBER)
#undef WARDLINE_CURL_MEMBER

private:
    explicit CurlLibrary(const QByteArray& fileName);
};

} // namespace crash
